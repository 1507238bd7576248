/*
 * Draws a GDI+ picture straight into a caller's frame buffer by wrapping the buffer as a GDI+
 * bitmap with the frame's stride and pixel format. With no destination rectangle, the picture is
 * fitted proportionally using the shared capture geometry. With a rectangle, it is stretched into
 * it through a colour matrix that scales alpha by the given opacity.
 */
#include "device/DrawPicture.h"

#include "device/CaptureGeometry.h"

#include <gdiplus.h>

namespace
{

Gdiplus::PixelFormat pixelFormatFor(WORD bitCount)
{
    switch (bitCount) {
    case 8:
        return PixelFormat8bppIndexed;
    case 16:
        return PixelFormat16bppRGB565;
    case 32:
        return PixelFormat32bppRGB;
    default:
        // Any bit count other than 8, 16 or 32 is treated as 24-bit RGB.
        return PixelFormat24bppRGB;
    }
}

} // namespace

void DrawPicture(Gdiplus::Bitmap* picture, const BITMAPINFOHEADER& format, BYTE* buffer, const RECT* destination,
                 float opacity)
{
    if (picture == nullptr || buffer == nullptr || format.biWidth <= 0 || format.biHeight <= 0)
        return;
    const int pictureW = static_cast<int>(picture->GetWidth());
    const int pictureH = static_cast<int>(picture->GetHeight());
    if (pictureW <= 0 || pictureH <= 0)
        return;

    // Rows of the frame are padded to 4 bytes.
    const INT stride = ((format.biWidth * format.biBitCount + 31) / 32) * 4;
    // The bitmap wraps the caller's buffer, so drawing writes into the frame itself. For example,
    // 641 pixels at 24 bpp give (15384 + 31) / 32 * 4 = 1924 bytes per row.
    Gdiplus::Bitmap frame(format.biWidth, format.biHeight, stride, pixelFormatFor(format.biBitCount), buffer);
    Gdiplus::Graphics graphics(&frame);

    if (destination == nullptr) {
        const FitGeometry fit = FitSourceIntoOutput(pictureW, pictureH, format.biWidth, format.biHeight);
        graphics.DrawImage(picture, fit.xOff, fit.yOff, fit.dstW, fit.dstH);
        return;
    }

    // Only the alpha row is scaled: at opacity 0.25 every source pixel keeps a quarter of its
    // alpha, and the colour channels pass unchanged.
    Gdiplus::ColorMatrix matrix = {
        {{1, 0, 0, 0, 0}, {0, 1, 0, 0, 0}, {0, 0, 1, 0, 0}, {0, 0, 0, opacity, 0}, {0, 0, 0, 0, 1}}};
    Gdiplus::ImageAttributes attributes;
    attributes.SetColorMatrix(&matrix, Gdiplus::ColorMatrixFlagsDefault, Gdiplus::ColorAdjustTypeBitmap);
    const Gdiplus::Rect target(destination->left, destination->top, destination->right - destination->left,
                               destination->bottom - destination->top);
    graphics.DrawImage(picture, target, 0, 0, pictureW, pictureH, Gdiplus::UnitPixel, &attributes);
}
