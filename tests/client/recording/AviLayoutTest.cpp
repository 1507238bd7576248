/*
 * Checks the AVI byte layout helpers without a filter graph: aviHeaders builds the header block
 * from per-stream state and a RIFF size, aviStandardIndex builds a standard index chunk, and
 * aviTicks turns a chunk into stream time. The tests read fields at fixed offsets of the OpenDML
 * AVI structures, through At for a DWORD and Find for the first place a chunk id occurs.
 */
#include "client/recording/AviLayout.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{

DWORD At(const std::vector<BYTE>& bytes, size_t offset)
{
    DWORD value = 0;
    // Copies four bytes, so any offset works, aligned or not; the value is read in the machine's
    // byte order, little-endian on Windows.
    std::memcpy(&value, bytes.data() + offset, 4);
    return value;
}

// Where a chunk id first occurs, or npos.
size_t Find(const std::vector<BYTE>& bytes, const char* id)
{
    // Steps one byte at a time, so an id can also match inside another chunk's data.
    for (size_t at = 0; at + 4 <= bytes.size(); ++at)
        if (std::memcmp(bytes.data() + at, id, 4) == 0)
            return at;
    return std::string::npos;
}

std::vector<AviStream> TwoStreams()
{
    // Stream 0 is audio, 16-bit stereo PCM at 44100 Hz in 4-byte blocks, 176400 bytes a second;
    // stream 1 is 320x240 MJPG video at 666666 units, about 66.7 ms, a frame.
    AviStream audio;
    audio.wave = {WAVE_FORMAT_PCM, 2, 44100, 176400, 4, 16, 0};
    AviStream video;
    video.video = true;
    video.bitmap = {sizeof(BITMAPINFOHEADER), 320, 240, 1, 24, MAKEFOURCC('M', 'J', 'P', 'G'), 0, 0, 0, 0, 0};
    video.frameDuration = 666666;
    return {audio, video};
}

TEST(AviLayoutTest, HeadersKeepTheirLengthWhateverTheCounts)
{
    std::vector<AviStream> streams = TwoStreams();
    const size_t empty = aviHeaders(streams, 0).size();
    streams[1].chunks = 100000;
    streams[1].firstRiffChunks = 4000;
    streams[1].largestChunk = 70000;
    streams[0].bytes = 1ULL << 33;
    for (int i = 0; i < 40; ++i)
        streams[1].superIndex.push_back({1ULL << 32, 800, 100});
    // Counts, byte totals above 32 bits and 40 super index entries leave the length as it was with
    // none, so the header length does not depend on them.
    EXPECT_EQ(aviHeaders(streams, 12345).size(), empty);
    EXPECT_EQ(empty % 2, 0u);
}

TEST(AviLayoutTest, HeadersCarryTheCountsAndTheSuperIndexes)
{
    std::vector<AviStream> streams = TwoStreams();
    streams[1].chunks = 9000;
    streams[1].firstRiffChunks = 1500;
    streams[0].bytes = 176400ULL * 600;
    streams[1].superIndex = {{0x12345678ULL, 4000, 1500}, {0x1'0000'0000ULL, 6000, 7500}};
    const std::vector<BYTE> headers = aviHeaders(streams, 777);

    // The second argument lands in the RIFF size field right after "RIFF".
    EXPECT_EQ(At(headers, 4), 777u);
    const size_t avih = Find(headers, "avih");
    ASSERT_NE(avih, std::string::npos);
    // dwTotalFrames sits 16 bytes into avih's data and holds the first RIFF's frames only; dmlh's
    // 248-byte data begins with the count for all RIFFs.
    EXPECT_EQ(At(headers, avih + 8 + 16), 1500u) << "frames of the first RIFF";
    const size_t dmlh = Find(headers, "dmlh");
    ASSERT_NE(dmlh, std::string::npos);
    EXPECT_EQ(At(headers, dmlh + 4), 248u);
    EXPECT_EQ(At(headers, dmlh + 8), 9000u) << "frames of all RIFFs";

    // The second stream's super index: index of indexes, two entries in use.
    const size_t first = Find(headers, "indx");
    ASSERT_NE(first, std::string::npos);
    // Skips the first indx, stream 0's, by its size, so the search that follows finds stream 1's.
    const size_t second = first + 8 + At(headers, first + 4);
    ASSERT_EQ(
        std::memcmp(headers.data() + Find(std::vector<BYTE>(headers.begin() + second, headers.end()), "indx") + second,
                    "indx", 4),
        0);
    const size_t indx = second + Find(std::vector<BYTE>(headers.begin() + second, headers.end()), "indx");
    // 24 header bytes and 16 per slot: every one of the kAviSuperIndexEntries slots is reserved,
    // however many are in use.
    EXPECT_EQ(At(headers, indx + 4), 24 + 16 * kAviSuperIndexEntries);
    EXPECT_EQ(headers[indx + 8], 4) << "longs per entry";
    EXPECT_EQ(headers[indx + 11], 0) << "index of indexes";
    EXPECT_EQ(At(headers, indx + 12), 2u);
    EXPECT_EQ(At(headers, indx + 16), aviChunkId(1, true));
    ULONGLONG offset = 0;
    // Entries start 32 bytes in (8 chunk header plus 24); the second entry is 16 bytes further,
    // laid out as an 8-byte offset, a 4-byte size and a 4-byte duration.
    std::memcpy(&offset, headers.data() + indx + 32 + 16, 8);
    EXPECT_EQ(offset, 0x1'0000'0000ULL);
    EXPECT_EQ(At(headers, indx + 32 + 16 + 8), 6000u);
    EXPECT_EQ(At(headers, indx + 32 + 16 + 12), 7500u);

    // Each stream's header says its whole length: frames, and audio blocks.
    const size_t strh = Find(headers, "strh");
    // dwLength sits 32 bytes into the first strh's data, the audio one: 176400 × 600 bytes over
    // 4-byte blocks is 600 × 44100 = 26,460,000 blocks.
    EXPECT_EQ(At(headers, strh + 8 + 32), 600u * 44100);
}

TEST(AviLayoutTest, StandardIndexStoresOffsetsFromItsBase)
{
    const ULONGLONG base = 0x2'4000'0000ULL;
    // Offsets are stored relative to base, so an entry 0x3FFF0000 above a base past 4 GiB still
    // fits 32 bits.
    const std::vector<AviChunkEntry> entries = {{base + 20, 5000}, {base + 5028, 0}, {base + 0x3FFF'0000ULL, 7}};
    const std::vector<BYTE> index = aviStandardIndex(aviChunkId(1, true), aviIndexChunkId(1), base, entries);
    // An 8-byte chunk header, a 24-byte index header and 8 bytes per entry.
    ASSERT_EQ(index.size(), 8u + 24 + 8 * entries.size());
    EXPECT_EQ(std::memcmp(index.data(), "ix01", 4), 0);
    EXPECT_EQ(At(index, 4), 24u + 8 * 3);
    EXPECT_EQ(index[8], 2) << "longs per entry";
    EXPECT_EQ(index[11], 1) << "index of chunks";
    EXPECT_EQ(At(index, 12), 3u);
    EXPECT_EQ(std::memcmp(index.data() + 16, "01dc", 4), 0);
    ULONGLONG stored = 0;
    std::memcpy(&stored, index.data() + 20, 8);
    // The 64-bit base follows the chunk id at 20; entries start at 32, each an offset from base
    // and then a size.
    EXPECT_EQ(stored, base);
    EXPECT_EQ(At(index, 32), 20u);
    EXPECT_EQ(At(index, 36), 5000u);
    EXPECT_EQ(At(index, 40), 5028u);
    EXPECT_EQ(At(index, 44), 0u);
    EXPECT_EQ(At(index, 48), 0x3FFF'0000u);
}

TEST(AviLayoutTest, TicksAreFramesForVideoAndBlocksForAudio)
{
    const std::vector<AviStream> streams = TwoStreams();
    // Video counts frames, so 30 chunks are 30 ticks whatever their bytes; audio counts 4-byte
    // blocks, so 70560 bytes give 17640 whatever the chunk count.
    EXPECT_EQ(aviTicks(streams[1], 30, 999999), 30u);
    EXPECT_EQ(aviTicks(streams[0], 3, 17640 * 4), 17640u);
}

} // namespace
