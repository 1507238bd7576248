// Pure parts of the updater: which published version counts as newer, the
// installer's file name, the announced length.
#include "client/update/UpdateThread.h"
#include "client/update/UpdateVersion.h"

#include <gtest/gtest.h>

namespace
{

// Cases show the comparison is numeric per field, needs exactly four dot-separated decimal fields
// with no spaces, signs or suffixes, caps each field at 65535, and offers nothing when either
// string is malformed or empty.
TEST(UpdateVersionTest, PublishedVersionIsNewerOnlyWhenItsNumbersAre)
{
    struct Case {
        const char* installed;
        const char* published;
        bool offered;
    };
    const Case cases[] = {
        {"1.0.9.0", "1.0.10.0", true},   // a text comparison would miss this one
        {"1.0.3.12", "1.0.3.2", false},  // and offer this downgrade
        {"1.0.3.12", "1.0.3.12", false}, // equal
        {"1.0.3.12", "1.0.3.13", true},
        {"1.0.3.12", "1.1.0.0", true},
        {"1.9.9.9", "2.0.0.0", true},
        {"2.0.0.0", "1.99.99.99", false},
        {"1.0.0.0", "01.00.00.01", true}, // leading zeros are still numbers
        {"1.0.9.0", "1.0", false},
        {"1.0.9.0", "abc", false},
        {"1.0.9.0", "", false},
        {"1.0.9.0", "1.0.10.0.1", false},
        {"1.0.9.0", "1.0.10.", false},
        {"1.0.9.0", ".1.0.10", false},
        {"1.0.9.0", "1..0.10", false},
        {"1.0.9.0", "1.0.10.0 ", false},
        {"1.0.9.0", " 1.0.10.0", false},
        {"1.0.9.0", "1.0.-10.0", false},
        {"1.0.9.0", "1.0.10.0-beta", false},
        {"1.0.9.0", "1.0.65536.0", false}, // beyond a version word
        {"1.0.9.0", "1.0.99999999999.0", false},
        {"1.0.9.0", "1.0.65535.0", true},
        {"", "1.0.10.0", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(isNewerVersion(c.installed, c.published), c.offered)
            << "installed " << c.installed << ", published \"" << c.published << "\"";
    }
}

TEST(UpdateVersionTest, ProductVersionTextTakesTheWordsInOrder)
{
    // MAKELONG takes the low word first, so each argument's high word is printed first:
    // MAKELONG(0, 1) gives "1.0" and MAKELONG(12, 3) gives "3.12".
    EXPECT_EQ(productVersionText(MAKELONG(0, 1), MAKELONG(12, 3)), "1.0.3.12");
    EXPECT_EQ(productVersionText(MAKELONG(65535, 65535), 0), "65535.65535.0.0");
    const auto parsed = parseProductVersion("1.0.3.12");
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(*parsed, (ProductVersion{1, 0, 3, 12}));
}

TEST(UpdateVersionTest, InstallerFileNameIsTheLastPartOfThePath)
{
    EXPECT_EQ(installerFileName("https://host/download/setup.exe").value_or("-"), "setup.exe");
    // Query and fragment are dropped before the last segment is taken, so the "/y/z.exe" inside
    // the query does not win.
    EXPECT_EQ(installerFileName("https://host:8443/a/b/TavloSetup.exe?size=0&x=/y/z.exe#f").value_or("-"),
              "TavloSetup.exe");
    EXPECT_EQ(installerFileName("https://host/setup.msi#part").value_or("-"), "setup.msi");
    // An empty last segment, "..", a colon or a 300-character name gives no file name at all.
    EXPECT_FALSE(installerFileName("https://host/download/").has_value());
    EXPECT_FALSE(installerFileName("https://host/download/..").has_value());
    EXPECT_FALSE(installerFileName("https://host/download/a:b.exe").has_value());
    EXPECT_FALSE(installerFileName("https://host/" + std::string(300, 'a')).has_value());
}

TEST(UpdateVersionTest, ContentLengthIsAnUnsignedDecimalNumber)
{
    // Each fallback differs from the expected value, so a missing result fails the check instead
    // of passing.
    EXPECT_EQ(parseContentLength("0").value_or(1), 0u);
    EXPECT_EQ(parseContentLength("8192").value_or(0), 8192u);
    EXPECT_EQ(parseContentLength("4294967295").value_or(0), 4294967295u);
    // 4294967296 is one past the 32-bit maximum accepted above; signs, spaces, fractions and
    // letters are rejected too.
    for (const char* text : {"", "abc", "-1", "12a", " 12", "4294967296", "99999999999", "1.5"}) {
        EXPECT_FALSE(parseContentLength(text).has_value()) << '"' << text << '"';
    }
}

TEST(UpdateVersionTest, OnlyHttpsAddressesCount)
{
    EXPECT_TRUE(isHttpsUrl("https://localhost:1234/x"));
    // The scheme matches in any letter case, but only at the start and only with both slashes.
    EXPECT_TRUE(isHttpsUrl("HTTPS://localhost/x"));
    EXPECT_FALSE(isHttpsUrl("http://localhost/x"));
    EXPECT_FALSE(isHttpsUrl("https:/localhost"));
    EXPECT_FALSE(isHttpsUrl("ftp://https://x"));
    EXPECT_FALSE(isHttpsUrl(""));
}

} // namespace
