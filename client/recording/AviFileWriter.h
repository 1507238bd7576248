#pragma once

#include "client/recording/AviLayout.h"
#include "client/recording/AviWriterInputPin.h"
#include "common/UniqueHandle.h"
#include "device/baseclasses/CBaseFilter.h"

#include <memory>
#include <string>
#include <vector>

// Writes the streams of its connected inputs (in pin order) into one AVI
// file: the file is created when the filter leaves the stopped state and
// completed (index and counts) when it stops again. Two inputs, each taking
// video or PCM audio. Not registered: the client creates it where it records.
class AviFileWriter : public CBaseFilter, public IFileSinkFilter
{
  public:
    static constexpr CLSID kClassId = {0x9f31c2a7, 0x4e85, 0x4b0d, {0xa6, 0x3c, 0x15, 0x7b, 0xd2, 0x48, 0x90, 0xe1}};
    static constexpr int kInputs = 2;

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

    // A sample of the pin's stream, written as one chunk.
    HRESULT write(AviWriterInputPin& pin, IMediaSample* sample);

  private:
    AviFileWriter();
    HRESULT open();
    void finish();
    bool writeBytes(const void* data, DWORD length);

    struct IndexEntry {
        DWORD id;
        DWORD flags;
        DWORD offset;
        DWORD length;
    };

    CCritSec m_stateLock;
    CCritSec m_fileLock;
    std::unique_ptr<AviWriterInputPin> m_inputs[kInputs];
    std::wstring m_fileName;
    UniqueHandle m_file;
    std::vector<AviStream> m_streams;
    // Stream number of each input while writing, -1 when not connected.
    int m_streamOf[kInputs] = {-1, -1};
    std::vector<IndexEntry> m_index;
    DWORD m_moviStart = 0; // position of the "movi" list's type
    ULONGLONG m_written = 0;
    bool m_failed = false;
};
