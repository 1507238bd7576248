#pragma once

#include <windows.h>

#include <string>

// The text of the recording label: the file size in the shell's byte-size
// format, " |", and the elapsed time as the shell's time interval with three
// significant digits (which begins with a blank): "1.21 MB | 1 min 5 sec".
std::string recordingInfoText(ULONGLONG fileSize, DWORD elapsedMilliseconds);
