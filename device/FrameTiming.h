#pragma once

#include <windows.h>

#include <cstdint>

// Milliseconds to sleep before the next frame: the part of the frame duration
// (100-ns units) not yet used since the previous frame's counter reading.
DWORD PaceSleepMilliseconds(std::int64_t now, std::int64_t previous, std::int64_t frequency,
                            std::int64_t frameDuration);

// Opacity of the fixed picture `elapsed` milliseconds into a fade of `duration`.
float FadeOpacity(DWORD elapsed, DWORD duration);

// Rows of a banner stretched over a frame `frameWidth` pixels wide, keeping
// the banner's proportions.
int BannerHeight(int frameWidth, int bannerWidth, int bannerHeight);
