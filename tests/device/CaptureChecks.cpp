/*
 * Compares a captured frame pixel by pixel with what a scaled colour grid should produce, skipping
 * pixels near cell borders and picture edges where scaling may blend colours, and reports up to
 * five mismatches plus totals. ScreenBitsPerPixel reads the screen depth through GDI.
 */
#include "tests/device/CaptureChecks.h"

#include <cmath>
#include <cstdlib>
#include <sstream>

namespace
{

// Distance in source pixels from x to the nearest border between cells.
double distanceToBorder(double x, int extent, int cells)
{
    // With one cell the loop does not run and the distance stays at 1e9, so no pixel is skipped
    // for borders.
    double nearest = 1e9;
    for (int i = 1; i < cells; ++i)
        nearest = std::min(nearest, std::fabs(x - static_cast<double>(i * extent / cells)));
    return nearest;
}

// Exact for true-colour frames; within one step of each component for 16-bit
// frames, whose drivers may round a component on the way through their own
// 16-bit layout.
bool sameColour(const Frame& frame, std::uint32_t actual, std::uint32_t expected)
{
    if (frame.format()->biBitCount != 16)
        return actual == expected;
    int ar, ag, ab, er, eg, eb;
    frame.components(actual, ar, ag, ab);
    frame.components(expected, er, eg, eb);
    return std::abs(ar - er) <= 8 && std::abs(ag - eg) <= 8 && std::abs(ab - eb) <= 8;
}

} // namespace

std::string CompareWithGrid(const Frame& frame, const ColourGrid& grid, int srcW, int srcH, const ExpectedFit& fit)
{
    std::ostringstream report;
    int mismatches = 0;
    int insideChecked = 0;
    const double stepX = static_cast<double>(srcW) / fit.dstW;
    const double stepY = static_cast<double>(srcH) / fit.dstH;
    // The margin is one and a half source pixels per output pixel plus two: reducing 1280 to 320
    // gives stepX 4 and a margin of 8.
    const double marginX = stepX * 1.5 + 2;
    const double marginY = stepY * 1.5 + 2;
    for (int y = 0; y < frame.height(); ++y) {
        for (int x = 0; x < frame.width(); ++x) {
            const bool inside = x >= fit.xOff && x < fit.xOff + fit.dstW && y >= fit.yOff && y < fit.yOff + fit.dstH;
            std::uint32_t expected = 0;
            if (inside) {
                // The output pixel's centre is mapped back into the source, so the first column
                // inside the fit samples source x = 0.5 * stepX.
                const double sx = (x - fit.xOff + 0.5) * stepX;
                const double sy = (y - fit.yOff + 0.5) * stepY;
                if (distanceToBorder(sx, srcW, grid.columns) < marginX ||
                    distanceToBorder(sy, srcH, grid.rows) < marginY || sx < marginX || sy < marginY ||
                    sx > srcW - marginX || sy > srcH - marginY)
                    continue;
                expected = frame.encode(grid.colourOfPoint(static_cast<int>(sx), static_cast<int>(sy), srcW, srcH));
                ++insideChecked;
            }
            // Pixels outside the fit keep expected at 0 and are compared against it.
            const std::uint32_t actual = frame.at(x, y);
            if (!sameColour(frame, actual, expected)) {
                if (mismatches < 5)
                    report << "(" << x << "," << y << ") expected " << std::hex << expected << " got " << actual
                           << std::dec << (inside ? " inside" : " outside") << "; ";
                ++mismatches;
            }
        }
    }
    // Fewer than a quarter of the frame checked inside means the margins hid too much of the
    // picture for a pass to mean anything.
    if (insideChecked < frame.width() * frame.height() / 4)
        report << "only " << insideChecked << " pixels of the picture were checked; ";
    if (mismatches > 0)
        report << mismatches << " pixels differ";
    return report.str();
}

int ScreenBitsPerPixel()
{
    HDC screen = GetDC(nullptr);
    const int bits = GetDeviceCaps(screen, BITSPIXEL);
    ReleaseDC(nullptr, screen);
    return bits;
}
