#include "overlayblocker/OverlaySurfaceDescription.h"

DDSURFACEDESC2 overlaySurfaceDescription(DWORD width, DWORD height)
{
    DDSURFACEDESC2 description = {};
    description.dwSize = sizeof(description);
    description.dwFlags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH | DDSD_BACKBUFFERCOUNT | DDSD_PIXELFORMAT;
    description.dwHeight = height;
    description.dwWidth = width;
    description.dwBackBufferCount = 1;
    description.ddpfPixelFormat.dwSize = sizeof(description.ddpfPixelFormat);
    description.ddpfPixelFormat.dwFlags = DDPF_FOURCC;
    description.ddpfPixelFormat.dwFourCC = MAKEFOURCC('U', 'Y', 'V', 'Y');
    description.ddpfPixelFormat.dwYUVBitCount = 16;
    description.ddsCaps.dwCaps = DDSCAPS_COMPLEX | DDSCAPS_FLIP | DDSCAPS_OVERLAY | DDSCAPS_VIDEOMEMORY |
                                 DDSCAPS_LIVEVIDEO | DDSCAPS_VIDEOPORT | DDSCAPS_LOCALVIDMEM;
    return description;
}

SIZE desktopScreenSize()
{
    HWND desktop = GetDesktopWindow();
    HDC dc = GetDC(desktop);
    SIZE size = {};
    if (dc) {
        size.cx = GetDeviceCaps(dc, HORZRES);
        size.cy = GetDeviceCaps(dc, VERTRES);
        ReleaseDC(desktop, dc);
    }
    return size;
}
