/*
 * Pure rules of the mirror driver's control. None of them calls the system, so each can be checked
 * on plain values.
 */
#include "device/capture/DisplayDriverRules.h"

#include <algorithm>
#include <cctype>

namespace
{

std::string UpperCased(const char* text)
{
    // A null key becomes an empty string, so the searches below find nothing in it.
    std::string upper = text ? text : "";
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return upper;
}

} // namespace

int OsClassOf(DWORD platformId, DWORD major, DWORD minor, BYTE productType, WORD processorArchitecture)
{
    if (platformId != VER_PLATFORM_WIN32_NT)
        return 4;
    // For example, NT 6.0 gives 6 and NT 6.1 gives 4. NT 5.2 gives 7 only for an AMD64
    // workstation, otherwise 5.
    if (major == 6)
        return minor == 0 ? 6 : 4;
    if (major == 5) {
        if (minor == 0 || minor == 1)
            return 5;
        if (minor == 2)
            return productType == VER_NT_WORKSTATION && processorArchitecture == PROCESSOR_ARCHITECTURE_AMD64 ? 7 : 5;
    }
    return 4;
}

std::string MirrorDeviceSubkey(const char* deviceKey)
{
    const std::string key = UpperCased(deviceKey);
    const size_t at = key.find("\\DEVICE");
    if (at == std::string::npos)
        return "DEVICE0";
    // For example, a key ending \Services\drv\Device2 is upper-cased, and the search stops at the
    // backslash before DEVICE2, which is returned.
    return key.substr(at + 1, MAX_PATH);
}

std::string DeviceKeyFromSystem(const char* deviceKey)
{
    const std::string key = UpperCased(deviceKey);
    const size_t at = key.find("SYSTEM");
    return at == std::string::npos ? std::string() : key.substr(at);
}

DWORD ExpectedFrameFileSize(DWORD bitsPerPixel, DWORD width, DWORD height)
{
    // Rows are counted without padding: 16 bpp at 800x600 gives 2*800*600 = 960000 bytes, plus the
    // header bytes.
    return bitsPerPixel / 8 * width * height + FrameFileHeaderBytes;
}

FrameFileChoice ChooseFrameFile(bool firstExists, ULONGLONG firstSize, bool secondExists, ULONGLONG secondSize,
                                DWORD expectedSize)
{
    if (firstExists != secondExists)
        return firstExists ? FrameFileChoice::First : FrameFileChoice::Second;
    if (!firstExists)
        return FrameFileChoice::None;
    // The second file is tested first, so it wins when both have the expected size. When neither
    // does, nothing is mapped.
    if (secondSize == expectedSize)
        return FrameFileChoice::Second;
    if (firstSize == expectedSize)
        return FrameFileChoice::First;
    return FrameFileChoice::None;
}

POINT MirrorHighlightCentre(POINT cursor, POINT hotspot, SIZE cursorSize, POINT srcOrigin, int srcW, int srcH, int outH,
                            const FitGeometry& fit)
{
    const auto u = [](long value) { return static_cast<unsigned>(value); };
    const unsigned across = u(cursor.x - hotspot.x + cursorSize.cx / 2 - srcOrigin.x) * u(fit.dstW) / u(srcW);
    const unsigned down = u(cursor.y - hotspot.y + cursorSize.cy / 2 - srcOrigin.y) * u(fit.dstH) / u(srcH);
    // Example: the cursor is at (110,60) with hotspot (0,0) and size 32x32, and the source origin
    // is (0,0). A 200x100 source is fitted to 400x200 with no offsets, and outH is 200. Then
    // across = 126*400/200 = 252 and down = 76*200/100 = 152, giving the centre (252, 200-0-152 =
    // 48).
    return POINT{static_cast<LONG>(u(fit.xOff) + across), static_cast<LONG>(u(outH) - u(fit.yOff) - down)};
}
