#pragma once

#include "device/CaptureConfiguration.h"

// The parts of a configuration that an instance changes as a whole: the shared
// area (window, rectangle and capture type, which belong together) and each
// of the other values on its own. A set of parts is a bit mask.
namespace ConfigurationPart
{
enum : unsigned {
    SharedArea = 1u << 0,
    ShowCursor = 1u << 1,
    HighlightCursor = 1u << 2,
    CaptureResolutionIndex = 1u << 3,
    CaptureFPS = 1u << 4,
    IsPromoUser = 1u << 5,
    CaptureOptimization = 1u << 6,
    All = (1u << 7) - 1,
};
}

// The parts in which two configurations differ.
unsigned DifferingParts(const CaptureConfigurationValues& a, const CaptureConfigurationValues& b);

// `base` with the listed parts taken from `parts`.
CaptureConfigurationValues WithParts(const CaptureConfigurationValues& base, const CaptureConfigurationValues& from,
                                     unsigned parts);
