/*
 * Drives the AVI writer filter end to end in a DirectShow filter graph, with a solid-colour video
 * source and a tone source, and checks the files it writes. Each test calls build() before
 * record() or Run(). build() creates the graph, connects both sources to the writer and keeps
 * typed pointers to the sources and the writer, so tests can read counters and set writer options.
 * Finished files are checked two ways: a MediaProbe reading, and Walk(), which lists the file's
 * RIFF chunk tree from its raw bytes. FailingFile is swapped in through the writer's file factory
 * to make writes fail during a recording.
 */
#include "client/recording/AviFileWriter.h"
#include "client/recording/Win32RecordingFile.h"
#include "tests/client/recording/MediaProbe.h"
#include "tests/client/recording/TestToneSource.h"
#include "tests/device/baseclasses/SolidColourSource.h"
#include "tests/support/ComScope.h"
#include "tests/support/TempDirectory.h"

#include <dshow.h>
#include <evcode.h>
#include <wrl/client.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <ostream>

using Microsoft::WRL::ComPtr;

namespace
{

// REFERENCE_TIME counts 100 ns units, so one second is ten million; leads are divided by this to
// get seconds.
constexpr REFERENCE_TIME kSecond = 10000000;

// A disk that fills up at `capacity` bytes (the write that crosses it stores
// what fits and fails), or a file that goes away at the `goneAt`th write.
class FailingFile : public RecordingFile
{
  public:
    FailingFile(ULONGLONG capacity, long goneAt) : m_capacity(capacity), m_goneAt(goneAt) {}
    HRESULT create(const std::wstring& path) override { return m_file.create(path); }
    HRESULT write(const void* data, DWORD length) override
    {
        // The write count only advances when goneAt is set; from the goneAt-th write on, every
        // write fails without touching the file.
        if (m_goneAt > 0 && ++m_writes >= m_goneAt)
            return HRESULT_FROM_WIN32(ERROR_DEV_NOT_EXIST);
        // With capacity 100 and position 90, a 20-byte write stores 10 bytes, moves to 100 and
        // reports a full disk; any later write at or past 100 stores nothing.
        if (m_position + length > m_capacity) {
            const DWORD fits = m_position < m_capacity ? static_cast<DWORD>(m_capacity - m_position) : 0;
            if (fits > 0 && SUCCEEDED(m_file.write(data, fits)))
                m_position += fits;
            return HRESULT_FROM_WIN32(ERROR_DISK_FULL);
        }
        const HRESULT hr = m_file.write(data, length);
        if (SUCCEEDED(hr))
            m_position += length;
        return hr;
    }
    HRESULT seek(ULONGLONG position) override
    {
        // Position follows the seek, so rewriting bytes below the capacity still succeeds after
        // the disk has filled.
        m_position = position;
        return m_file.seek(position);
    }
    HRESULT truncate() override { return m_file.truncate(); }
    void close() override { m_file.close(); }

  private:
    Win32RecordingFile m_file;
    ULONGLONG m_capacity;
    long m_goneAt;
    long m_writes = 0;
    ULONGLONG m_position = 0;
};

// Returns the pin of the wanted direction after skipping `skip` earlier matches, so skip 1 picks
// the second input pin; pins of the other direction don't count. Null when the enumeration fails
// or runs out.
ComPtr<IPin> FirstPin(IBaseFilter* filter, PIN_DIRECTION wanted, int skip = 0)
{
    ComPtr<IEnumPins> pins;
    ComPtr<IPin> pin;
    if (FAILED(filter->EnumPins(&pins)))
        return nullptr;
    // ReleaseAndGetAddressOf drops the previous pin before each Next, so only the returned pin
    // keeps a reference.
    while (pins->Next(1, pin.ReleaseAndGetAddressOf(), nullptr) == S_OK) {
        PIN_DIRECTION direction;
        if (SUCCEEDED(pin->QueryDirection(&direction)) && direction == wanted && skip-- == 0)
            return pin;
    }
    return nullptr;
}

// One chunk of the file as a reader walks it: where it sits and what it holds.
struct Chunk {
    std::string id;
    std::string type; // of a RIFF or LIST
    size_t offset = 0;
    DWORD size = 0;
};

// The top-level RIFFs and, inside each, every chunk down the lists.
std::vector<Chunk> Walk(const std::string& bytes, size_t begin, size_t end, int depth = 0)
{
    std::vector<Chunk> chunks;
    // Each chunk needs eight bytes for its id and size; a shorter tail ends the walk.
    for (size_t at = begin; at + 8 <= end;) {
        Chunk chunk;
        chunk.id = bytes.substr(at, 4);
        std::memcpy(&chunk.size, bytes.data() + at + 4, 4);
        chunk.offset = at;
        // Chunk data is padded to an even length: a 5-byte chunk at offset 0 is followed by the
        // next one at 8 + 5 + 1 = 14.
        const size_t next = at + 8 + chunk.size + (chunk.size & 1);
        if (chunk.id == "RIFF" || chunk.id == "LIST") {
            chunk.type = bytes.substr(at + 8, 4);
            chunks.push_back(chunk);
            // A list's children start after its id, size and four-byte type. The range is clipped
            // to the parent's end, so a size that overruns a truncated file can't walk past it.
            // Children follow their list in the result, keeping file order.
            const std::vector<Chunk> inner = Walk(bytes, at + 12, std::min(next, end), depth + 1);
            chunks.insert(chunks.end(), inner.begin(), inner.end());
        } else {
            chunks.push_back(chunk);
        }
        at = next;
    }
    return chunks;
}

// Solid colour video (320x240 RGB32, 50 frames a second) and a tone into the
// AVI writer, in a filter graph of the platform.
class AviFileWriterTest : public testing::Test
{
  protected:
    void build(REFERENCE_TIME audioLead)
    {
        ASSERT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&m_graph)), S_OK);
        HRESULT hr = S_OK;
        // m_videoFilter holds the COM reference taken by the non-delegating query; m_video is a
        // plain pointer kept for reading its pin's counters.
        m_video = static_cast<SolidColourSource*>(SolidColourSource::CreateInstance(nullptr, &hr));
        ASSERT_EQ(hr, S_OK);
        ASSERT_EQ(m_video->NonDelegatingQueryInterface(IID_IBaseFilter,
                                                       reinterpret_cast<void**>(m_videoFilter.GetAddressOf())),
                  S_OK);
        ASSERT_EQ(TestToneSource::Create(audioLead, &m_audioFilter), S_OK);
        ASSERT_EQ(AviFileWriter::Create(&m_writerFilter), S_OK);
        m_writer = static_cast<AviFileWriter*>(m_writerFilter.Get());
        ASSERT_EQ(m_graph->AddFilter(m_videoFilter.Get(), L"Video"), S_OK);
        ASSERT_EQ(m_graph->AddFilter(m_audioFilter.Get(), L"Audio"), S_OK);
        ASSERT_EQ(m_graph->AddFilter(m_writerFilter.Get(), L"Mux"), S_OK);
        ComPtr<IFileSinkFilter> sink;
        ASSERT_EQ(m_writerFilter.As(&sink), S_OK);
        ASSERT_EQ(sink->SetFileName(m_file.c_str(), nullptr), S_OK);
        // Audio goes to the writer's first input pin and video to its second; the layout checks
        // below read audio as stream 00 (00wb) and video as stream 01 (01dc).
        ASSERT_EQ(m_graph->ConnectDirect(FirstPin(m_audioFilter.Get(), PINDIR_OUTPUT).Get(),
                                         FirstPin(m_writerFilter.Get(), PINDIR_INPUT, 0).Get(), nullptr),
                  S_OK);
        ASSERT_EQ(m_graph->ConnectDirect(FirstPin(m_videoFilter.Get(), PINDIR_OUTPUT).Get(),
                                         FirstPin(m_writerFilter.Get(), PINDIR_INPUT, 1).Get(), nullptr),
                  S_OK);
        ASSERT_EQ(m_graph.As(&m_control), S_OK);
        ASSERT_EQ(m_graph->QueryInterface(IID_IMediaEvent, reinterpret_cast<void**>(m_events.GetAddressOf())), S_OK);
    }
    void TearDown() override
    {
        // Stopping first ends any recording still running before the file is deleted; a build that
        // failed before m_control was set skips the stop.
        if (m_control)
            m_control->Stop();
        DeleteFileW(m_file.c_str());
    }
    // Runs until the tone source delivered `buffers` buffers (of 100 ms).
    void record(long buffers)
    {
        ASSERT_EQ(SUCCEEDED(m_control->Run()), true);
        // Polls every 10 ms for up to 6000 rounds, about a minute; 30 buffers of 100 ms are 3 s of
        // tone.
        for (int waited = 0; waited < 6000 && m_audio()->m_buffersDelivered < buffers; ++waited)
            Sleep(10);
        ASSERT_GE(m_audio()->m_buffersDelivered, buffers) << "the tone source stalled";
    }
    // Casts through CSource, the base that TestToneSource derives from, to reach the tone source's
    // delivery counter.
    TestToneSource* m_audio() { return static_cast<TestToneSource*>(static_cast<CSource*>(m_audioFilter.Get())); }
    static const ProbedStream* Find(const std::vector<ProbedStream>& streams, const char* type)
    {
        for (const ProbedStream& stream : streams)
            if (stream.type == type)
                return &stream;
        return nullptr;
    }

    // Members are destroyed in reverse order, so the COM scope outlives every interface pointer
    // below it; m_file is built from m_directory, which is declared before it.
    const ComScope m_com;
    TempDirectory m_directory;
    const std::wstring m_file = m_directory.file(L"writer.avi");
    ComPtr<IGraphBuilder> m_graph;
    ComPtr<IMediaControl> m_control;
    ComPtr<IMediaEvent> m_events;
    SolidColourSource* m_video = nullptr;
    ComPtr<IBaseFilter> m_videoFilter, m_audioFilter, m_writerFilter;
    AviFileWriter* m_writer = nullptr;
};

// Audio that starts before the first frame is cut, audio that starts after
// it is preceded by silence: either way both streams last as long.
class AviTimelineTest : public AviFileWriterTest, public testing::WithParamInterface<REFERENCE_TIME>
{
};

TEST_P(AviTimelineTest, AudioAndVideoLastAsLongAsTheRecording)
{
    build(GetParam());
    record(30);
    ASSERT_EQ(m_control->Stop(), S_OK);
    EXPECT_EQ(m_writer->failure(), S_OK);

    std::string diagnostics;
    const auto streams = ProbeMediaFile(m_file, &diagnostics);
    ASSERT_TRUE(streams) << diagnostics;
    const ProbedStream* video = Find(*streams, "video");
    const ProbedStream* audio = Find(*streams, "audio");
    ASSERT_TRUE(video && audio) << diagnostics;
    // The audio ran 3 s from its lead; the video from its first frame.
    const double recorded = 3.0 + static_cast<double>(GetParam()) / kSecond;
    EXPECT_GT(video->duration, recorded - 0.3) << diagnostics;
    // One frame (20 ms) and one audio buffer (100 ms) at most apart.
    EXPECT_NEAR(audio->end, video->duration, 0.15) << diagnostics;
    // The last frame is shown up to the end: slots without a frame are
    // empty chunks, which readers skip.
    EXPECT_GT(video->frames, 0);
    // The last frame's end may reach the stream's length but not pass it, allowing 1 ms for
    // rounding.
    EXPECT_LE(video->end, video->duration + 0.001) << diagnostics;
}

// Leads of -0.5 s and +0.7 s in 100 ns units.
INSTANTIATE_TEST_SUITE_P(Leads, AviTimelineTest, testing::Values(-5000000, 7000000));

TEST_F(AviFileWriterTest, CrossesRiffsAndEveryFrameIsFound)
{
    build(0);
    // 2 << 20 is 2 MiB (2,097,152 bytes); 3 s of 320x240 RGB32 frames at 50 a second is about 46
    // MB, so the recording must span many RIFFs.
    constexpr ULONGLONG limit = 2 << 20;
    m_writer->setRiffLimit(limit);
    record(30);
    ASSERT_EQ(m_control->Stop(), S_OK);
    EXPECT_EQ(m_writer->failure(), S_OK);

    const std::string bytes = ReadFileBytes(m_file);
    const std::vector<Chunk> chunks = Walk(bytes, 0, bytes.size());
    std::map<std::string, int> counts;
    long videoChunks = 0, emptyVideoChunks = 0;
    for (const Chunk& chunk : chunks) {
        // Keys join id and list type, so a RIFF of type AVIX counts under "RIFFAVIX" and a plain
        // chunk under its id alone.
        ++counts[chunk.id + chunk.type];
        if (chunk.id == "RIFF") {
            // The size field excludes the 8-byte id and size, so the whole RIFF takes size + 8
            // bytes.
            EXPECT_LE(chunk.size + 8ULL, limit) << "RIFF at " << chunk.offset;
        }
        if (chunk.id == "01dc") {
            ++videoChunks;
            emptyVideoChunks += chunk.size == 0;
        }
    }
    ASSERT_GE(counts["RIFFAVIX"], 3) << "file of " << bytes.size() << " bytes";
    EXPECT_EQ(counts["RIFFAVI "], 1);
    // One movi list in each RIFF, the first AVI one and every AVIX extension.
    EXPECT_EQ(counts["LISTmovi"], counts["RIFFAVIX"] + 1);
    EXPECT_EQ(counts["indx"], 2);
    EXPECT_EQ(counts["dmlh"], 1);
    EXPECT_EQ(counts["idx1"], 1);
    // Each RIFF indexes its streams: video in all, audio where it has some.
    EXPECT_EQ(counts["ix01"], counts["LISTmovi"]);
    // Walk keeps file order, so each movi list resets the flag and the first 00wb after it counts
    // that movi once.
    int moviWithAudio = 0;
    bool audioHere = false;
    for (const Chunk& chunk : chunks) {
        if (chunk.type == "movi")
            audioHere = false;
        if (chunk.id == "00wb" && !audioHere) {
            audioHere = true;
            ++moviWithAudio;
        }
    }
    EXPECT_EQ(counts["ix00"], moviWithAudio);
    for (const Chunk& chunk : chunks)
        if (chunk.id == "dmlh") {
            DWORD total = 0;
            // dmlh's first field, just past its 8-byte chunk header, must equal every 01dc chunk
            // in all RIFFs, empty ones included.
            std::memcpy(&total, bytes.data() + chunk.offset + 8, 4);
            EXPECT_EQ(total, static_cast<DWORD>(videoChunks));
        }

    std::string diagnostics;
    const auto streams = ProbeMediaFile(m_file, &diagnostics);
    ASSERT_TRUE(streams) << diagnostics;
    const ProbedStream* video = Find(*streams, "video");
    const ProbedStream* audio = Find(*streams, "audio");
    ASSERT_TRUE(video && audio) << diagnostics;
    // Every frame is read; the empty chunks count in the stream's length.
    EXPECT_EQ(video->frames, videoChunks - emptyVideoChunks) << diagnostics;
    // Each 01dc slot, empty or not, stands for 20 ms at 50 frames a second.
    EXPECT_NEAR(video->duration, videoChunks * 0.02, 0.001) << diagnostics;
    EXPECT_NEAR(audio->end, video->duration, 0.15) << diagnostics;
}

// capacity is FailingFile's disk size, goneAt the write that loses the file (0 for never), error
// the HRESULT expected in EC_ERRORABORT and from failure(), and playable whether the kept file
// must still probe.
struct FailureCase {
    const char* name;
    ULONGLONG capacity;
    long goneAt;
    HRESULT error;
    bool playable;
};

// Lets gtest print a case by its name rather than as raw bytes.
void PrintTo(const FailureCase& failure, std::ostream* out)
{
    *out << failure.name;
}

class AviWriteFailureTest : public AviFileWriterTest, public testing::WithParamInterface<FailureCase>
{
};

TEST_P(AviWriteFailureTest, EndsTheRecordingTellsTheGraphAndKeepsWhatWasWritten)
{
    const FailureCase& failure = GetParam();
    build(0);
    m_writer->setRiffLimit(2 << 20);
    // The lambda captures the parameter by reference; GetParam's value lives for the whole test,
    // so each file the writer creates fails the same way.
    m_writer->setFileFactory([&failure] { return std::make_unique<FailingFile>(failure.capacity, failure.goneAt); });
    ASSERT_EQ(SUCCEEDED(m_control->Run()), true);

    long code = 0;
    LONG_PTR first = 0, second = 0;
    bool told = false;
    // Waits up to 300 rounds of 100 ms for EC_ERRORABORT, freeing the parameters of every event
    // taken, including ones that are not the abort.
    for (int waited = 0; waited < 300 && !told; ++waited) {
        if (m_events->GetEvent(&code, &first, &second, 100) != S_OK)
            continue;
        told = code == EC_ERRORABORT;
        if (told) {
            // The abort's first parameter carries the failing write's HRESULT.
            EXPECT_EQ(static_cast<HRESULT>(first), failure.error);
        }
        m_events->FreeEventParams(code, first, second);
    }
    ASSERT_TRUE(told) << "no EC_ERRORABORT reached the graph";
    // The sources go on: a failed recording leaves them (and a preview) running.
    const long framesAtFailure = m_video->Pin()->m_framesFilled;
    // Ten more frames within about 30 s show the video source still delivers after the writer
    // failed.
    for (int waited = 0; waited < 3000 && m_video->Pin()->m_framesFilled < framesAtFailure + 10; ++waited)
        Sleep(10);
    EXPECT_GE(m_video->Pin()->m_framesFilled, framesAtFailure + 10);
    ASSERT_EQ(m_control->Stop(), S_OK);
    EXPECT_EQ(m_writer->failure(), failure.error);
    if (!failure.playable)
        return;

    const std::string bytes = ReadFileBytes(m_file);
    // FailingFile refuses bytes past its capacity, so the kept file can't exceed 5 MiB.
    EXPECT_LE(bytes.size(), failure.capacity);
    std::string diagnostics;
    const auto streams = ProbeMediaFile(m_file, &diagnostics);
    ASSERT_TRUE(streams) << diagnostics;
    const ProbedStream* video = Find(*streams, "video");
    const ProbedStream* audio = Find(*streams, "audio");
    ASSERT_TRUE(video && audio) << diagnostics;
    EXPECT_GT(video->frames, 5) << diagnostics;
    EXPECT_GT(audio->frames, 0) << diagnostics;
}

// DiskFull fills at 5 MiB, beyond the 2 MiB RIFF limit, and its file must still probe; FileGone
// never fills but loses the file at the 60th write, and only its error code is checked.
INSTANTIATE_TEST_SUITE_P(Failures, AviWriteFailureTest,
                         testing::Values(FailureCase{"DiskFull", 5 << 20, 0, HRESULT_FROM_WIN32(ERROR_DISK_FULL), true},
                                         FailureCase{"FileGone", ~0ULL, 60, HRESULT_FROM_WIN32(ERROR_DEV_NOT_EXIST),
                                                     false}),
                         [](const testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

} // namespace
