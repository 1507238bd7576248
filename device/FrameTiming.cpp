#include "device/FrameTiming.h"

DWORD PaceSleepMilliseconds(std::int64_t now, std::int64_t previous, std::int64_t frequency, std::int64_t frameDuration)
{
    if (frequency <= 0)
        return 0;
    const double elapsedMs = static_cast<double>(now - previous) * 1000.0 / static_cast<double>(frequency);
    const double frameMs = static_cast<double>(frameDuration) * 0.0001;
    if (elapsedMs >= frameMs)
        return 0;
    return static_cast<DWORD>(frameMs - elapsedMs);
}

float FadeOpacity(DWORD elapsed, DWORD duration)
{
    return static_cast<float>(elapsed) / static_cast<float>(duration);
}

int BannerHeight(int frameWidth, int bannerWidth, int bannerHeight)
{
    const float ratio = static_cast<float>(bannerHeight) / static_cast<float>(bannerWidth);
    return static_cast<int>(static_cast<float>(frameWidth) * ratio);
}
