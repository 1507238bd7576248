/*
 * Saves an HBITMAP as a PNG through GDI+, looking up the PNG encoder among those GDI+ lists, and
 * owns a 32-bit DIB section whose pixels can be drawn and then saved. A GdiplusSession lives for
 * the whole save, so GDI+ is started before the encoder list is read.
 */
#include "tools/demo/PngFile.h"

#include "device/compose/GdiplusSession.h"

#include <gdiplus.h>

namespace
{

// The PNG encoder that GDI+ lists, by its MIME type.
bool pngEncoder(CLSID& clsid)
{
    UINT count = 0, size = 0;
    if (Gdiplus::GetImageEncodersSize(&count, &size) != Gdiplus::Ok || size == 0)
        return false;
    // Sized in wide characters yet holding size bytes: size 101 gives 51 characters, 102 bytes.
    std::wstring buffer(size / sizeof(wchar_t) + 1, L'\0');
    auto* encoders = reinterpret_cast<Gdiplus::ImageCodecInfo*>(buffer.data());
    if (Gdiplus::GetImageEncoders(count, size, encoders) != Gdiplus::Ok)
        return false;
    for (UINT i = 0; i < count; ++i) {
        if (std::wstring(encoders[i].MimeType) == L"image/png") {
            clsid = encoders[i].Clsid;
            return true;
        }
    }
    return false;
}

} // namespace

bool SavePng(HBITMAP bitmap, const std::wstring& path)
{
    const GdiplusSession session;
    CLSID encoder;
    if (!session.started() || !pngEncoder(encoder))
        return false;
    // A null palette; a failed conversion shows only in GetLastStatus.
    Gdiplus::Bitmap image(bitmap, nullptr);
    return image.GetLastStatus() == Gdiplus::Ok && image.Save(path.c_str(), &encoder, nullptr) == Gdiplus::Ok;
}

DibSection::DibSection(HDC dc, int width, int height)
{
    header.biSize = sizeof(header);
    header.biWidth = width;
    // A positive height makes the DIB bottom-up.
    header.biHeight = height;
    header.biPlanes = 1;
    header.biBitCount = 32;
    header.biCompression = BI_RGB;
    // On failure bitmap stays null, which the destructor checks.
    bitmap = CreateDIBSection(dc, reinterpret_cast<const BITMAPINFO*>(&header), DIB_RGB_COLORS, &bits, nullptr, 0);
}

DibSection::~DibSection()
{
    if (bitmap)
        DeleteObject(bitmap);
}
