#pragma once

#include "device/compose/FrameFormat.h"
#include "device/compose/FramePixels.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace Gdiplus
{
class Bitmap;
}

// The picture shown while nobody broadcasts, drawn into bottom-up frames:
// fitted (proportions kept, centred, full opacity) or stretched over the whole
// frame and blended with what the frame holds. Both versions are scaled once
// per format into the frame's own pixel layout; a frame then costs a copy of
// rows, or one integer blend per pixel while the picture fades in. The picture
// is drawn in the buffer's row order, so a picture flipped upside down shows
// upright. The buffer is never cleared: what the picture leaves uncovered
// keeps its content.
class FixedPicture
{
  public:
    explicit FixedPicture(std::unique_ptr<Gdiplus::Bitmap> picture);
    ~FixedPicture();
    FixedPicture(const FixedPicture&) = delete;
    FixedPicture& operator=(const FixedPicture&) = delete;

    // The buffer holds at least FrameBytes of the format.
    void drawFitted(const FrameFormat& format, BYTE* buffer);
    // Stretched over the whole frame at `alpha` / 256 opacity.
    void drawBlended(const FrameFormat& format, BYTE* buffer, unsigned alpha);

  private:
    struct Key {
        LONG width, height;
        WORD bitCount;
        DWORD compression;
        DWORD masks[3];
        bool operator==(const Key&) const = default;
    };
    bool prepare(const FrameFormat& format);
    // The picture scaled to width x height, 0x00RRGGBB, first row first.
    std::vector<std::uint32_t> scaled(int width, int height) const;

    std::unique_ptr<Gdiplus::Bitmap> m_picture;
    int m_pictureW = 0, m_pictureH = 0;
    bool m_prepared = false;
    Key m_key = {};
    PixelLayout m_layout = {};
    size_t m_stride = 0;
    // The fitted picture's part inside the frame: rows, and bytes of each row.
    int m_firstRow = 0, m_rows = 0;
    size_t m_firstByte = 0, m_spanBytes = 0;
    bool m_wholeRows = false;
    std::vector<BYTE> m_fitted;    // a whole frame; only the fitted part is used
    std::vector<BYTE> m_stretched; // a whole frame
};
