#include "client/recording/AviFileWriter.h"

#include "device/baseclasses/CAutoLock.h"

#include <amvideo.h>
#include <uuids.h>
#include <vfwmsgs.h>

#include <cstring>
#include <new>

namespace
{

constexpr DWORD kKeyFrame = 0x10;
// An AVI 1.0 file ends at 4 GB; stop writing well before.
constexpr ULONGLONG kLargestFile = 0xF0000000ULL;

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
    const HRESULT hr = writer->NonDelegatingQueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(filter));
    if (FAILED(hr))
        delete writer;
    return hr;
}

AviFileWriter::AviFileWriter() : CBaseFilter(NAME("AVI File Writer"), nullptr, &m_stateLock, kClassId)
{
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
    const size_t length = wcsnlen(pszFileName, 32768);
    if (length == 0 || length >= 32768)
        return E_INVALIDARG;
    CAutoLock lock(&m_stateLock);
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
    const size_t bytes = (m_fileName.size() + 1) * sizeof(wchar_t);
    auto* copy = static_cast<LPOLESTR>(CoTaskMemAlloc(bytes));
    if (copy == nullptr)
        return E_OUTOFMEMORY;
    std::memcpy(copy, m_fileName.c_str(), bytes);
    *ppszFileName = copy;
    if (pmt)
        *pmt = {};
    return S_OK;
}

STDMETHODIMP AviFileWriter::Pause()
{
    CAutoLock lock(&m_stateLock);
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
    const HRESULT hr = CBaseFilter::Stop();
    finish();
    return hr;
}

HRESULT AviFileWriter::open()
{
    if (m_fileName.empty())
        return E_FAIL;
    CAutoLock lock(&m_fileLock);
    m_streams.clear();
    for (int i = 0; i < kInputs; ++i) {
        m_streamOf[i] = -1;
        if (!m_inputs[i]->IsConnected())
            continue;
        const CMediaType type = m_inputs[i]->CurrentMediaType();
        AviStream stream;
        stream.video = type.majortype == MEDIATYPE_Video;
        if (stream.video) {
            const auto* video = reinterpret_cast<const VIDEOINFOHEADER*>(type.pbFormat);
            stream.bitmap = video->bmiHeader;
            stream.bitmap.biSize = sizeof(BITMAPINFOHEADER);
            stream.frameDuration = video->AvgTimePerFrame;
        } else {
            std::memcpy(&stream.wave, type.pbFormat, sizeof(WAVEFORMATEX));
            stream.wave.cbSize = 0;
        }
        m_streamOf[i] = static_cast<int>(m_streams.size());
        m_streams.push_back(stream);
    }
    if (m_streams.empty())
        return VFW_E_NOT_CONNECTED;

    m_file.reset(CreateFileW(m_fileName.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!m_file)
        return HRESULT_FROM_WIN32(GetLastError());
    m_index.clear();
    // Room for an hour of video and audio chunks, so that writing a chunk
    // rarely has to grow the index.
    m_index.reserve(65536);
    m_written = 0;
    m_failed = false;
    const std::vector<BYTE> headers = aviHeaders(m_streams, 0);
    const DWORD list[3] = {code("LIST"), 0, code("movi")};
    if (!writeBytes(headers.data(), static_cast<DWORD>(headers.size())) || !writeBytes(list, sizeof(list))) {
        m_file.reset();
        DeleteFileW(m_fileName.c_str());
        return E_FAIL;
    }
    m_moviStart = static_cast<DWORD>(headers.size() + 8);
    return S_OK;
}

bool AviFileWriter::writeBytes(const void* data, DWORD length)
{
    DWORD done = 0;
    if (!WriteFile(m_file.get(), data, length, &done, nullptr) || done != length) {
        m_failed = true;
        return false;
    }
    m_written += length;
    return true;
}

HRESULT AviFileWriter::write(AviWriterInputPin& pin, IMediaSample* sample)
{
    int input = -1;
    for (int i = 0; i < kInputs; ++i)
        if (m_inputs[i].get() == &pin)
            input = i;
    CAutoLock lock(&m_fileLock);
    if (!m_file || input < 0 || m_streamOf[input] < 0)
        return VFW_E_WRONG_STATE;
    if (m_failed)
        return E_FAIL;
    BYTE* data = nullptr;
    const long length = sample->GetActualDataLength();
    if (FAILED(sample->GetPointer(&data)) || data == nullptr || length < 0)
        return E_POINTER;
    if (m_written + static_cast<ULONGLONG>(length) + 4096 > kLargestFile)
        return S_FALSE;

    const size_t number = static_cast<size_t>(m_streamOf[input]);
    AviStream& stream = m_streams[number];
    const DWORD id = aviChunkId(number, stream.video);
    const DWORD header[2] = {id, static_cast<DWORD>(length)};
    const DWORD offset = static_cast<DWORD>(m_written) - m_moviStart;
    static const BYTE pad = 0;
    if (!writeBytes(header, sizeof(header)) || !writeBytes(data, static_cast<DWORD>(length)) ||
        ((length & 1) && !writeBytes(&pad, 1)))
        return E_FAIL;
    m_index.push_back({id, kKeyFrame, offset, static_cast<DWORD>(length)});
    ++stream.chunks;
    stream.bytes += static_cast<ULONGLONG>(length);
    if (static_cast<DWORD>(length) > stream.largestChunk)
        stream.largestChunk = static_cast<DWORD>(length);
    return S_OK;
}

void AviFileWriter::finish()
{
    CAutoLock lock(&m_fileLock);
    if (!m_file)
        return;
    const DWORD moviEnd = static_cast<DWORD>(m_written);
    const DWORD index[2] = {code("idx1"), static_cast<DWORD>(m_index.size() * sizeof(IndexEntry))};
    writeBytes(index, sizeof(index));
    if (!m_index.empty())
        writeBytes(m_index.data(), static_cast<DWORD>(m_index.size() * sizeof(IndexEntry)));

    // The counts are known now: the headers again, in place.
    const std::vector<BYTE> headers = aviHeaders(m_streams, static_cast<DWORD>(m_written - 8));
    const DWORD moviSize = moviEnd - (m_moviStart - 4) - 4;
    LARGE_INTEGER start = {};
    DWORD done = 0;
    if (SetFilePointerEx(m_file.get(), start, nullptr, FILE_BEGIN))
        WriteFile(m_file.get(), headers.data(), static_cast<DWORD>(headers.size()), &done, nullptr);
    LARGE_INTEGER sizeField = {};
    sizeField.QuadPart = m_moviStart - 4;
    if (SetFilePointerEx(m_file.get(), sizeField, nullptr, FILE_BEGIN))
        WriteFile(m_file.get(), &moviSize, sizeof(moviSize), &done, nullptr);
    m_file.reset();
}
