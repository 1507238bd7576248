#pragma once

#include <windows.h>

namespace Gdiplus
{
class Bitmap;
}

// Draws a picture into a bottom-up RGB frame buffer described by `format`.
// Without a destination rectangle the picture is fitted into the frame keeping
// its proportions, at full opacity. With one it is stretched into that
// rectangle (in the buffer's row order, so a negative height shows it upright)
// and blended with what the buffer holds at `opacity`. The buffer is not
// cleared first.
void DrawPicture(Gdiplus::Bitmap* picture, const BITMAPINFOHEADER& format, BYTE* buffer, const RECT* destination,
                 float opacity);
