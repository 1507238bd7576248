/*
 * Builds the byte images of an OpenDML AVI file's header block and of each stream's standard index
 * chunk. A local Writer appends fields in the host's byte order to a growing vector. When a chunk
 * is closed, it fills in the chunk's size field and pads odd lengths to an even boundary.
 * aviHeaders first walks the streams to derive the main header's totals. It then emits the "hdrl"
 * list, with one "strl" list per stream that ends in a fixed-size super index, and finally the
 * "odml" list. Chunk and index ids come from two-digit stream numbers, so each data chunk and
 * index names its stream.
 */
#include "client/recording/AviLayout.h"

#include <cstring>

namespace
{

// Packs four characters so the first lands in the lowest byte: fourcc("RIFF") written as a dword
// appears in the file as the bytes R, I, F, F. Each char goes through BYTE so that values above
// 127 cannot sign-extend into the higher bytes.
constexpr DWORD fourcc(const char (&code)[5])
{
    return static_cast<DWORD>(static_cast<BYTE>(code[0])) | (static_cast<DWORD>(static_cast<BYTE>(code[1])) << 8) |
           (static_cast<DWORD>(static_cast<BYTE>(code[2])) << 16) |
           (static_cast<DWORD>(static_cast<BYTE>(code[3])) << 24);
}

// Main-header flags: the file carries an index, and its streams' chunks are interleaved.
constexpr DWORD kHasIndex = 0x10;
constexpr DWORD kInterleaved = 0x100;
// Index-type bytes: a super index lists index chunks, and a standard index lists data chunks.
constexpr BYTE kIndexOfIndexes = 0x00;
constexpr BYTE kIndexOfChunks = 0x01;
// The "dmlh" chunk's size: the total frame count and reserved room.
constexpr size_t kExtendedHeaderSize = 248;

// Appends fields to `out`; chunks opened with begin() must be closed with end() in reverse order
// of opening.
class Writer
{
  public:
    void dword(DWORD value) { bytes(&value, sizeof(value)); }
    void qword(ULONGLONG value) { bytes(&value, sizeof(value)); }
    void word(WORD value) { bytes(&value, sizeof(value)); }
    void byte(BYTE value) { out.push_back(value); }
    void bytes(const void* data, size_t length)
    {
        const BYTE* begin = static_cast<const BYTE*>(data);
        out.insert(out.end(), begin, begin + length);
    }
    void zeros(size_t length) { out.insert(out.end(), length, 0); }
    // Opens a chunk; closed by end().
    size_t begin(DWORD id)
    {
        dword(id);
        dword(0);
        // The returned offset is where the payload starts, just past the placeholder size; end()
        // needs it.
        return out.size();
    }
    void end(size_t start)
    {
        // Counts payload bytes only, without the 8-byte header: begin() at size 12 returns 20, and
        // after 5 payload bytes the size is 5. The pad byte added below is not counted in this
        // chunk, but an enclosing chunk closed later does count it.
        const DWORD size = static_cast<DWORD>(out.size() - start);
        // Overwrites the zero placeholder written 4 bytes before the payload.
        std::memcpy(out.data() + start - 4, &size, 4);
        if (size & 1)
            out.push_back(0);
    }
    std::vector<BYTE> out;
};

// Emits the stream's "indx" chunk with exactly kAviSuperIndexEntries 16-byte slots. Unused slots
// are zero-filled, so the header block keeps one length however many entries exist.
void superIndex(Writer& w, const AviStream& stream, size_t number)
{
    const size_t chunk = w.begin(fourcc("indx"));
    w.word(4); // longs per entry
    w.byte(0); // sub-type
    w.byte(kIndexOfIndexes);
    // Entries beyond the capacity are left out of the header.
    const size_t used =
        stream.superIndex.size() < kAviSuperIndexEntries ? stream.superIndex.size() : kAviSuperIndexEntries;
    w.dword(static_cast<DWORD>(used));
    // Names the data chunks this index covers, so a reader can tie it to the stream.
    w.dword(aviChunkId(number, stream.video));
    // Reserved fields.
    w.zeros(12);
    for (size_t i = 0; i < used; ++i) {
        w.qword(stream.superIndex[i].offset);
        w.dword(stream.superIndex[i].size);
        w.dword(stream.superIndex[i].duration);
    }
    // Pads the unused slots: with 3 entries used, 1021 × 16 = 16336 zero bytes.
    w.zeros((kAviSuperIndexEntries - used) * 16);
    w.end(chunk);
}

} // namespace

// Uses only the last two decimal digits of `index`: stream 3 of video gives "03dc", and streams 12
// and 112 get the same digits.
DWORD aviChunkId(size_t index, bool video)
{
    const char tens = static_cast<char>('0' + (index / 10) % 10), ones = static_cast<char>('0' + index % 10);
    const char code[5] = {tens, ones, video ? 'd' : 'w', video ? 'c' : 'b', '\0'};
    return fourcc(code);
}

DWORD aviIndexChunkId(size_t index)
{
    const char tens = static_cast<char>('0' + (index / 10) % 10), ones = static_cast<char>('0' + index % 10);
    const char code[5] = {'i', 'x', tens, ones, '\0'};
    return fourcc(code);
}

// Video counts one tick per chunk (frame). Audio counts sample blocks: 17640 bytes of 4-byte
// blocks give 4410. A block alignment of 0 is treated as 1 so the division is defined.
DWORD aviTicks(const AviStream& stream, DWORD chunks, ULONGLONG bytes)
{
    if (stream.video)
        return chunks;
    const DWORD block = stream.wave.nBlockAlign ? stream.wave.nBlockAlign : 1;
    return static_cast<DWORD>(bytes / block);
}

std::vector<BYTE> aviHeaders(const std::vector<AviStream>& streams, DWORD riffSize)
{
    // The first video stream supplies the main header's frame timing, frame count and size;
    // without one those fields stay 0.
    const AviStream* video = nullptr;
    DWORD largest = 0;
    ULONGLONG bytesPerSecond = 0;
    for (const AviStream& stream : streams) {
        if (stream.video && video == nullptr)
            video = &stream;
        largest = stream.largestChunk > largest ? stream.largestChunk : largest;
        // A video stream's byte rate is estimated as its largest chunk per frame: 50000 bytes at a
        // frame duration of 333333 (100-ns units) gives 50000 × 10^7 / 333333 ≈ 1500001. A video
        // stream with no duration adds nothing.
        if (stream.video && stream.frameDuration > 0)
            bytesPerSecond += static_cast<ULONGLONG>(stream.largestChunk) * 10000000ULL /
                              static_cast<ULONGLONG>(stream.frameDuration);
        else if (!stream.video)
            bytesPerSecond += stream.wave.nAvgBytesPerSec;
    }

    Writer w;
    w.dword(fourcc("RIFF"));
    w.dword(riffSize);
    w.dword(fourcc("AVI "));
    const size_t list = w.begin(fourcc("LIST"));
    w.dword(fourcc("hdrl"));

    const size_t main = w.begin(fourcc("avih"));
    // Microseconds per frame: 333333 hundred-nanosecond units become 33333.
    w.dword(video ? static_cast<DWORD>(video->frameDuration / 10) : 0);
    // The 64-bit sum is clamped to fit the 32-bit field.
    w.dword(static_cast<DWORD>(bytesPerSecond > MAXDWORD ? MAXDWORD : bytesPerSecond));
    w.dword(0);
    w.dword(kHasIndex | kInterleaved);
    // Readers of one RIFF see the frames of the first; "dmlh" has them all.
    w.dword(video ? video->firstRiffChunks : 0);
    w.dword(0);
    w.dword(static_cast<DWORD>(streams.size()));
    // The suggested buffer holds the largest chunk plus its 8-byte chunk header.
    w.dword(largest + 8);
    w.dword(video ? static_cast<DWORD>(video->bitmap.biWidth) : 0);
    // A negative biHeight marks a top-down bitmap; the header wants the magnitude.
    w.dword(video ? static_cast<DWORD>(video->bitmap.biHeight < 0 ? -video->bitmap.biHeight : video->bitmap.biHeight)
                  : 0);
    for (int i = 0; i < 4; ++i)
        w.dword(0);
    w.end(main);

    for (size_t number = 0; number < streams.size(); ++number) {
        const AviStream& stream = streams[number];
        const size_t streamList = w.begin(fourcc("LIST"));
        w.dword(fourcc("strl"));
        const size_t header = w.begin(fourcc("strh"));
        w.dword(stream.video ? fourcc("vids") : fourcc("auds"));
        w.dword(stream.video ? stream.bitmap.biCompression : 0);
        w.dword(0); // flags
        w.word(0);  // priority
        w.word(0);  // language
        w.dword(0); // initial frames
        if (stream.video) {
            // rate/scale is frames per second: 10^7 / 333333 ≈ 30. A zero duration becomes 1, so
            // the scale is never zero.
            w.dword(static_cast<DWORD>(stream.frameDuration > 0 ? stream.frameDuration : 1)); // scale
            w.dword(10000000);                                                                // rate
            w.dword(0);                                                                       // start
            w.dword(stream.chunks);                                                           // length
            w.dword(stream.largestChunk);
            w.dword(0xFFFFFFFF); // quality
            w.dword(0);          // sample size: varies
            // The frame rectangle's left, top, right and bottom, as 16-bit values.
            const short width = static_cast<short>(stream.bitmap.biWidth);
            const short height =
                static_cast<short>(stream.bitmap.biHeight < 0 ? -stream.bitmap.biHeight : stream.bitmap.biHeight);
            w.word(0);
            w.word(0);
            w.word(static_cast<WORD>(width));
            w.word(static_cast<WORD>(height));
        } else {
            // Scale is the block size and rate the byte rate, so rate/scale is blocks per second:
            // 176400 / 4 = 44100.
            const DWORD block = stream.wave.nBlockAlign ? stream.wave.nBlockAlign : 1;
            w.dword(block);
            w.dword(stream.wave.nAvgBytesPerSec);
            w.dword(0);
            w.dword(aviTicks(stream, stream.chunks, stream.bytes));
            w.dword(stream.largestChunk);
            w.dword(0xFFFFFFFF);
            w.dword(block);
            for (int i = 0; i < 4; ++i)
                w.word(0);
        }
        w.end(header);
        const size_t format = w.begin(fourcc("strf"));
        // The format structure is copied as it lies in memory.
        if (stream.video)
            w.bytes(&stream.bitmap, sizeof(stream.bitmap));
        else
            w.bytes(&stream.wave, sizeof(stream.wave));
        w.end(format);
        superIndex(w, stream, number);
        w.end(streamList);
    }

    const size_t extended = w.begin(fourcc("LIST"));
    w.dword(fourcc("odml"));
    const size_t dmlh = w.begin(fourcc("dmlh"));
    // The frame count of every RIFF, where the main header has only the first RIFF's.
    w.dword(video ? video->chunks : 0);
    // The frame count already took 4 of the chunk's 248 bytes.
    w.zeros(kExtendedHeaderSize - 4);
    w.end(dmlh);
    w.end(extended);
    w.end(list);
    return w.out;
}

std::vector<BYTE> aviStandardIndex(DWORD chunkId, DWORD indexId, ULONGLONG base,
                                   const std::vector<AviChunkEntry>& entries)
{
    Writer w;
    // 32 bytes of chunk header and fields, plus 8 per entry.
    w.out.reserve(32 + entries.size() * 8);
    const size_t chunk = w.begin(indexId);
    w.word(2); // longs per entry
    w.byte(0); // sub-type
    w.byte(kIndexOfChunks);
    w.dword(static_cast<DWORD>(entries.size()));
    w.dword(chunkId);
    w.qword(base);
    w.dword(0);
    for (const AviChunkEntry& entry : entries) {
        // Stored relative to `base` and truncated to 32 bits: base 1000000 and an entry at 1000512
        // store 512.
        w.dword(static_cast<DWORD>(entry.offset - base));
        w.dword(entry.size); // every chunk is a key frame: bit 31 stays clear
    }
    w.end(chunk);
    return w.out;
}
