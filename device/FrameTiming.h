#pragma once

#include <windows.h>

#include <cstdint>

// Opacity of the fixed picture `elapsed` milliseconds into a fade of `duration`.
float FadeOpacity(DWORD elapsed, DWORD duration);

// Rows of a banner stretched over a frame `frameWidth` pixels wide, keeping
// the banner's proportions.
int BannerHeight(int frameWidth, int bannerWidth, int bannerHeight);
