/*
 * Provides two small conversions: a fade's progress as opacity, and a banner's height scaled to a
 * frame width.
 */
#include "device/FrameTiming.h"

float FadeOpacity(DWORD elapsed, DWORD duration)
{
    return static_cast<float>(elapsed) / static_cast<float>(duration);
}

int BannerHeight(int frameWidth, int bannerWidth, int bannerHeight)
{
    const float ratio = static_cast<float>(bannerHeight) / static_cast<float>(bannerWidth);
    // For example, a 1280-wide frame with a 640×80 banner gives a ratio of 0.125, which is 160
    // rows.
    return static_cast<int>(static_cast<float>(frameWidth) * ratio);
}
