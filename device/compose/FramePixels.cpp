/*
 * Converts colours into a frame's pixel layout and blends pixels in integer arithmetic.
 * PixelLayoutOf turns the header, and the masks of 16-bit bit fields, into a byte count with
 * shifts and bit widths; EncodePixels and BlendPixels work from that layout. BlendBytes blends 3-
 * and 4-byte pixels as plain bytes, four at a time through blendWord.
 */
#include "device/compose/FramePixels.h"

#include <cstring>

namespace
{

void describeMask(DWORD mask, int& shift, int& bits)
{
    // Finds the lowest run of set bits: 0x07E0 gives shift 5 and bits 6; a zero mask gives 0 and
    // 0, which PixelLayoutOf refuses.
    shift = 0;
    bits = 0;
    if (mask == 0)
        return;
    while (!(mask & 1)) {
        mask >>= 1;
        ++shift;
    }
    while (mask & 1) {
        mask >>= 1;
        ++bits;
    }
}

// Both byte lanes of a word at once: each lane holds at most 255 x 256, so no
// lane carries into the next.
inline std::uint32_t blendWord(std::uint32_t source, std::uint32_t target, unsigned alpha)
{
    const unsigned rest = 256 - alpha;
    // Bytes 0 and 2 blend in the low lanes; the sum is shifted down by 8 and masked back to those
    // lanes.
    const std::uint32_t low = (((source & 0x00FF00FFu) * alpha + (target & 0x00FF00FFu) * rest) >> 8) & 0x00FF00FFu;
    // Bytes 1 and 3 are moved down into lanes, so their products sit 8 bits up: masking with
    // 0xFF00FF00 leaves them back in place.
    const std::uint32_t high =
        (((source >> 8) & 0x00FF00FFu) * alpha + ((target >> 8) & 0x00FF00FFu) * rest) & 0xFF00FF00u;
    return low | high;
}

} // namespace

PixelLayout PixelLayoutOf(const BITMAPINFOHEADER& header, const DWORD masks[3])
{
    PixelLayout layout = {};
    switch (header.biBitCount) {
    case 24:
    case 32:
        // 32-bit bit-field frames and other compressions leave bytesPerPixel at 0.
        if (header.biCompression == BI_RGB)
            layout.bytesPerPixel = header.biBitCount / 8;
        return layout;
    case 16:
        if (header.biCompression == BI_BITFIELDS && masks != nullptr) {
            std::memcpy(layout.masks, masks, sizeof(layout.masks));
        } else if (header.biCompression == BI_RGB) {
            // Uncompressed 16-bit frames are RGB555.
            layout.masks[0] = 0x7C00;
            layout.masks[1] = 0x03E0;
            layout.masks[2] = 0x001F;
        } else {
            return layout;
        }
        for (int i = 0; i < 3; ++i) {
            describeMask(layout.masks[i], layout.shifts[i], layout.bits[i]);
            // Components of 1 to 8 bits inside the 16-bit pixel, or nothing is drawn.
            if (layout.bits[i] == 0 || layout.bits[i] > 8 || layout.shifts[i] + layout.bits[i] > 16)
                return layout;
        }
        // Reached only when all three masks pass the check.
        layout.bytesPerPixel = 2;
        return layout;
    default:
        return layout;
    }
}

void EncodePixels(const std::uint32_t* rgb, int count, const PixelLayout& layout, BYTE* out)
{
    switch (layout.bytesPerPixel) {
    case 4:
        for (int i = 0; i < count; ++i) {
            // The top byte is cleared; stored little-endian, the pixel reads blue, green, red, 0.
            const std::uint32_t value = rgb[i] & 0x00FFFFFFu;
            std::memcpy(out + i * 4, &value, 4);
        }
        return;
    case 3:
        for (int i = 0; i < count; ++i) {
            out[i * 3] = static_cast<BYTE>(rgb[i]);
            out[i * 3 + 1] = static_cast<BYTE>(rgb[i] >> 8);
            out[i * 3 + 2] = static_cast<BYTE>(rgb[i] >> 16);
        }
        return;
    case 2:
        for (int i = 0; i < count; ++i) {
            const unsigned components[3] = {(rgb[i] >> 16) & 0xFF, (rgb[i] >> 8) & 0xFF, rgb[i] & 0xFF};
            unsigned value = 0;
            for (int c = 0; c < 3; ++c)
                value |= (components[c] >> (8 - layout.bits[c])) << layout.shifts[c];
            const auto pixel = static_cast<std::uint16_t>(value);
            std::memcpy(out + i * 2, &pixel, 2);
        }
        return;
    default:
        return;
    }
}

void BlendPixels(BYTE* target, const BYTE* source, int count, const PixelLayout& layout, unsigned alpha)
{
    // Capped so that 256 - alpha cannot wrap around.
    if (alpha > 256)
        alpha = 256;
    if (layout.bytesPerPixel == 3 || layout.bytesPerPixel == 4) {
        // Every byte is a component (or the unused fourth byte), blended alike.
        BlendBytes(target, source, static_cast<size_t>(count) * layout.bytesPerPixel, alpha);
        return;
    }
    if (layout.bytesPerPixel == 2) {
        const unsigned rest = 256 - alpha;
        for (int i = 0; i < count; ++i) {
            std::uint16_t s, t;
            std::memcpy(&s, source + i * 2, 2);
            std::memcpy(&t, target + i * 2, 2);
            unsigned value = 0;
            // A component blended where it sits: the fraction below its mask is cut off.
            for (const DWORD mask : layout.masks)
                value |= (((s & mask) * alpha + (t & mask) * rest) >> 8) & mask;
            const auto pixel = static_cast<std::uint16_t>(value);
            std::memcpy(target + i * 2, &pixel, 2);
        }
    }
}

void BlendBytes(BYTE* target, const BYTE* source, size_t bytes, unsigned alpha)
{
    if (alpha > 256)
        alpha = 256;
    size_t i = 0;
    // Four bytes per step; memcpy allows any alignment of either buffer.
    for (; i + 4 <= bytes; i += 4) {
        std::uint32_t s, t;
        std::memcpy(&s, source + i, 4);
        std::memcpy(&t, target + i, 4);
        t = blendWord(s, t, alpha);
        std::memcpy(target + i, &t, 4);
    }
    // The up to three bytes left over blend one at a time with the same weights.
    for (; i < bytes; ++i)
        target[i] = static_cast<BYTE>((source[i] * alpha + target[i] * (256 - alpha)) >> 8);
}
