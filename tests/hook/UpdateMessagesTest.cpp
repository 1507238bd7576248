/*
 * Table-driven checks of the two pure helpers: how a rectangle's four edges are packed into
 * message parameters, and which message numbers count as changing appearance.
 */
#include "hook/UpdateMessages.h"

#include <gtest/gtest.h>

TEST(PackUpdateRect, PacksLeftTopIntoWParamAndRightBottomIntoLParamCutTo16Bits)
{
    struct Case {
        RECT rect;
        DWORD wParam;
        DWORD lParam;
    };
    const Case cases[] = {
        {{-5, 10, 100, 200}, 0xFFFB000Au, 0x006400C8u},
        {{0, 0, 0, 0}, 0x00000000u, 0x00000000u},
        {{-1, -1, -1, -1}, 0xFFFFFFFFu, 0xFFFFFFFFu},
        {{1920, -1080, 3840, 0}, 0x0780FBC8u, 0x0F000000u},
        {{0x12345, 0x6789A, 0x7FFFFFFF, -0x8000}, 0x2345789Au, 0xFFFF8000u},
    };
    for (const Case& c : cases) {
        const PackedRect packed = packUpdateRect(c.rect);
        EXPECT_EQ(c.wParam, static_cast<DWORD>(packed.wParam)) << c.rect.left << "," << c.rect.top;
        EXPECT_EQ(c.lParam, static_cast<DWORD>(packed.lParam)) << c.rect.right << "," << c.rect.bottom;
    }
}

TEST(ChangesAppearance, ExactlyTheTabledMessages)
{
    const UINT tabled[] = {0x0007, 0x000A, 0x000C, 0x000F, 0x0015, 0x00B1, 0x00F1,
                           0x00F3, 0x0101, 0x0102, 0x0202, 0x0205, 0x0208, 0x0311};
    int count = 0;
    // Scans all 65536 values: a count of exactly 14 together with each tabled value testing true
    // means no other value is accepted.
    for (UINT message = 0; message < 0x10000; ++message) {
        if (changesAppearance(message))
            ++count;
    }
    EXPECT_EQ(14, count);
    for (UINT message : tabled)
        EXPECT_TRUE(changesAppearance(message)) << std::hex << message;
}
