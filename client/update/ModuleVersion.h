#pragma once

#include "client/update/UpdateInfo.h"

#include <optional>
#include <string>

// The product version of a file's version resource as text ("1.0.3.12");
// nothing when the file has no readable version resource. An empty path
// means the program's own executable.
std::optional<std::string> installedProductVersion(const std::string& modulePath);

// Whether the description publishes a newer version than the module's
// product version; false when the module has no version resource.
bool isNewerVersionAvailable(const UpdateInfo& info, const std::string& modulePath);
