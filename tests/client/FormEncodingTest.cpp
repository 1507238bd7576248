/*
 * Checks percent-encoding of form values and the login body built from two encoded values.
 * Letters, digits and -._~ pass through. Every other byte, NUL and bytes above 0x7F included,
 * becomes %XX in upper-case hex.
 */
#include "client/FormEncoding.h"

#include <gtest/gtest.h>

namespace
{

TEST(FormEncoding, EncodesEverythingButUnreservedCharacters)
{
    const struct {
        std::string value;
        std::string encoded;
    } cases[] = {
        {"", ""},
        {"alice", "alice"},
        {"AZaz09-._~", "AZaz09-._~"},
        {"a&b", "a%26b"},
        {"100%", "100%25"},
        {"two words", "two%20words"},
        {"a+b=c", "a%2Bb%3Dc"},
        {"line\r\n", "line%0D%0A"},
        {std::string("\0x", 2), "%00x"},
        {"\xC3\xA9", "%C3%A9"},
        {"\xFF", "%FF"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(encodeFormValue(c.value), c.encoded) << c.value;
}

TEST(FormEncoding, LoginBodyEncodesBothValuesAndKeepsTheFixedParts)
{
    EXPECT_EQ(loginFormBody("bob", "secret"), "username=bob&password=secret&action_login=Log%20In");
    // Text that is already encoded is encoded again, so %20 in the password becomes %2520.
    EXPECT_EQ(loginFormBody("a b&c", "p&ss=%20 x"),
              "username=a%20b%26c&password=p%26ss%3D%2520%20x&action_login=Log%20In");
    EXPECT_EQ(loginFormBody("", ""), "username=&password=&action_login=Log%20In");
}

} // namespace
