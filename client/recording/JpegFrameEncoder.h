#pragma once

#include <windows.h>

#include <wincodec.h>
#include <wrl/client.h>

#include <vector>

// Encodes bottom-up RGB frames of one format as baseline JPEG pictures with
// the platform's imaging component. The row buffer that turns a frame into
// the codec's top-down 24-bit layout is made once per format; the codec's own
// objects are single-use and so are made for every picture.
class JpegFrameEncoder
{
  public:
    // Frame width and height in pixels (a negative height is a top-down
    // frame), bits per pixel of the input (16 as RGB565, 24 or 32) and the
    // JPEG quality from 0 to 1.
    JpegFrameEncoder(int width, int height, int bitsPerPixel, float quality);

    // Whether the format can be encoded at all.
    static bool accepts(int width, int height, int bitsPerPixel);

    // Writes the picture of `frame` (at least frameSize() bytes) into
    // `target`; the picture's length, or 0 when it failed or did not fit.
    // The calling thread must have entered COM.
    size_t encode(const BYTE* frame, size_t frameLength, BYTE* target, size_t capacity);

    // Bytes of one input frame (rows padded to 4 bytes).
    size_t frameSize() const { return m_stride * static_cast<size_t>(m_height); }
    // An upper bound of one picture's length.
    size_t maximumPictureSize() const;

  private:
    void convertRows(const BYTE* frame);

    int m_width;
    int m_height;
    bool m_bottomUp;
    int m_bitsPerPixel;
    float m_quality;
    size_t m_stride;
    size_t m_rowBytes;
    std::vector<BYTE> m_rows;
    Microsoft::WRL::ComPtr<IWICImagingFactory> m_factory;
};
