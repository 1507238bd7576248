// The update description read through the system's XML DOM.
#include "client/update/UpdateDescription.h"

#include <objbase.h>

#include <gtest/gtest.h>

namespace
{

// Each test runs with COM initialized as a single-threaded apartment on the test's thread, which
// the DOM-based loader depends on.
class UpdateDescriptionTest : public ::testing::Test
{
  protected:
    void SetUp() override { ASSERT_TRUE(SUCCEEDED(m_com)); }
    void TearDown() override
    {
        if (SUCCEEDED(m_com))
            CoUninitialize();
    }

    // Runs as a member initializer before SetUp, which fails the test on a failed result; TearDown
    // uninitializes only after a success, so the two calls stay paired.
    HRESULT m_com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
};

TEST_F(UpdateDescriptionTest, FirstUpdateInfoElementAnywhereGivesTheThreeAttributes)
{
    // The first update_info in document order is used even when nested deeper. The same attribute
    // on another element, a later update_info, extra attributes and child elements are all
    // ignored, and entity references are decoded.
    const std::string text = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                             "<root><other product_version=\"9.9.9.9\"/><deep><update_info "
                             "product_location_url=\"https://host/dl/setup.exe?a=1&amp;b=2\" "
                             "product_version=\"1.0.10.0\" product_name=\"Tavlo &quot;Broadcast&quot;\" extra=\"x\">"
                             "<child/></update_info></deep>"
                             "<update_info product_name=\"second\" product_version=\"2.0.0.0\" "
                             "product_location_url=\"https://elsewhere/\"/></root>";
    UpdateInfo info;
    ASSERT_TRUE(loadUpdateInfo(text, info));
    EXPECT_EQ(info.version, "1.0.10.0");
    // The "&amp;" in the attribute comes back as a single '&', and "&quot;" below as a plain
    // quote.
    EXPECT_EQ(info.locationUrl, "https://host/dl/setup.exe?a=1&b=2");
    EXPECT_EQ(info.productName, "Tavlo \"Broadcast\"");
}

TEST_F(UpdateDescriptionTest, DescriptionThatCannotBeUnderstoodStoresNothing)
{
    const std::string complete =
        "product_name=\"P\" product_version=\"1.2.3.4\" product_location_url=\"https://h/s.exe\"";
    // Each text fails for a different reason: empty, not XML, an unclosed element, no update_info
    // element, the element name in other case (the match is case-sensitive), one of the three
    // attributes missing, and a first update_info that lacks attributes ahead of a complete second
    // one.
    const char* const texts[] = {
        "",
        "not xml at all",
        "<update_info product_name=\"P\" product_version=\"1.2.3.4\" product_location_url=\"https://h/s.exe\">",
        "<root><update/></root>",
        "<root><UPDATE_INFO product_name=\"P\" product_version=\"1.2.3.4\" product_location_url=\"u\"/></root>",
        "<update_info product_version=\"1.2.3.4\" product_location_url=\"https://h/s.exe\"/>",
        "<update_info product_name=\"P\" product_location_url=\"https://h/s.exe\"/>",
        "<update_info product_name=\"P\" product_version=\"1.2.3.4\"/>",
        "<root><update_info product_name=\"P\"/><update_info PLACEHOLDER/></root>",
    };
    // Each text is copied by value so the placeholder can be replaced in place.
    for (std::string text : texts) {
        const size_t placeholder = text.find("PLACEHOLDER");
        if (placeholder != std::string::npos)
            text.replace(placeholder, 11, complete);
        // The fields are filled beforehand to show that a failed load leaves them untouched rather
        // than partly written.
        UpdateInfo info{"old version", "old location", "old name"};
        EXPECT_FALSE(loadUpdateInfo(text, info)) << text;
        EXPECT_EQ(info.version, "old version") << text;
        EXPECT_EQ(info.locationUrl, "old location") << text;
        EXPECT_EQ(info.productName, "old name") << text;
    }
}

TEST_F(UpdateDescriptionTest, LongDescriptionIsReadWhole)
{
    // A 40000-character comment ahead of the element checks that the text is parsed whole and not
    // cut at some buffer size.
    const std::string text = "<root><!--" + std::string(40000, 'x') +
                             "--><update_info product_name=\"N\" product_version=\"3.0.0.1\" "
                             "product_location_url=\"https://h/s.exe\"/></root>";
    UpdateInfo info;
    ASSERT_TRUE(loadUpdateInfo(text, info));
    EXPECT_EQ(info.version, "3.0.0.1");
}

} // namespace
