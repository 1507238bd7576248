// Recording benchmarks, run on demand (bench/run.sh); they report, they do not
// assert.
//   recording_bench encode FRAMES: CPU time per frame of the Motion JPEG
//     encoding at 640 x 480, 1280 x 720 and 1920 x 1080, of a busy picture.
//   recording_bench record SECONDS FILE: the client's graph records the
//     screen (broadcasting) at 1280 x 720 and 30 fps with the first audio
//     input while its preview runs; then frames written against frame times,
//     frames the encoder's queue dropped, and the process's CPU time. The
//     caller adds the CPU of the rest of the stack (wineserver, the X server).

#include "client/recording/CaptureGraph.h"
#include "client/recording/DeviceEnumeration.h"
#include "client/recording/JpegFrameEncoder.h"
#include "client/recording/RecordingProfiles.h"
#include "common/DeviceContract.h"
#include "common/RegistryKey.h"
#include "common/UniqueHandle.h"
#include "device/ResolutionTable.h"

#include <cstdio>
#include <cstring>
#include <cwchar>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace
{

// CPU seconds, kernel plus user, of the thread or process behind `process`; `thread` selects the
// query. FILETIME's two halves are joined into one 64-bit count of 100-nanosecond units and
// divided by 1e7. A failed query gives 0.
double cpuSeconds(HANDLE process, bool thread)
{
    FILETIME created, exited, kernel, user;
    const BOOL ok = thread ? GetThreadTimes(process, &created, &exited, &kernel, &user)
                           : GetProcessTimes(process, &created, &exited, &kernel, &user);
    if (!ok)
        return 0;
    const auto value = [](const FILETIME& time) {
        return static_cast<double>((static_cast<ULONGLONG>(time.dwHighDateTime) << 32) | time.dwLowDateTime) / 1e7;
    };
    return value(kernel) + value(user);
}

// For each of three sizes, builds an encoder with the arguments 32 and 0.75 and fills a synthetic
// frame. It encodes once unmeasured, then times `frames` encodings of that same frame by the
// calling thread's CPU and by the tick count.
int encode(int frames)
{
    const struct {
        int width, height;
    } sizes[] = {{640, 480}, {1280, 720}, {1920, 1080}};
    // The encoders run inside a multithreaded COM apartment on this thread, closed by
    // CoUninitialize at the end.
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    for (const auto& size : sizes) {
        JpegFrameEncoder encoder(size.width, size.height, 32, 0.75f);
        // A desktop-like picture: flat areas, edges and text-like noise.
        std::vector<BYTE> frame(encoder.frameSize());
        std::minstd_rand noise;
        // Four bytes per pixel in row order; only the first three are written, and the fourth
        // stays 0 from the vector's initialisation. Rows come in 16-pixel bands, and every third
        // band (band index 1 mod 3) carries black text-like pixels. Within such a band, every
        // fifth 8-pixel column is skipped and roughly one pixel in three is picked by noise(). For
        // example, x 10 and y 20 fall in band 1 and column 1, so that pixel may be black.
        for (size_t at = 0; at < frame.size(); at += 4) {
            const size_t pixel = at / 4;
            const int x = static_cast<int>(pixel % static_cast<size_t>(size.width));
            const int y = static_cast<int>(pixel / static_cast<size_t>(size.width));
            const bool text = (y / 16) % 3 == 1 && (x / 8) % 5 != 0 && noise() % 3 == 0;
            // Non-text pixels form flat steps that change every 64 pixels horizontally, vertically
            // and, for the third byte, every 128 along x + y, giving flat areas with edges between
            // them.
            frame[at] = text ? 0 : static_cast<BYTE>(200 + (x / 64) % 40);
            frame[at + 1] = text ? 0 : static_cast<BYTE>(180 + (y / 64) % 60);
            frame[at + 2] = text ? 0 : static_cast<BYTE>(160 + ((x + y) / 128) % 80);
        }
        std::vector<BYTE> picture(encoder.maximumPictureSize());
        // The first encoding stays out of the timing; later encodings overwrite `bytes`, so the
        // last picture's size is printed.
        size_t bytes = encoder.encode(frame.data(), frame.size(), picture.data(), picture.size());
        // Thread CPU time is used, so the CPU of other threads in the process is not counted.
        const double cpuBefore = cpuSeconds(GetCurrentThread(), true);
        const ULONGLONG wallBefore = GetTickCount64();
        for (int i = 0; i < frames; ++i)
            bytes = encoder.encode(frame.data(), frame.size(), picture.data(), picture.size());
        const double cpu = cpuSeconds(GetCurrentThread(), true) - cpuBefore;
        // GetTickCount64 has a coarse resolution, so the wall time per frame needs many frames to
        // mean anything.
        const double wall = static_cast<double>(GetTickCount64() - wallBefore) / 1000.0;
        std::printf("encode %dx%d: %.2f ms CPU per frame, %.2f ms wall per frame, %zu bytes a picture\n", size.width,
                    size.height, cpu * 1000.0 / frames, wall * 1000.0 / frames, bytes);
    }
    CoUninitialize();
    return 0;
}

// Reads four bytes at `at` as a DWORD in the machine's byte order. It returns 0 when fewer than
// four bytes remain instead of reading past the end.
DWORD readDword(const std::string& bytes, size_t at)
{
    DWORD value = 0;
    if (at + 4 <= bytes.size())
        std::memcpy(&value, bytes.data() + at, 4);
    return value;
}

// Video chunks ("##dc") of the file's every RIFF, and the empty ones among them.
bool countVideoChunks(const std::wstring& path, ULONGLONG& chunks, ULONGLONG& empty, int& riffs)
{
    std::ifstream file(std::string(path.begin(), path.end()), std::ios::binary);
    if (!file)
        return false;
    chunks = empty = 0;
    riffs = 0;
    std::string header(12, '\0');
    // Walks consecutive top-level RIFF chunks, each opened by a 12-byte header of "RIFF", a size
    // and a form type. Any other identifier at that level stops the walk with false.
    while (file.read(header.data(), 12)) {
        if (header.compare(0, 4, "RIFF") != 0)
            return false;
        ++riffs;
        // The RIFF size counts from the form type onward, which begins 4 bytes before the current
        // position. A header at 0 with size 1000 leaves tellg at 12, so riffEnd = 12 - 4 + 1000 =
        // 1008.
        const ULONGLONG riffEnd = static_cast<ULONGLONG>(file.tellg()) - 4 + readDword(header, 4);
        // Reads chunk headers as long as a whole 8-byte header still fits before the RIFF's end.
        while (static_cast<ULONGLONG>(file.tellg()) + 8 <= riffEnd) {
            std::string chunk(8, '\0');
            if (!file.read(chunk.data(), 8))
                return false;
            const DWORD size = readDword(chunk, 4);
            // For a LIST only its 4-byte list type is skipped, so the walk goes on into the list
            // and counts the chunks nested in it.
            if (chunk.compare(0, 4, "LIST") == 0) {
                file.seekg(4, std::ios::cur); // into the list: its chunks follow
                continue;
            }
            // Any chunk whose identifier ends in "dc" counts as video, whatever stream number its
            // first two characters carry. A chunk of size zero is counted as empty as well.
            if (chunk.compare(2, 2, "dc") == 0) {
                ++chunks;
                empty += size == 0 ? 1 : 0;
            }
            // Chunk data is padded to an even length, so a 5-byte chunk advances the position by
            // 6.
            file.seekg(static_cast<std::streamoff>(size + (size & 1)), std::ios::cur);
        }
        // Re-seeks to the computed end of the RIFF, so the next header is read from there wherever
        // the inner walk stopped.
        file.seekg(static_cast<std::streamoff>(riffEnd), std::ios::beg);
    }
    return true;
}

// Stores the 1280 x 720 row and 30 fps in the device's registry key and holds the broadcast mutex
// so the device delivers the screen. It builds and runs the client's graph with a small popup as
// preview host, then records for `seconds` while pumping messages. Finally it compares the video
// chunks written against the elapsed frame times.
int record(int seconds, const std::wstring& file)
{
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    const std::vector<VideoResolution> table = BuildResolutionTable();
    DWORD row = 0;
    // `row` stays 0 when the table has no 1280 x 720 entry; when several match, the last one wins.
    for (size_t i = 0; i < table.size(); ++i)
        if (table[i].width == 1280 && table[i].height == 720)
            row = static_cast<DWORD>(i);
    // The whole key is deleted first, so only the two values written below are set. The inner
    // block closes the key before the graph is built.
    RegDeleteTreeW(HKEY_CURRENT_USER, DeviceRegistryKeyPath);
    {
        const RegistryKey key = RegistryKey::create(HKEY_CURRENT_USER, DeviceRegistryKeyPath);
        key.writeDword(L"CaptureResolutionIndex", row);
        key.writeDword(L"CaptureFPS", 30);
    }
    // Broadcasting: the device delivers the screen.
    UniqueHandle broadcast(CreateMutexW(nullptr, FALSE, BroadcastMutexName));
    HWND host =
        CreateWindowExW(0, L"STATIC", L"", WS_POPUP | WS_VISIBLE, 40, 40, 320, 180, nullptr, nullptr, nullptr, nullptr);
    CaptureGraph graph;
    std::vector<AudioDevice> audio;
    std::vector<RecordingProfile> profiles;
    // Each stage runs only when the stages before it succeeded. The comma expression calls
    // listAviProfiles, ignores its result and then tests only whether any profile was found.
    if (!graph.build(host) || !graph.run() || !listAudioDevices(audio) || audio.empty() ||
        !graph.useAudioDevice(audio.front().moniker.Get()) || (listAviProfiles(profiles), profiles.empty())) {
        std::printf("record: the graph, the device or an audio input is missing\n");
        return 1;
    }
    std::string name(file.begin(), file.end());
    // The CPU and wall clocks start after the graph and its preview are running, so only the
    // recording itself is measured.
    const double cpuBefore = cpuSeconds(GetCurrentProcess(), false);
    const ULONGLONG started = GetTickCount64();
    if (!graph.startRecording(name, profiles.front())) {
        std::printf("record: the recording did not start\n");
        return 1;
    }
    // The thread keeps dispatching window messages for the preview host and the apartment-threaded
    // objects while it waits. Sleep(20) limits the loop to about 50 turns a second.
    while (GetTickCount64() - started < static_cast<ULONGLONG>(seconds) * 1000) {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageW(&message);
        Sleep(20);
    }
    graph.stopRecording();
    const double wall = static_cast<double>(GetTickCount64() - started) / 1000.0;
    const double cpu = cpuSeconds(GetCurrentProcess(), false) - cpuBefore;
    uint64_t delivered = 0, dropped = 0;
    graph.encoderCounts(delivered, dropped);
    ULONGLONG chunks = 0, empty = 0;
    int riffs = 0;
    if (!countVideoChunks(file, chunks, empty, riffs)) {
        std::printf("record: the file could not be read\n");
        return 1;
    }
    // Expected frames are the elapsed seconds times 30, so 60.2 s gives 1806 frame times. Frames
    // written are the video chunks that are not empty.
    const double expected = wall * 30.0;
    std::printf("record 1280x720 at 30 fps for %.1f s: %llu frames written of %.0f frame times (%.1f %%), %llu empty "
                "chunks, %llu dropped by the encoder's queue, %d RIFF; process CPU %.1f s (%.2f ms a frame time); "
                "failure 0x%08lx\n",
                wall, static_cast<unsigned long long>(chunks - empty), expected,
                100.0 * static_cast<double>(chunks - empty) / expected, static_cast<unsigned long long>(empty),
                static_cast<unsigned long long>(dropped), riffs, cpu, cpu * 1000.0 / expected,
                static_cast<unsigned long>(graph.recordingFailure()));
    DestroyWindow(host);
    return 0;
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    // Each argument count is checked before the arguments are read; any other command line prints
    // the usage and returns 2.
    if (argc >= 3 && std::wcscmp(argv[1], L"encode") == 0)
        return encode(_wtoi(argv[2]));
    if (argc >= 4 && std::wcscmp(argv[1], L"record") == 0)
        return record(_wtoi(argv[2]), argv[3]);
    std::printf("usage: recording_bench encode FRAMES | record SECONDS FILE\n");
    return 2;
}
