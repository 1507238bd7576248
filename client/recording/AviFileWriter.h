#pragma once

#include "client/recording/AviLayout.h"
#include "client/recording/AviWriterInputPin.h"
#include "client/recording/RecordingFile.h"
#include "device/baseclasses/CBaseFilter.h"

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// Writes the streams of its connected inputs (in pin order) into one AVI
// file with OpenDML extensions, so it may grow without limit: the file is
// created when the filter leaves the stopped state and completed (indexes
// and counts) when it stops again. Two inputs, each taking video or PCM audio.
//
// Samples are placed by their times: a video frame goes to the slot its start
// time gives (an empty chunk stands for a slot without a frame, a second
// frame for a slot is dropped), audio starts at the first video frame, cut or
// preceded by silence. A failed write ends the recording: the file is
// finished as far as it was written and the graph hears EC_ERRORABORT.
// Not registered: the client creates it where it records.
class AviFileWriter : public CBaseFilter, public IFileSinkFilter
{
  public:
    static constexpr CLSID kClassId = {0x9f31c2a7, 0x4e85, 0x4b0d, {0xa6, 0x3c, 0x15, 0x7b, 0xd2, 0x48, 0x90, 0xe1}};
    static constexpr int kInputs = 2;
    static constexpr ULONGLONG kRiffLimit = 1ULL << 30;
    // Headers and sizes are brought up to date this often (stream time), so a
    // file whose writer died plays up to then.
    static constexpr REFERENCE_TIME kRefreshInterval = 50000000;

    using FileFactory = std::function<std::unique_ptr<RecordingFile>()>;

    static HRESULT Create(IBaseFilter** filter);

    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    // IFileSinkFilter
    STDMETHODIMP SetFileName(LPCOLESTR pszFileName, const AM_MEDIA_TYPE* pmt) override;
    STDMETHODIMP GetCurFile(LPOLESTR* ppszFileName, AM_MEDIA_TYPE* pmt) override;

    // IMediaFilter
    STDMETHODIMP Stop() override;
    STDMETHODIMP Pause() override;

    int GetPinCount() override { return kInputs; }
    CBasePin* GetPin(int n) override;

    // A sample of the pin's stream.
    HRESULT write(AviWriterInputPin& pin, IMediaSample* sample);

    // S_OK while everything of the current (or last) recording was written,
    // else the error of the write that failed.
    HRESULT failure() const { return m_failure.load(); }

    // Seams, taking effect with the next recording: where the bytes go (the
    // system's files by default) and the largest size of one RIFF.
    void setFileFactory(FileFactory factory);
    void setRiffLimit(ULONGLONG bytes);

  private:
    AviFileWriter();
    HRESULT open();
    void finish();

    void writeVideo(size_t number, const BYTE* data, DWORD length, bool timed, REFERENCE_TIME start);
    void writeAudio(size_t number, const BYTE* data, DWORD length, bool timed, REFERENCE_TIME start);
    void holdAudio(const BYTE* data, DWORD length, REFERENCE_TIME start);
    void placeAudio(size_t number, const BYTE* data, DWORD length, REFERENCE_TIME start);
    void padVideoTo(size_t number, ULONGLONG slot);
    bool writeChunk(size_t number, const void* data, DWORD length);
    bool writeBytes(const void* data, DWORD length);
    bool startRiff();
    bool closeRiff();
    bool writeHeaders();
    bool patchSizes();
    bool patchDword(ULONGLONG position, DWORD value);
    void refreshIfDue(REFERENCE_TIME time);
    void fail(HRESULT hr);
    ULONGLONG indexReserve() const;

    struct LegacyIndexEntry {
        DWORD id;
        DWORD flags;
        DWORD offset;
        DWORD length;
    };

    CCritSec m_stateLock;
    CCritSec m_fileLock;
    std::unique_ptr<AviWriterInputPin> m_inputs[kInputs];
    std::wstring m_fileName;
    FileFactory m_factory;
    ULONGLONG m_riffLimit = kRiffLimit;

    std::unique_ptr<RecordingFile> m_file;
    std::vector<AviStream> m_streams;
    // Stream number of each input while writing, -1 when not connected.
    int m_streamOf[kInputs] = {-1, -1};
    int m_videoStream = -1;

    // Where the file stands: its end, the current RIFF and its "movi" list.
    ULONGLONG m_position = 0;
    ULONGLONG m_riffStart = 0;
    ULONGLONG m_moviStart = 0;
    unsigned m_riffs = 0;
    DWORD m_firstRiffSize = 0;
    // The current RIFF's chunks, per stream, and the first RIFF's "idx1".
    std::vector<std::vector<AviChunkEntry>> m_pending;
    std::vector<LegacyIndexEntry> m_legacyIndex;

    // The timeline: stream time of the first video frame, audio held until it.
    bool m_started = false;
    REFERENCE_TIME m_origin = 0;
    REFERENCE_TIME m_videoEnd = 0; // after the origin
    std::vector<BYTE> m_heldAudio;
    REFERENCE_TIME m_heldAudioStart = 0;
    std::vector<BYTE> m_silence;
    REFERENCE_TIME m_lastRefresh = 0;

    std::atomic<HRESULT> m_failure{S_OK};
    bool m_failureToTell = false;
};
