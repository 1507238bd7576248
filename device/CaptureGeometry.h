#pragma once

#include <windows.h>

#include <optional>

// Geometry of one capture: the source area fitted into the output keeping its
// proportions, and the cursor mapped into the scaled picture. Integer
// arithmetic with one single-precision ratio, truncating toward zero.

struct FitGeometry {
    int dstW; // width of the scaled picture
    int dstH; // height of the scaled picture
    int xOff; // offset of the scaled picture in the output (may be negative)
    int yOff;
    float scale; // dstW / srcW, for the cursor size and the highlight
};

// Fits a srcW x srcH source into an outW x outH output: a landscape source
// fills the width, a portrait or square one the height; the other dimension
// is centred. srcW and srcH must be positive.
FitGeometry FitSourceIntoOutput(int srcW, int srcH, int outW, int outH);

// Source origin of cursor tracking: the area of srcW x srcH centred on the cursor.
POINT CursorTrackingOrigin(POINT cursor, int srcW, int srcH);

// Where the cursor image's top-left corner lands in the output. The mapping
// runs in unsigned 32-bit arithmetic, so an image that starts left of or above
// the source area lands far outside the picture.
POINT MapCursorToOutput(POINT cursorInClient, POINT hotspot, POINT srcOrigin, int srcW, int srcH,
                        const FitGeometry& fit);

// A system cursor dimension at the output's scale.
int ScaledCursorExtent(int systemExtent, float scale);

// Diameter of the highlight circle at the output's scale.
int HighlightDiameter(float scale);

// A rectangle of a blit: origin and size.
struct BlitRect {
    int x, y, w, h;
};

struct StretchBlit {
    BlitRect src;
    BlitRect dst;
};

// The part of a stretched copy whose source lies inside `bounds` (the source
// device's extent), with the destination cut in proportion, so that an area
// reaching past the screen copies its visible part to the same place it would
// take in the whole picture. Nothing when no source pixel lies inside.
std::optional<StretchBlit> ClipStretchToSource(const StretchBlit& blit, const RECT& bounds);
