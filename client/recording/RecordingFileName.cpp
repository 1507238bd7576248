/*
 * Builds recording file names from a time stamp and picks a numbered variant when the plain name
 * is already taken.
 */
#include "client/recording/RecordingFileName.h"

#include <cstdio>

std::string recordingTimeStamp(const SYSTEMTIME& time)
{
    char text[64];
    std::snprintf(text, sizeof(text), "%02u-%02u-%02u %02u_%02u_%02u", time.wYear, time.wMonth, time.wDay, time.wHour,
                  time.wMinute, time.wSecond);
    return text;
}

std::string recordingFileName(const std::string& directory, const SYSTEMTIME& time, const std::string& extension,
                              const std::function<bool(const std::string&)>& exists)
{
    const std::string stem = directory + "/Tavlo_capture_" + recordingTimeStamp(time);
    std::string name = stem + extension;
    // Without an exists callback the plain name is returned unchecked; the numbering stops after "
    // (99999)".
    for (unsigned copy = 2; exists && exists(name) && copy < 100000; ++copy)
        name = stem + " (" + std::to_string(copy) + ")" + extension;
    return name;
}
