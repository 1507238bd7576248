#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

// One stream of a media file as the host's own ffprobe reads it.
struct ProbedStream {
    std::string type;  // "video", "audio"
    std::string codec; // "mjpeg", "pcm_s16le", ...
    int width = 0;
    int height = 0;
    long frames = 0;       // frames decoded (audio: packets)
    long packets = 0;      // packets read, empty ones included
    double duration = 0.0; // seconds, as the stream's header says; 0 when it does not
    double end = 0.0;      // seconds: where the last packet read ends
    int sampleRate = 0;
    int channels = 0;
};

// Runs the host's ffprobe (a native program, started from under Wine) on the
// file and decodes every frame; nothing when ffprobe is missing or cannot
// read the file. `error` receives its diagnostics.
std::optional<std::vector<ProbedStream>> ProbeMediaFile(const std::wstring& path, std::string* error = nullptr);

// The video frame shown at `seconds`, decoded by the host's ffmpeg as
// top-down RGB (3 bytes a pixel, red first) of the stream's size; nothing
// when it cannot be read.
std::optional<std::vector<BYTE>> DecodeVideoFrameAt(const std::wstring& path, double seconds, int width, int height,
                                                    std::string* error = nullptr);
