#pragma once

#include "common/GdiHandles.h"

#include <windows.h>

#include <memory>

// The picture a capture is painted into before it goes to the frame: a DIB
// section in the frame's own layout (bit count, compression and bit-field
// masks, so GDI converts while it stretches), selected into a memory device
// context of its own. Made once per format and reused for every frame.
class CaptureSurface
{
  public:
    // A surface for frames described by `format` (16, 24 or 32 bits per
    // pixel; a bit-field header carries its three masks right behind it), or
    // null when GDI cannot make one.
    static std::unique_ptr<CaptureSurface> create(const BITMAPINFOHEADER& format);
    ~CaptureSurface();
    CaptureSurface(const CaptureSurface&) = delete;
    CaptureSurface& operator=(const CaptureSurface&) = delete;

    // Whether frames of `format` fit this surface as they are.
    bool matches(const BITMAPINFOHEADER& format) const;
    HDC dc() const { return m_dc.get(); }
    int width() const { return m_header.biWidth; }
    int height() const { return m_header.biHeight; }

    // Blackens everything outside `covered` (in top-down surface coordinates).
    void clearOutside(const RECT& covered);
    // Copies the picture into a bottom-up frame buffer of the surface's format.
    void copyTo(BYTE* pixels) const;
    // Copies the picture's rows top row first, so that a picture painted
    // upside down arrives upright in a bottom-up frame buffer.
    void copyTopRowFirstTo(BYTE* pixels) const;

  private:
    CaptureSurface(const BITMAPINFOHEADER& header, const DWORD masks[3]);

    BITMAPINFOHEADER m_header;
    DWORD m_masks[3] = {};
    MemoryDC m_dc;
    GdiObject<HBITMAP> m_bitmap;
    HGDIOBJ m_previous = nullptr;
    void* m_bits = nullptr;
    size_t m_bytes = 0;
};
