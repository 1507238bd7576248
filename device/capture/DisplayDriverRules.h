#pragma once

#include "device/CaptureGeometry.h"

#include <windows.h>

#include <string>

// Pure rules of the mirror driver's control: which systems attach it, where
// its registry value lives, which frame file to map, and where the cursor's
// highlight goes in the picture taken from the frame buffer.

// Bytes before the frame buffer in a frame file (the driver's change area).
constexpr DWORD FrameFileHeaderBytes = 56004;

// The class of a system: 0 unknown, 4 any system that does not attach the
// driver, 5 NT 5.0 to 5.2, 6 NT 6.0, 7 NT 5.2 on an x64 workstation.
int OsClassOf(DWORD platformId, DWORD major, DWORD minor, BYTE productType, WORD processorArchitecture);

// The subkey of the driver's service key that holds its attach value: the
// part of the device's registry key (upper-cased) after the backslash of its
// first "\DEVICE", or "DEVICE0"; at most 260 characters.
std::string MirrorDeviceSubkey(const char* deviceKey);

// The device's registry key (upper-cased) from its first "SYSTEM" on; empty
// when it has none.
std::string DeviceKeyFromSystem(const char* deviceKey);

// Size of a frame file for a display of that mode.
DWORD ExpectedFrameFileSize(DWORD bitsPerPixel, DWORD width, DWORD height);

enum class FrameFileChoice { None, First, Second };

// Of the two frame files, the one to map: the only one that exists whatever
// its size; of two, the one of the expected size, the second when both are.
FrameFileChoice ChooseFrameFile(bool firstExists, ULONGLONG firstSize, bool secondExists, ULONGLONG secondSize,
                                DWORD expectedSize);

// Centre of the cursor's highlight in a picture stretched upside down out of
// the frame buffer (rows counted from the output's top): the middle of the
// cursor image, mapped in unsigned 32-bit arithmetic, vertically mirrored.
POINT MirrorHighlightCentre(POINT cursor, POINT hotspot, SIZE cursorSize, POINT srcOrigin, int srcW, int srcH, int outH,
                            const FitGeometry& fit);
