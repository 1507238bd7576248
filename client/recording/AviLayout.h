#pragma once

#include <windows.h>

#include <mmreg.h>

#include <string>
#include <vector>

// One stream of an AVI file as its headers describe it.
struct AviStream {
    bool video = false;
    BITMAPINFOHEADER bitmap = {}; // video
    LONGLONG frameDuration = 0;   // video, 100-ns units
    WAVEFORMATEX wave = {};       // audio (PCM)
    DWORD chunks = 0;             // chunks written
    ULONGLONG bytes = 0;          // payload bytes written
    DWORD largestChunk = 0;
};

// The four-character code of stream `index`'s data chunks: "00dc" for video,
// "01wb" for audio, and so on.
DWORD aviChunkId(size_t index, bool video);

// "RIFF" size "AVI " with the "hdrl" list of the streams; its length does not
// depend on the counts, so the headers written at the start are rewritten in
// place with the final counts. `riffSize` is the RIFF chunk's size field.
std::vector<BYTE> aviHeaders(const std::vector<AviStream>& streams, DWORD riffSize);
