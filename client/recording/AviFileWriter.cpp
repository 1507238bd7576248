/*
 * A DirectShow sink filter that writes its connected inputs into one AVI file with OpenDML
 * extensions. Pause from stopped calls open, which maps pins to streams, creates the file and
 * writes the headers and first movi list. write, called by the pins, routes each sample to
 * writeVideo or writeAudio, which place it on a timeline starting at the first video frame and
 * emit it through writeChunk. writeChunk starts a new AVIX RIFF when the limit would be passed,
 * and closeRiff indexes the finished one. Stop calls finish, which pads the video, closes the last
 * RIFF and rewrites the headers.
 */
#include "client/recording/AviFileWriter.h"

#include "client/recording/Win32RecordingFile.h"
#include "device/baseclasses/CAutoLock.h"

#include <amvideo.h>
#include <evcode.h>
#include <uuids.h>
#include <vfwmsgs.h>

#include <cstring>
#include <algorithm>
#include <new>

namespace
{

// The flag every idx1 entry carries, so each chunk is listed as a key frame.
constexpr DWORD kKeyFrame = 0x10;
// REFERENCE_TIME counts 100 ns units, so this is one second.
constexpr REFERENCE_TIME kSecond = 10000000;
// Audio that comes before the first video frame is held this long at most.
constexpr REFERENCE_TIME kLongestHeldAudio = 10 * kSecond;

// Copies four characters in memory order, so code("RIFF") lands in the file as the bytes R, I, F,
// F.
DWORD code(const char (&text)[5])
{
    DWORD value;
    std::memcpy(&value, text, 4);
    return value;
}

} // namespace

HRESULT AviFileWriter::Create(IBaseFilter** filter)
{
    if (filter == nullptr)
        return E_POINTER;
    *filter = nullptr;
    AviFileWriter* writer = new (std::nothrow) AviFileWriter();
    if (writer == nullptr)
        return E_OUTOFMEMORY;
    // The caller gets the filter only through this query, which supplies its reference; on failure
    // the unreferenced object is deleted directly.
    const HRESULT hr = writer->NonDelegatingQueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(filter));
    if (FAILED(hr))
        delete writer;
    return hr;
}

AviFileWriter::AviFileWriter() : CBaseFilter(NAME("AVI File Writer"), nullptr, &m_stateLock, kClassId)
{
    // Both pins exist for the filter's whole life and share its state lock; GetPin hands them out
    // by index 0 and 1.
    m_inputs[0] = std::make_unique<AviWriterInputPin>(*this, &m_stateLock, L"Input 1");
    m_inputs[1] = std::make_unique<AviWriterInputPin>(*this, &m_stateLock, L"Input 2");
}

STDMETHODIMP AviFileWriter::NonDelegatingQueryInterface(REFIID riid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    if (riid == IID_IFileSinkFilter)
        return GetInterface(static_cast<IFileSinkFilter*>(this), ppv);
    return CBaseFilter::NonDelegatingQueryInterface(riid, ppv);
}

CBasePin* AviFileWriter::GetPin(int n)
{
    return n >= 0 && n < kInputs ? m_inputs[n].get() : nullptr;
}

STDMETHODIMP AviFileWriter::SetFileName(LPCOLESTR pszFileName, const AM_MEDIA_TYPE*)
{
    if (pszFileName == nullptr)
        return E_POINTER;
    // wcsnlen stops after 32768 characters, so an empty or overlong name is rejected without being
    // read past that bound.
    const size_t length = wcsnlen(pszFileName, 32768);
    if (length == 0 || length >= 32768)
        return E_INVALIDARG;
    CAutoLock lock(&m_stateLock);
    // Only open reads the name, so it may change only while stopped.
    if (!IsStopped())
        return VFW_E_NOT_STOPPED;
    m_fileName.assign(pszFileName, length);
    return S_OK;
}

STDMETHODIMP AviFileWriter::GetCurFile(LPOLESTR* ppszFileName, AM_MEDIA_TYPE* pmt)
{
    if (ppszFileName == nullptr)
        return E_POINTER;
    *ppszFileName = nullptr;
    CAutoLock lock(&m_stateLock);
    if (m_fileName.empty())
        return E_FAIL;
    // The terminating null is counted, so the CoTaskMemAlloc copy is a complete string for the
    // caller to free.
    const size_t bytes = (m_fileName.size() + 1) * sizeof(wchar_t);
    auto* copy = static_cast<LPOLESTR>(CoTaskMemAlloc(bytes));
    if (copy == nullptr)
        return E_OUTOFMEMORY;
    std::memcpy(copy, m_fileName.c_str(), bytes);
    *ppszFileName = copy;
    // No media type is kept, so a requested one comes back zeroed.
    if (pmt)
        *pmt = {};
    return S_OK;
}

void AviFileWriter::setFileFactory(FileFactory factory)
{
    CAutoLock lock(&m_stateLock);
    m_factory = std::move(factory);
}

void AviFileWriter::setRiffLimit(ULONGLONG bytes)
{
    CAutoLock lock(&m_stateLock);
    m_riffLimit = bytes;
}

STDMETHODIMP AviFileWriter::Pause()
{
    CAutoLock lock(&m_stateLock);
    // Only leaving the stopped state opens a file; a pause from running keeps the current
    // recording. When open fails its error is returned and the base Pause is never called.
    if (IsStopped()) {
        const HRESULT hr = open();
        if (FAILED(hr))
            return hr;
    }
    return CBaseFilter::Pause();
}

STDMETHODIMP AviFileWriter::Stop()
{
    CAutoLock lock(&m_stateLock);
    // The base Stop runs first, so m_State leaves running and write ignores new samples; finish
    // then takes the file lock, waiting for any sample already being written.
    const HRESULT hr = CBaseFilter::Stop();
    finish();
    return hr;
}

HRESULT AviFileWriter::open()
{
    if (m_fileName.empty())
        return E_FAIL;
    // The previous recording's stream, index and timeline state is reset under the file lock that
    // write also takes.
    CAutoLock lock(&m_fileLock);
    m_streams.clear();
    m_videoStream = -1;
    m_silence.clear();
    m_heldAudio.clear();
    for (int i = 0; i < kInputs; ++i) {
        m_streamOf[i] = -1;
        // Streams are numbered among connected pins only: with just input 2 connected it becomes
        // stream 0 and m_streamOf is {-1, 0}.
        if (!m_inputs[i]->IsConnected())
            continue;
        const CMediaType type = m_inputs[i]->CurrentMediaType();
        AviStream stream;
        stream.video = type.majortype == MEDIATYPE_Video;
        if (stream.video) {
            const auto* video = reinterpret_cast<const VIDEOINFOHEADER*>(type.pbFormat);
            // Only the plain bitmap header is kept, with biSize set to match, so no format bytes
            // after it reach the file.
            stream.bitmap = video->bmiHeader;
            stream.bitmap.biSize = sizeof(BITMAPINFOHEADER);
            stream.frameDuration = video->AvgTimePerFrame;
            // The first video stream is the one that sets the timeline's origin and the padding in
            // finish.
            if (m_videoStream < 0)
                m_videoStream = static_cast<int>(m_streams.size());
        } else {
            std::memcpy(&stream.wave, type.pbFormat, sizeof(WAVEFORMATEX));
            stream.wave.cbSize = 0;
            // 100 ms of silence, made once, for the gaps.
            const DWORD block = stream.wave.nBlockAlign;
            // 100 ms rounded down to whole blocks: 176400 bytes/s with 4-byte blocks gives 17640
            // bytes. 8-bit PCM is unsigned, so its silence is 0x80; other widths use 0.
            m_silence.assign(stream.wave.nAvgBytesPerSec / 10 / block * block,
                             stream.wave.wBitsPerSample == 8 ? 0x80 : 0);
            // Room for two seconds of held audio up front; holdAudio caps it at ten.
            m_heldAudio.reserve(stream.wave.nAvgBytesPerSec * 2);
        }
        stream.superIndex.reserve(16);
        m_streamOf[i] = static_cast<int>(m_streams.size());
        m_streams.push_back(stream);
    }
    if (m_streams.empty())
        return VFW_E_NOT_CONNECTED;

    // A set factory replaces the system file; a factory that returns null counts as out of memory.
    m_file = m_factory ? m_factory() : std::make_unique<Win32RecordingFile>();
    if (!m_file)
        return E_OUTOFMEMORY;
    HRESULT hr = m_file->create(m_fileName);
    if (FAILED(hr)) {
        m_file.reset();
        return hr;
    }
    // One list per stream of the current RIFF's chunks, the source of its standard index.
    m_pending.assign(m_streams.size(), {});
    // Room for the chunks of many seconds, so that writing a chunk rarely has
    // to grow an index.
    for (std::vector<AviChunkEntry>& pending : m_pending)
        pending.reserve(16384);
    m_legacyIndex.clear();
    m_legacyIndex.reserve(32768);
    m_position = 0;
    m_riffStart = 0;
    // The headers open the first RIFF; startRiff counts each further AVIX.
    m_riffs = 1;
    m_firstRiffSize = 0;
    m_started = false;
    m_origin = 0;
    m_videoEnd = 0;
    m_lastRefresh = 0;
    m_failure = S_OK;
    m_failureToTell = false;

    // Headers go out with a first-RIFF size of 0 and are later rewritten at the same length;
    // m_moviStart marks where the movi list begins, the base of chunk offsets.
    const std::vector<BYTE> headers = aviHeaders(m_streams, 0);
    const DWORD list[3] = {code("LIST"), 0, code("movi")};
    if (writeBytes(headers.data(), static_cast<DWORD>(headers.size()))) {
        m_moviStart = m_position;
        if (writeBytes(list, sizeof(list)))
            return S_OK;
    }
    // A failed header write leaves no file behind: the error fail recorded is returned and the
    // partial file deleted.
    hr = m_failure;
    m_file->close();
    m_file.reset();
    DeleteFileW(m_fileName.c_str());
    return hr;
}

void AviFileWriter::fail(HRESULT hr)
{
    HRESULT none = S_OK;
    // Only the first failure is kept. A non-failing code is stored as E_FAIL so m_failure reads as
    // failed from then on, and m_failureToTell lets write report it to the graph once.
    if (m_failure.compare_exchange_strong(none, FAILED(hr) ? hr : E_FAIL))
        m_failureToTell = true;
}

bool AviFileWriter::writeBytes(const void* data, DWORD length)
{
    const HRESULT hr = m_file->write(data, length);
    if (FAILED(hr)) {
        fail(hr);
        return false;
    }
    // m_position advances only on successful writes, so after a failure it marks the end of the
    // last whole write.
    m_position += length;
    return true;
}

bool AviFileWriter::patchDword(ULONGLONG position, DWORD value)
{
    HRESULT hr = m_file->seek(position);
    if (SUCCEEDED(hr))
        hr = m_file->write(&value, sizeof(value));
    // The seek back to the end runs even after a failed write, so later appends go to the end;
    // either failure fails the recording.
    const HRESULT back = m_file->seek(m_position);
    if (FAILED(hr) || FAILED(back)) {
        fail(FAILED(hr) ? hr : back);
        return false;
    }
    return true;
}

ULONGLONG AviFileWriter::indexReserve() const
{
    ULONGLONG bytes = 0;
    for (const std::vector<AviChunkEntry>& pending : m_pending)
        bytes += 32 + 8 * (pending.size() + 1);
    if (m_riffs == 1)
        bytes += 8 + sizeof(LegacyIndexEntry) * (m_legacyIndex.size() + 1);
    return bytes;
}

bool AviFileWriter::writeChunk(size_t number, const void* data, DWORD length)
{
    if (FAILED(m_failure))
        return false;
    bool empty = true;
    for (const std::vector<AviChunkEntry>& pending : m_pending)
        empty = empty && pending.empty();
    // Chunks are padded to even length as RIFF requires; the pad byte is not counted in the
    // chunk's length.
    const ULONGLONG padded = length + (length & 1);
    // A new RIFF starts when this chunk and the indexes would pass the limit, unless nothing was
    // written since the last one, so an oversized chunk is still written instead of opening RIFF
    // after RIFF. With a 1 GiB limit and position 100 bytes short of it, a 200-byte chunk closes
    // the RIFF first.
    if (!empty && m_position + 8 + padded + indexReserve() - m_riffStart > m_riffLimit) {
        if (!closeRiff() || !startRiff())
            return false;
    }
    AviStream& stream = m_streams[number];
    const DWORD id = aviChunkId(number, stream.video);
    const DWORD header[2] = {id, length};
    const ULONGLONG at = m_position;
    static const BYTE pad = 0;
    if (!writeBytes(header, sizeof(header)) || (length > 0 && !writeBytes(data, length)) ||
        ((length & 1) && !writeBytes(&pad, 1)))
        return false;
    // Standard index entries point at the chunk data, past its 8-byte header.
    m_pending[number].push_back({at + 8, length});
    if (m_riffs == 1) {
        // idx1 covers the first RIFF only, with offsets from the "movi" FourCC, 8 bytes past
        // m_moviStart.
        m_legacyIndex.push_back({id, kKeyFrame, static_cast<DWORD>(at - (m_moviStart + 8)), length});
        ++stream.firstRiffChunks;
    }
    ++stream.chunks;
    stream.bytes += length;
    stream.largestChunk = std::max(stream.largestChunk, length);
    return true;
}

bool AviFileWriter::startRiff()
{
    // The new RIFF and movi list go out with zero sizes; closeRiff patches them.
    m_riffStart = m_position;
    const DWORD riff[3] = {code("RIFF"), 0, code("AVIX")};
    if (!writeBytes(riff, sizeof(riff)))
        return false;
    m_moviStart = m_position;
    const DWORD list[3] = {code("LIST"), 0, code("movi")};
    if (!writeBytes(list, sizeof(list)))
        return false;
    ++m_riffs;
    return true;
}

bool AviFileWriter::closeRiff()
{
    // Each stream's standard index for this RIFF follows its chunks and enters the stream's super
    // index with the duration, in ticks, of those chunks.
    for (size_t number = 0; number < m_streams.size(); ++number) {
        std::vector<AviChunkEntry>& pending = m_pending[number];
        if (pending.empty())
            continue;
        AviStream& stream = m_streams[number];
        // The headers hold a fixed number of super index slots; with all taken the file cannot
        // grow further and the recording fails as too large.
        if (stream.superIndex.size() >= kAviSuperIndexEntries) {
            fail(HRESULT_FROM_WIN32(ERROR_FILE_TOO_LARGE));
            return false;
        }
        const std::vector<BYTE> index =
            aviStandardIndex(aviChunkId(number, stream.video), aviIndexChunkId(number), m_moviStart, pending);
        const ULONGLONG at = m_position;
        if (!writeBytes(index.data(), static_cast<DWORD>(index.size())))
            return false;
        ULONGLONG bytes = 0;
        for (const AviChunkEntry& entry : pending)
            bytes += entry.size;
        stream.superIndex.push_back(
            {at, static_cast<DWORD>(index.size()), aviTicks(stream, static_cast<DWORD>(pending.size()), bytes)});
        pending.clear();
    }
    // The movi list ends here; idx1 follows it inside the first RIFF.
    const ULONGLONG moviEnd = m_position;
    if (m_riffs == 1) {
        const DWORD header[2] = {code("idx1"), static_cast<DWORD>(m_legacyIndex.size() * sizeof(LegacyIndexEntry))};
        if (!writeBytes(header, sizeof(header)) ||
            (!m_legacyIndex.empty() &&
             !writeBytes(m_legacyIndex.data(), static_cast<DWORD>(m_legacyIndex.size() * sizeof(LegacyIndexEntry)))))
            return false;
        // The first RIFF starts at 0, so its size is the position less its own 8-byte header.
        m_firstRiffSize = static_cast<DWORD>(m_position - 8);
    }
    // Both sizes exclude their own 8-byte headers.
    return patchDword(m_riffStart + 4, static_cast<DWORD>(m_position - m_riffStart - 8)) &&
           patchDword(m_moviStart + 4, static_cast<DWORD>(moviEnd - m_moviStart - 8));
}

bool AviFileWriter::writeHeaders()
{
    // Same length whatever the counts: rewritten in place.
    const std::vector<BYTE> headers = aviHeaders(m_streams, m_firstRiffSize);
    HRESULT hr = m_file->seek(0);
    if (SUCCEEDED(hr))
        hr = m_file->write(headers.data(), static_cast<DWORD>(headers.size()));
    // As in patchDword, the seek back to the end runs whatever the write did.
    const HRESULT back = m_file->seek(m_position);
    if (FAILED(hr) || FAILED(back)) {
        fail(FAILED(hr) ? hr : back);
        return false;
    }
    return true;
}

bool AviFileWriter::patchSizes()
{
    // The open RIFF as it stands, its chunks not yet in an index (readers
    // find them by scanning), and the headers with the counts so far.
    if (m_riffs == 1)
        m_firstRiffSize = static_cast<DWORD>(m_position - 8);
    return writeHeaders() && patchDword(m_riffStart + 4, static_cast<DWORD>(m_position - m_riffStart - 8)) &&
           patchDword(m_moviStart + 4, static_cast<DWORD>(m_position - m_moviStart - 8));
}

void AviFileWriter::refreshIfDue(REFERENCE_TIME time)
{
    // time is measured from the origin; with the 5-second interval a refresh runs once stream time
    // has moved 5 s past the last one. A failed refresh is already recorded by fail, so its result
    // is ignored.
    if (time - m_lastRefresh < kRefreshInterval)
        return;
    m_lastRefresh = time;
    patchSizes();
}

HRESULT AviFileWriter::write(AviWriterInputPin& pin, IMediaSample* sample)
{
    // input stays -1 for a pin that is not one of this filter's.
    int input = -1;
    for (int i = 0; i < kInputs; ++i)
        if (m_inputs[i].get() == &pin)
            input = i;
    // A live source may deliver while the graph is only paused, stamped with
    // times of no run (the device's last frame of the preview's run, say):
    // the timeline starts with the first sample of this run.
    if (m_State != State_Running)
        return S_OK;
    HRESULT toTell = S_OK;
    {
        // The file lock keeps finish from closing the file while this sample is written.
        CAutoLock lock(&m_fileLock);
        if (!m_file || input < 0 || m_streamOf[input] < 0)
            return VFW_E_WRONG_STATE;
        // After a failed write samples are taken and dropped, so that the
        // sources (and the preview beside the recording) go on.
        if (FAILED(m_failure))
            return S_OK;
        BYTE* data = nullptr;
        const long length = sample->GetActualDataLength();
        if (FAILED(sample->GetPointer(&data)) || data == nullptr || length < 0)
            return E_POINTER;
        REFERENCE_TIME start = 0, stop = 0;
        const HRESULT timed = sample->GetTime(&start, &stop);
        // A sample with a start time but no stop time still counts as timed.
        const bool hasTime = timed == S_OK || timed == VFW_S_NO_STOP_TIME;
        const size_t number = static_cast<size_t>(m_streamOf[input]);
        if (m_streams[number].video)
            writeVideo(number, data, static_cast<DWORD>(length), hasTime, start);
        else
            writeAudio(number, data, static_cast<DWORD>(length), hasTime, start);
        // The failure is taken under the lock, but the event is sent after the lock is released.
        if (m_failureToTell) {
            m_failureToTell = false;
            toTell = m_failure;
        }
    }
    if (FAILED(toTell))
        NotifyEvent(EC_ERRORABORT, toTell, 0);
    return S_OK;
}

void AviFileWriter::writeVideo(size_t number, const BYTE* data, DWORD length, bool timed, REFERENCE_TIME start)
{
    const AviStream& stream = m_streams[number];
    // The first timed video frame fixes the origin and releases the held audio at its own start
    // time; audio from before the origin is then cut by placeAudio's overlap rule.
    if (!m_started) {
        // Frames before the graph runs carry no time and have no place yet.
        if (!timed)
            return;
        m_started = true;
        m_origin = start;
        for (size_t audio = 0; audio < m_streams.size(); ++audio)
            if (!m_streams[audio].video && !m_heldAudio.empty())
                placeAudio(audio, m_heldAudio.data(), static_cast<DWORD>(m_heldAudio.size()), m_heldAudioStart);
        m_heldAudio.clear();
    }
    if (timed && stream.frameDuration > 0) {
        const REFERENCE_TIME offset = start - m_origin;
        if (offset < 0)
            return;
        // Rounds to the nearest frame: at 333333 per frame an offset of 500000 gives (500000 +
        // 166666) / 333333 = slot 2.
        const ULONGLONG slot = static_cast<ULONGLONG>((offset + stream.frameDuration / 2) / stream.frameDuration);
        // A slot is written once; empty chunks stand for the slots skipped.
        if (slot < stream.chunks)
            return;
        // Empty chunks fill the slots from the current count up to this one; an untimed frame, or
        // a zero frame duration, just appends.
        padVideoTo(number, slot);
    }
    if (!writeChunk(number, data, length))
        return;
    // m_videoEnd is the end of the last frame: chunk count times frame duration.
    m_videoEnd = std::max(m_videoEnd, static_cast<REFERENCE_TIME>(stream.chunks) * stream.frameDuration);
    if (timed)
        refreshIfDue(start - m_origin);
}

void AviFileWriter::padVideoTo(size_t number, ULONGLONG slot)
{
    while (m_streams[number].chunks < slot)
        if (!writeChunk(number, nullptr, 0))
            return;
}

void AviFileWriter::writeAudio(size_t number, const BYTE* data, DWORD length, bool timed, REFERENCE_TIME start)
{
    const AviStream& stream = m_streams[number];
    // With no video stream, the first audio sample sets the origin, at its own time or at 0 when
    // untimed.
    if (!m_started && m_videoStream < 0) {
        m_started = true;
        m_origin = timed ? start : 0;
    }
    if (!m_started) {
        if (timed)
            holdAudio(data, length, start);
        return;
    }
    // An untimed sample continues what was written: 88200 bytes at 176400 bytes/s place it 0.5 s
    // after the origin.
    if (!timed)
        start = m_origin + static_cast<REFERENCE_TIME>(stream.bytes * kSecond / stream.wave.nAvgBytesPerSec);
    placeAudio(number, data, length, start);
    refreshIfDue(start - m_origin);
}

void AviFileWriter::holdAudio(const BYTE* data, DWORD length, REFERENCE_TIME start)
{
    const WAVEFORMATEX* wave = nullptr;
    for (const AviStream& stream : m_streams)
        if (!stream.video)
            wave = &stream.wave;
    if (wave == nullptr)
        return;
    if (m_heldAudio.empty())
        m_heldAudioStart = start;
    m_heldAudio.insert(m_heldAudio.end(), data, data + length);
    // The cap is ten seconds at the byte rate of the last audio stream; bytes over it are dropped
    // from the front in whole blocks, and the start moves on by their duration. At 176400 bytes/s
    // the cap is 1764000 bytes.
    const size_t most = static_cast<size_t>(wave->nAvgBytesPerSec * (kLongestHeldAudio / kSecond));
    if (m_heldAudio.size() > most) {
        size_t drop = m_heldAudio.size() - most;
        drop = (drop + wave->nBlockAlign - 1) / wave->nBlockAlign * wave->nBlockAlign;
        drop = std::min(drop, m_heldAudio.size());
        m_heldAudio.erase(m_heldAudio.begin(), m_heldAudio.begin() + static_cast<std::ptrdiff_t>(drop));
        m_heldAudioStart += static_cast<REFERENCE_TIME>(drop * kSecond / wave->nAvgBytesPerSec);
    }
}

void AviFileWriter::placeAudio(size_t number, const BYTE* data, DWORD length, REFERENCE_TIME start)
{
    const AviStream& stream = m_streams[number];
    const LONGLONG block = stream.wave.nBlockAlign;
    const LONGLONG rate = stream.wave.nAvgBytesPerSec;
    // The sample's place in bytes, rounded down to whole blocks: 0.5 s at 176400 bytes/s with
    // 4-byte blocks is byte 88200.
    const LONGLONG at = (start - m_origin) * rate / kSecond / block * block;
    const LONGLONG written = static_cast<LONGLONG>(stream.bytes);
    // Rounding of the times is no gap: 10 ms either way are let through.
    const LONGLONG tolerance = rate / 100 / block * block;
    // Ahead of what was written by more than the tolerance: the gap is filled with silence in
    // chunks of at most 100 ms; an empty silence buffer or a failed chunk stops placement.
    if (at > written + tolerance) {
        for (LONGLONG gap = at - written; gap > 0;) {
            const DWORD part = static_cast<DWORD>(std::min<LONGLONG>(gap, static_cast<LONGLONG>(m_silence.size())));
            if (part == 0 || !writeChunk(number, m_silence.data(), part))
                return;
            gap -= part;
        }
    } else if (at < written - tolerance) {
        const LONGLONG overlap = written - at;
        if (overlap >= length)
            return;
        data += overlap;
        length -= static_cast<DWORD>(overlap);
    }
    writeChunk(number, data, length);
}

void AviFileWriter::finish()
{
    CAutoLock lock(&m_fileLock);
    if (!m_file)
        return;
    m_heldAudio.clear();
    // Padding runs only for an intact recording with a video stream that received a timed first
    // frame.
    if (SUCCEEDED(m_failure) && m_videoStream >= 0 && m_started) {
        // The video lasts as long as the recording: empty chunks up to the
        // end of the last sample of either stream.
        const AviStream& video = m_streams[static_cast<size_t>(m_videoStream)];
        REFERENCE_TIME end = m_videoEnd;
        for (const AviStream& stream : m_streams)
            if (!stream.video && stream.wave.nAvgBytesPerSec > 0)
                end = std::max(end, static_cast<REFERENCE_TIME>(stream.bytes * kSecond / stream.wave.nAvgBytesPerSec));
        if (video.frameDuration > 0)
            padVideoTo(static_cast<size_t>(m_videoStream),
                       static_cast<ULONGLONG>((end + video.frameDuration / 2) / video.frameDuration));
    }
    // A failed write may have left part of a chunk: the file ends with the
    // last whole one.
    const ULONGLONG whole = m_position;
    if (FAILED(m_failure)) {
        m_file->seek(whole);
        m_file->truncate();
    }
    // Super index sizes before closing, so a failed close can be undone.
    std::vector<size_t> indexed;
    for (const AviStream& stream : m_streams)
        indexed.push_back(stream.superIndex.size());
    // closeRiff writes the last indexes and sizes; writeHeaders then puts the final counts and the
    // first RIFF's size into the headers.
    if (closeRiff()) {
        writeHeaders();
    } else {
        // No room for the indexes: readers find the last chunks by scanning.
        m_position = whole;
        m_file->seek(whole);
        m_file->truncate();
        for (size_t number = 0; number < m_streams.size(); ++number) {
            // Entries closeRiff added for indexes now cut off are removed, so the headers name
            // only indexes still in the file.
            m_streams[number].superIndex.resize(indexed[number]);
            m_pending[number].clear();
        }
        // Headers and sizes are then written for the file as truncated.
        patchSizes();
    }
    m_file->close();
    m_file.reset();
}
