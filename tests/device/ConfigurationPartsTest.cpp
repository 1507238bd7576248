/*
 * Tests how a capture value block splits into parts: DifferingParts returns a mask of the parts
 * whose fields differ, and WithParts copies the listed parts from its second argument over the
 * first. Window, rectangle and capture type form one shared-area part; each other value is a part
 * of its own.
 */
#include "device/ConfigurationParts.h"

#include <gtest/gtest.h>

namespace
{

CaptureConfigurationValues sample()
{
    // Each case below changes one field to a value different from this sample, so every change is
    // seen.
    return {0x10010, {1, 2, 641, 482}, CaptureType::RectangularArea, TRUE, FALSE, 3, 15, FALSE, 1};
}

TEST(ConfigurationParts, EachValueBelongsToOnePartAndTheSharedAreaChangesAsAWhole)
{
    using F = void (*)(CaptureConfigurationValues&);
    const struct {
        const char* what;
        F change;
        unsigned part;
    } cases[] = {
        {"window", [](CaptureConfigurationValues& v) { v.WindowShared = 0x20020; }, ConfigurationPart::SharedArea},
        {"left", [](CaptureConfigurationValues& v) { v.CaptureRect.left = 0; }, ConfigurationPart::SharedArea},
        {"bottom", [](CaptureConfigurationValues& v) { v.CaptureRect.bottom = 0; }, ConfigurationPart::SharedArea},
        {"type", [](CaptureConfigurationValues& v) { v.CaptureType = 4; }, ConfigurationPart::SharedArea},
        {"cursor", [](CaptureConfigurationValues& v) { v.ShowCursor = FALSE; }, ConfigurationPart::ShowCursor},
        {"highlight", [](CaptureConfigurationValues& v) { v.HighlightCursor = TRUE; },
         ConfigurationPart::HighlightCursor},
        {"resolution", [](CaptureConfigurationValues& v) { v.CaptureResolutionIndex = 1; },
         ConfigurationPart::CaptureResolutionIndex},
        {"rate", [](CaptureConfigurationValues& v) { v.CaptureFPS = 30; }, ConfigurationPart::CaptureFPS},
        {"promo", [](CaptureConfigurationValues& v) { v.IsPromoUser = TRUE; }, ConfigurationPart::IsPromoUser},
        {"optimization", [](CaptureConfigurationValues& v) { v.CaptureOptimization = 0; },
         ConfigurationPart::CaptureOptimization},
    };
    const CaptureConfigurationValues base = sample();
    // Identical blocks give an empty mask.
    EXPECT_EQ(DifferingParts(base, base), 0u);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CaptureConfigurationValues changed = base;
        c.change(changed);
        EXPECT_EQ(DifferingParts(base, changed), c.part);
        // Swapping the arguments gives the same mask, so the comparison is symmetric.
        EXPECT_EQ(DifferingParts(changed, base), c.part);
        // Taking that part back restores everything; taking the others changes nothing.
        EXPECT_EQ(DifferingParts(WithParts(changed, base, c.part), base), 0u);
        // Every part but the changed one comes from base, which already matches changed outside
        // that part, so the result equals changed.
        EXPECT_EQ(DifferingParts(WithParts(changed, base, ConfigurationPart::All & ~c.part), changed), 0u);
    }
}

TEST(ConfigurationParts, WithPartsTakesTheListedPartsWhole)
{
    const CaptureConfigurationValues stored = sample();
    CaptureConfigurationValues own = sample();
    own.WindowShared = 0x30030;
    own.CaptureRect = {0, 0, 100, 100};
    own.CaptureType = CaptureType::Window;
    own.CaptureFPS = 5;
    own.IsPromoUser = TRUE;

    // Only the shared area and promo flag come from own; the rate stays at the stored 15, so
    // merged differs from own only in the rate.
    const CaptureConfigurationValues merged =
        WithParts(stored, own, ConfigurationPart::SharedArea | ConfigurationPart::IsPromoUser);
    EXPECT_EQ(merged.WindowShared, 0x30030u);
    EXPECT_EQ(merged.CaptureRect.right, 100);
    EXPECT_EQ(merged.CaptureType, CaptureType::Window);
    EXPECT_TRUE(merged.IsPromoUser);
    EXPECT_EQ(merged.CaptureFPS, 15u); // not listed: the stored rate
    EXPECT_EQ(DifferingParts(merged, own), static_cast<unsigned>(ConfigurationPart::CaptureFPS));
}

} // namespace
