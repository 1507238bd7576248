#pragma once

#include "client/update/UpdateInfo.h"

#include <string>

// Reads the first update_info element of an update description (text in the
// system code page) through the XML DOM. On success the element's
// product_version, product_location_url and product_name land in info; on
// any failure (not XML, no element, a missing attribute) info is left as it
// was and the result is false. Needs COM on the calling thread.
bool loadUpdateInfo(const std::string& text, UpdateInfo& info);
