/*
 * Probes and decodes media files with the host's ffprobe and ffmpeg while the tests run under
 * Wine. Each request maps Windows paths to host paths and starts /bin/sh with a script whose
 * output goes into files beside the media file. It then waits for another file holding the
 * script's exit code, since the native child's pipes and end are not visible from here.
 * ProbeMediaFile turns the stream report into ProbedStream records and uses the packet list for
 * where each stream ends; DecodeVideoFrameAt returns one raw RGB frame.
 */
#include "tests/client/recording/MediaProbe.h"

#include "common/UniqueHandle.h"
#include "tests/support/TempDirectory.h"

#include <windows.h>

#include <cstdlib>
#include <sstream>

namespace
{

// The host path of a file under Wine's drive mapping.
std::string HostPath(const std::wstring& path)
{
    using ToUnix = char*(CDECL*)(const wchar_t*);
    // Looked up at run time; when kernel32 has no such export, as outside Wine, the path is empty.
    // The returned string is freed from the process heap.
    const auto toUnix = reinterpret_cast<ToUnix>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    if (toUnix == nullptr)
        return {};
    char* unixPath = toUnix(path.c_str());
    if (unixPath == nullptr)
        return {};
    std::string result(unixPath);
    HeapFree(GetProcessHeap(), 0, unixPath);
    return result;
}

std::string Field(const std::string& line, const std::string& key)
{
    // Matches key= only at the line start or right after a '|', so in "coded_width=1|width=320"
    // the key width gives 320, not 1. The value runs to the next '|' or the line end; empty when
    // the key is absent.
    const std::string marker = key + "=";
    size_t at = 0;
    while ((at = line.find(marker, at)) != std::string::npos) {
        if (at == 0 || line[at - 1] == '|') {
            const size_t start = at + marker.size();
            return line.substr(start, line.find('|', start) - start);
        }
        at += marker.size();
    }
    return {};
}

// Runs a shell script on the host and waits (up to two minutes) for it to
// write its exit code into `donePath`: a native program started from under
// Wine neither writes into the caller's pipes nor reports its end. `done`
// receives the code's line.
bool RunHostScript(const std::string& script, const std::wstring& donePath, std::string& done)
{
    // Removed first so a code left by an earlier run is not read as this one's.
    DeleteFileW(donePath.c_str());
    // The shell writes the exit status and a newline into the done file. Each byte of the script
    // is widened as is into the command, and Z: is Wine's default mapping of the host root.
    const std::string whole = script + "; echo $? > '" + HostPath(donePath) + "'";
    std::wstring command = L"Z:\\bin\\sh -c \"" + std::wstring(whole.begin(), whole.end()) + L"\"";
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process = {};
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, L"Z:\\", &startup, &process))
        return false;
    // Both handles are closed at once; completion is detected only through the done file.
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
    done.clear();
    // Polls every 100 ms, 1200 times or two minutes, until the file holds a whole line; returns
    // true once the process started, with done empty if no code came.
    for (int waited = 0; waited < 1200 && done.find('\n') == std::string::npos; ++waited) {
        Sleep(100);
        done = ReadFileBytes(donePath);
    }
    return true;
}

} // namespace

std::optional<std::vector<ProbedStream>> ProbeMediaFile(const std::wstring& path, std::string* error)
{
    const std::string host = HostPath(path);
    if (host.empty()) {
        if (error)
            *error = "no host path";
        return std::nullopt;
    }
    // ffprobe writes its reports into files.
    const std::wstring reportPath = path + L".probe.txt";
    const std::wstring donePath = path + L".probe.done";
    const std::wstring packetsPath = path + L".probe.packets";
    // Old reports are removed so a failed run cannot leave an earlier file to be parsed.
    DeleteFileW(reportPath.c_str());
    DeleteFileW(packetsPath.c_str());
    DeleteFileW(donePath.c_str());
    // The second ffprobe runs only if the first succeeds, and the echoed status is the last
    // command's, so zero means both reports were written.
    const std::string script = "ffprobe -v error -count_frames -count_packets -show_entries "
                               "stream=codec_type,codec_name,width,height,nb_read_frames,nb_read_packets,"
                               "sample_rate,channels,duration "
                               "-of compact=p=0 -o '" +
                               HostPath(reportPath) + "' '" + host +
                               "' && ffprobe -v error -show_entries packet=stream_index,pts_time,duration_time "
                               "-of csv=p=0 -o '" +
                               HostPath(packetsPath) + "' '" + host + "'";
    std::string done;
    if (!RunHostScript(script, donePath, done)) {
        if (error)
            *error = "ffprobe could not be started: " + std::to_string(GetLastError());
        return std::nullopt;
    }
    const std::string output = ReadFileBytes(reportPath);
    const std::string packets = ReadFileBytes(packetsPath);
    DeleteFileW(reportPath.c_str());
    DeleteFileW(packetsPath.c_str());
    DeleteFileW(donePath.c_str());
    // Filled on success too, with the exit code line and the report.
    if (error)
        *error = "ffprobe exit " + done + ": " + output;
    // An empty done means the two-minute wait ran out.
    if (done.empty() || std::atoi(done.c_str()) != 0 || output.empty())
        return std::nullopt;

    std::vector<ProbedStream> streams;
    std::istringstream lines(output);
    std::string line;
    // Lines without codec_type are skipped; missing numeric fields become 0 through atoi, atol and
    // atof.
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        ProbedStream stream;
        stream.type = Field(line, "codec_type");
        if (stream.type.empty())
            continue;
        stream.codec = Field(line, "codec_name");
        stream.width = std::atoi(Field(line, "width").c_str());
        stream.height = std::atoi(Field(line, "height").c_str());
        stream.frames = std::atol(Field(line, "nb_read_frames").c_str());
        stream.packets = std::atol(Field(line, "nb_read_packets").c_str());
        stream.duration = std::atof(Field(line, "duration").c_str());
        stream.sampleRate = std::atoi(Field(line, "sample_rate").c_str());
        stream.channels = std::atoi(Field(line, "channels").c_str());
        streams.push_back(stream);
    }
    // Streams are listed in index order; each packet line is "index,pts,duration".
    std::istringstream packetLines(packets);
    // A stream's end is its largest pts plus duration: "0,1.500000,0.033333" raises stream 0's end
    // to 1.533333. Lines with fewer than two commas are skipped, and indexes past the parsed
    // streams are ignored.
    while (std::getline(packetLines, line)) {
        const size_t first = line.find(',');
        const size_t second = first == std::string::npos ? first : line.find(',', first + 1);
        if (second == std::string::npos)
            continue;
        const size_t index = static_cast<size_t>(std::atoi(line.c_str()));
        const double end = std::atof(line.c_str() + first + 1) + std::atof(line.c_str() + second + 1);
        if (index < streams.size() && end > streams[index].end)
            streams[index].end = end;
    }
    return streams;
}

std::optional<std::vector<BYTE>> DecodeVideoFrameAt(const std::wstring& path, double seconds, int width, int height,
                                                    std::string* error)
{
    const std::string host = HostPath(path);
    if (host.empty() || width <= 0 || height <= 0)
        return std::nullopt;
    const std::wstring picturePath = path + L".frame.rgb";
    const std::wstring logPath = path + L".frame.log";
    const std::wstring donePath = path + L".frame.done";
    DeleteFileW(picturePath.c_str());
    // -ss before -i seeks in the input before decoding; one frame is written as raw rgb24, and
    // ffmpeg's messages go to the log file.
    const std::string script = "ffmpeg -nostdin -v error -ss " + std::to_string(seconds) + " -i '" + host +
                               "' -frames:v 1 -f rawvideo -pix_fmt rgb24 -y '" + HostPath(picturePath) + "' 2> '" +
                               HostPath(logPath) + "'";
    std::string done;
    const bool ran = RunHostScript(script, donePath, done);
    std::string picture = ReadFileBytes(picturePath);
    if (error)
        *error = "ffmpeg exit " + done + ": " + ReadFileBytes(logPath);
    DeleteFileW(picturePath.c_str());
    DeleteFileW(logPath.c_str());
    DeleteFileW(donePath.c_str());
    // The exit code is not checked; the picture must be exactly width × height × 3 bytes, 230400
    // for 320 by 240, or nothing is returned.
    if (!ran || picture.size() != static_cast<size_t>(width) * static_cast<size_t>(height) * 3)
        return std::nullopt;
    return std::vector<BYTE>(picture.begin(), picture.end());
}
