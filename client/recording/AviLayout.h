#pragma once

#include <windows.h>

#include <mmreg.h>

#include <string>
#include <vector>

// Room for this many index chunks per stream in each stream's super index:
// one per RIFF of at most 1 GB, so a terabyte.
constexpr size_t kAviSuperIndexEntries = 1024;

// One index chunk ("ix00") that a stream's super index points to.
struct AviSuperIndexEntry {
    ULONGLONG offset = 0; // of the index chunk's header in the file
    DWORD size = 0;       // of the index chunk, header included
    DWORD duration = 0;   // stream ticks it covers
};

// One data chunk of a stream as its standard index lists it.
struct AviChunkEntry {
    ULONGLONG offset = 0; // of the chunk's data in the file
    DWORD size = 0;
};

// One stream of an AVI file as its headers describe it.
struct AviStream {
    bool video = false;
    BITMAPINFOHEADER bitmap = {}; // video
    LONGLONG frameDuration = 0;   // video, 100-ns units
    WAVEFORMATEX wave = {};       // audio (PCM)
    DWORD chunks = 0;             // chunks written (video: frames, empty ones included)
    DWORD firstRiffChunks = 0;    // of them, in the first RIFF
    ULONGLONG bytes = 0;          // payload bytes written
    DWORD largestChunk = 0;
    std::vector<AviSuperIndexEntry> superIndex;
};

// The four-character code of stream `index`'s data chunks: "00dc" for video,
// "01wb" for audio, and so on.
DWORD aviChunkId(size_t index, bool video);
// "ix00", "ix01", ...: the standard index chunk of stream `index`.
DWORD aviIndexChunkId(size_t index);

// "RIFF" size "AVI " with the "hdrl" list of the streams: main header, each
// stream's header, format and super index (room for kAviSuperIndexEntries),
// and the "odml" list with the total frame count. Its length depends only on
// the streams' formats, so the headers written at the start are rewritten in
// place with later counts. `riffSize` is the first RIFF chunk's size field.
std::vector<BYTE> aviHeaders(const std::vector<AviStream>& streams, DWORD riffSize);

// A standard index chunk ("ix##", index of chunks) over `entries`, whose data
// offsets are stored relative to `base`; each must lie within 4 GB above it.
std::vector<BYTE> aviStandardIndex(DWORD chunkId, DWORD indexId, ULONGLONG base,
                                   const std::vector<AviChunkEntry>& entries);

// The stream ticks a run of chunks covers: frames for video, sample blocks
// for audio.
DWORD aviTicks(const AviStream& stream, DWORD chunks, ULONGLONG bytes);
