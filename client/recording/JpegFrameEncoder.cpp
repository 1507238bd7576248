/*
 * Turns one frame at a time into a JPEG picture in a caller's buffer. convertRows repacks the
 * input rows into m_rows as top-down 24-bit BGR. encode then writes m_rows through a WIC JPEG
 * encoder whose memory stream lies over the target. The format fields and m_rows are fixed by the
 * constructor, so one object serves many frames of one format. Each encode overwrites m_rows, so
 * calls on one object must not overlap.
 */
#include "client/recording/JpegFrameEncoder.h"

#include <cstdlib>
#include <cstring>

using Microsoft::WRL::ComPtr;

namespace
{

// Large enough for any screen; keeps the size arithmetic far from overflow.
constexpr int kMaximumSide = 16384;

// Rows are padded to a multiple of 4 bytes, as DIB rows are: width 101 at 24 bits is 2424 bits,
// and (2424+31)/32 = 76 dwords, so 304 bytes.
size_t strideOf(int width, int bitsPerPixel)
{
    return ((static_cast<size_t>(width) * static_cast<size_t>(bitsPerPixel) + 31) / 32) * 4;
}

} // namespace

bool JpegFrameEncoder::accepts(int width, int height, int bitsPerPixel)
{
    const int rows = std::abs(height);
    return width > 0 && width <= kMaximumSide && rows > 0 && rows <= kMaximumSide &&
           (bitsPerPixel == 16 || bitsPerPixel == 24 || bitsPerPixel == 32);
}

// A positive height means bottom-up rows. A failed factory creation leaves m_factory null, and
// every encode then returns 0.
JpegFrameEncoder::JpegFrameEncoder(int width, int height, int bitsPerPixel, float quality)
    : m_width(width), m_height(std::abs(height)), m_bottomUp(height > 0), m_bitsPerPixel(bitsPerPixel),
      m_quality(quality < 0.0f   ? 0.0f
                : quality > 1.0f ? 1.0f
                                 : quality),
      m_stride(strideOf(width, bitsPerPixel)), m_rowBytes(strideOf(width, 24)),
      m_rows(m_rowBytes * static_cast<size_t>(m_height))
{
    // Both-threaded: the factory may be used from the streaming thread.
    CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&m_factory));
}

size_t JpegFrameEncoder::maximumPictureSize() const
{
    // Never more than the uncompressed picture plus the headers.
    return m_rowBytes * static_cast<size_t>(m_height) + 4096;
}

void JpegFrameEncoder::convertRows(const BYTE* frame)
{
    for (int y = 0; y < m_height; ++y) {
        // For a bottom-up frame, output row y reads input row height-1-y, which turns the picture
        // top-down.
        const BYTE* source = frame + static_cast<size_t>(m_bottomUp ? m_height - 1 - y : y) * m_stride;
        BYTE* target = m_rows.data() + static_cast<size_t>(y) * m_rowBytes;
        switch (m_bitsPerPixel) {
        case 32:
            // 32-bit input keeps the first three bytes of each pixel and drops the fourth.
            for (int x = 0; x < m_width; ++x, source += 4, target += 3) {
                target[0] = source[0];
                target[1] = source[1];
                target[2] = source[2];
            }
            break;
        case 24:
            std::memcpy(target, source, static_cast<size_t>(m_width) * 3);
            break;
        default: // RGB565
            for (int x = 0; x < m_width; ++x, source += 2, target += 3) {
                // A little-endian RGB565 pixel has blue in the low 5 bits, green in the next 6 and
                // red in the top 5. Each is widened to 8 bits by repeating its top bits, so 31
                // becomes 248|7 = 255 and 0 stays 0.
                const unsigned pixel = source[0] | (source[1] << 8);
                const unsigned blue = pixel & 0x1F, green = (pixel >> 5) & 0x3F, red = (pixel >> 11) & 0x1F;
                target[0] = static_cast<BYTE>((blue << 3) | (blue >> 2));
                target[1] = static_cast<BYTE>((green << 2) | (green >> 4));
                target[2] = static_cast<BYTE>((red << 3) | (red >> 2));
            }
            break;
        }
    }
}

size_t JpegFrameEncoder::encode(const BYTE* frame, size_t frameLength, BYTE* target, size_t capacity)
{
    // The capacity must fit the DWORD that InitializeFromMemory takes, and a short frame is
    // refused before any row is read.
    if (!m_factory || frame == nullptr || target == nullptr || frameLength < frameSize() || capacity == 0 ||
        capacity > MAXDWORD)
        return 0;
    convertRows(frame);

    ComPtr<IWICStream> stream;
    ComPtr<IWICBitmapEncoder> encoder;
    ComPtr<IWICBitmapFrameEncode> picture;
    ComPtr<IPropertyBag2> options;
    // The WIC stream, encoder and frame are all made for this call; any failed step yields 0.
    if (FAILED(m_factory->CreateStream(&stream)) ||
        FAILED(stream->InitializeFromMemory(target, static_cast<DWORD>(capacity))) ||
        FAILED(m_factory->CreateEncoder(GUID_ContainerFormatJpeg, nullptr, &encoder)) ||
        FAILED(encoder->Initialize(stream.Get(), WICBitmapEncoderNoCache)) ||
        FAILED(encoder->CreateNewFrame(&picture, &options)))
        return 0;

    if (options) {
        PROPBAG2 option = {};
        option.pstrName = const_cast<LPOLESTR>(L"ImageQuality");
        VARIANT value;
        VariantInit(&value);
        value.vt = VT_R4;
        value.fltVal = m_quality;
        // A codec without the option keeps its default quality.
        options->Write(1, &option, &value);
    }
    // SetPixelFormat may change `format` to one the codec prefers; anything but 24bpp BGR is
    // refused because m_rows holds only that layout.
    WICPixelFormatGUID format = GUID_WICPixelFormat24bppBGR;
    if (FAILED(picture->Initialize(options.Get())) ||
        FAILED(picture->SetSize(static_cast<UINT>(m_width), static_cast<UINT>(m_height))) ||
        FAILED(picture->SetPixelFormat(&format)) || format != GUID_WICPixelFormat24bppBGR ||
        FAILED(picture->WritePixels(static_cast<UINT>(m_height), static_cast<UINT>(m_rowBytes),
                                    static_cast<UINT>(m_rows.size()), m_rows.data())) ||
        FAILED(picture->Commit()) || FAILED(encoder->Commit()))
        return 0;

    ULARGE_INTEGER end = {};
    const LARGE_INTEGER zero = {};
    // After the commits, the stream's current position is the picture's length; the check against
    // capacity keeps the returned length within the target.
    if (FAILED(stream->Seek(zero, STREAM_SEEK_CUR, &end)) || end.QuadPart == 0 || end.QuadPart > capacity)
        return 0;
    return static_cast<size_t>(end.QuadPart);
}
