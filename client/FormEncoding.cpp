/*
 * Percent-encodes form values byte by byte and joins them into the sign-in request body. Only
 * unreserved ASCII bytes pass through unchanged. A space becomes "%20", not "+", so "a b" encodes
 * to "a%20b".
 */
#include "client/FormEncoding.h"

std::string encodeFormValue(std::string_view bytes)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string result;
    result.reserve(bytes.size() * 3);
    for (const char ch : bytes) {
        const auto byte = static_cast<unsigned char>(ch);
        const bool plain = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
                           (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' || byte == '_' || byte == '~';
        if (plain) {
            result += ch;
        } else {
            result += '%';
            // The high nibble picks the first digit and the low nibble the second: byte 0xC3 gives
            // hex[12] and hex[3], which is "%C3".
            result += hex[byte >> 4];
            result += hex[byte & 0x0F];
        }
    }
    return result;
}

std::string loginFormBody(std::string_view userName, std::string_view password)
{
    // Each value is encoded separately so that "&" or "=" inside a name or password cannot break
    // the field structure. The action field is written already encoded.
    return "username=" + encodeFormValue(userName) + "&password=" + encodeFormValue(password) +
           "&action_login=Log%20In";
}
