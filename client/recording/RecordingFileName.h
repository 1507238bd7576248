#pragma once

#include <windows.h>

#include <functional>
#include <string>

// The time stamp of a recording's file name: year-month-day hour_minute_second,
// every number at least two digits wide ("2009-03-07 14_05_09").
std::string recordingTimeStamp(const SYSTEMTIME& time);

// directory + "/Tavlo_capture_" + time stamp + extension. When a file of that
// name exists already (two recordings started within the same second), " (2)",
// " (3)", ... goes before the extension: the first name that is free.
std::string recordingFileName(const std::string& directory, const SYSTEMTIME& time, const std::string& extension,
                              const std::function<bool(const std::string&)>& exists);
