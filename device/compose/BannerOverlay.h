#pragma once

#include <windows.h>

#include <cstdint>
#include <vector>

namespace Gdiplus
{
class Bitmap;
}

// Blends the banner over the bottom rows of bottom-up frames: stretched over
// the full width, keeping its proportions, upright for the viewer, at a fixed
// opacity. The banner is scaled once per frame width and blended row by row,
// so the per-frame cost is one pass over the banner's rows.
class BannerOverlay
{
  public:
    BannerOverlay(Gdiplus::Bitmap* banner, float opacity);
    BannerOverlay(const BannerOverlay&) = delete;
    BannerOverlay& operator=(const BannerOverlay&) = delete;

    // Draws over `buffer` described by `format` (16, 24 or 32 bits per pixel).
    void draw(const BITMAPINFOHEADER& format, BYTE* buffer);

  private:
    void scaleTo(int width);

    Gdiplus::Bitmap* m_banner; // not owned
    unsigned m_alpha;          // opacity in 256ths
    int m_width = 0;
    int m_rows = 0;
    std::vector<std::uint32_t> m_scaled; // 0xAARRGGBB, top row first
};
