#pragma once

#include "tests/support/Frame.h"
#include "tests/support/TestWindow.h"

#include <string>

// Where a capture is expected to put the scaled source in the output.
struct ExpectedFit {
    int dstW, dstH, xOff, yOff;
};

// Compares every pixel of a frame captured from a colour grid of srcW x srcH
// with the colour the fit puts there: the grid's cell colour inside the scaled
// picture (pixels next to cell borders are left out, where scaling may mix
// neighbours), black outside it. Returns an empty string when all match,
// otherwise a description of the mismatches.
std::string CompareWithGrid(const Frame& frame, const ColourGrid& grid, int srcW, int srcH, const ExpectedFit& fit);

// The screen's bits per pixel as GDI reports them.
int ScreenBitsPerPixel();
