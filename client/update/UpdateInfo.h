#pragma once

#include <string>

// What an update description publishes, in the system code page.
struct UpdateInfo {
    std::string version;
    std::string locationUrl;
    std::string productName;
};
