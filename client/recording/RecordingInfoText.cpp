/*
 * Formats the recording label from the file size and the elapsed time through the shell's string
 * helpers.
 */
#include "client/recording/RecordingInfoText.h"

#include <shlwapi.h>

std::string recordingInfoText(ULONGLONG fileSize, DWORD elapsedMilliseconds)
{
    char size[64] = {};
    char time[64] = {};
    StrFormatByteSize64A(static_cast<LONGLONG>(fileSize), size, sizeof(size));
    StrFromTimeIntervalA(time, sizeof(time), elapsedMilliseconds, 3);
    return std::string(size) + " |" + time;
}
