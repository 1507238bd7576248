#pragma once

#include <string>
#include <string_view>

// Percent-encodes a form value (application/x-www-form-urlencoded): letters,
// digits and "-._~" stay, every other byte becomes %XX (upper-case hex),
// spaces included.
std::string encodeFormValue(std::string_view bytes);

// The sign-in form's body; the values are UTF-8 and get encoded here.
std::string loginFormBody(std::string_view userName, std::string_view password);
