#pragma once

#include <string>
#include <vector>

// One row of the output sizes the device offers.
struct VideoResolution {
    int width;
    int height;
    std::wstring name; // may be empty
};

// The device's output sizes: 22 fixed rows, plus a "System" row with the
// primary screen's size when the current display mode can be read.
std::vector<VideoResolution> BuildResolutionTable();

// The frame rates offered, highest first.
std::vector<unsigned> BuildFrameRateList();

// A stored resolution index brought into the table: negative indexes give the
// first row, indexes past the end the last one.
int ClampResolutionIndex(int index, int rowCount);
