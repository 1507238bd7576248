/*
 * A self-contained IMediaSample for driving a pin directly: its buffer is an owned byte vector,
 * and every public field can be preset by the test before a call or read back after it. The
 * setters record times, media times, sync point and data length, and the getters return them. The
 * getters report the not-set errors while the matching flag is false. Reference counts are not
 * kept, so the sample must outlive every pin that holds it.
 */
#pragma once

#include <dshow.h>

#include <vector>

// A media sample over a buffer of the test's, recording what the pin sets.
class FakeSample : public IMediaSample
{
  public:
    // The buffer is size bytes, each set to fill; actualLength stays 0 until set.
    explicit FakeSample(size_t size, BYTE fill = 0) : buffer(size, fill) {}

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override
    {
        if (riid == IID_IUnknown || riid == IID_IMediaSample) {
            *ppv = static_cast<IMediaSample*>(this);
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }

    STDMETHODIMP GetPointer(BYTE** ppBuffer) override
    {
        *ppBuffer = buffer.data();
        return S_OK;
    }
    STDMETHODIMP_(long) GetSize() override { return static_cast<long>(buffer.size()); }
    STDMETHODIMP GetTime(REFERENCE_TIME* start, REFERENCE_TIME* stop) override
    {
        // Untimed until SetTime gets both pointers or the test sets timed itself.
        if (!timed)
            return VFW_E_SAMPLE_TIME_NOT_SET;
        *start = this->start;
        *stop = this->stop;
        return S_OK;
    }
    STDMETHODIMP SetTime(REFERENCE_TIME* start, REFERENCE_TIME* stop) override
    {
        // A null start or stop clears the time instead of failing, e.g. SetTime(&t, nullptr)
        // leaves the sample untimed.
        timed = start && stop;
        if (timed) {
            this->start = *start;
            this->stop = *stop;
        }
        return S_OK;
    }
    STDMETHODIMP IsSyncPoint() override { return syncPoint ? S_OK : S_FALSE; }
    STDMETHODIMP SetSyncPoint(BOOL value) override
    {
        syncPoint = value;
        return S_OK;
    }
    STDMETHODIMP IsPreroll() override { return S_FALSE; }
    STDMETHODIMP SetPreroll(BOOL) override { return S_OK; }
    // Not clamped to the buffer: a test can report a length larger than GetSize.
    STDMETHODIMP_(long) GetActualDataLength() override { return actualLength; }
    STDMETHODIMP SetActualDataLength(long length) override
    {
        actualLength = length;
        return S_OK;
    }
    STDMETHODIMP GetMediaType(AM_MEDIA_TYPE** type) override
    {
        *type = nullptr;
        // The type pointer is always null and only the result varies; the default S_FALSE means no
        // type is attached.
        return mediaTypeResult;
    }
    STDMETHODIMP SetMediaType(AM_MEDIA_TYPE*) override { return S_OK; }
    STDMETHODIMP IsDiscontinuity() override { return S_FALSE; }
    STDMETHODIMP SetDiscontinuity(BOOL) override { return S_OK; }
    STDMETHODIMP GetMediaTime(LONGLONG* start, LONGLONG* stop) override
    {
        if (!mediaTimed)
            return VFW_E_MEDIA_TIME_NOT_SET;
        *start = mediaStart;
        *stop = mediaStop;
        return S_OK;
    }
    STDMETHODIMP SetMediaTime(LONGLONG* start, LONGLONG* stop) override
    {
        // As with SetTime, a null pointer clears the media time.
        mediaTimed = start && stop;
        if (mediaTimed) {
            mediaStart = *start;
            mediaStop = *stop;
        }
        return S_OK;
    }

    std::vector<BYTE> buffer;
    HRESULT mediaTypeResult = S_FALSE; // no type attached
    bool timed = false;
    REFERENCE_TIME start = 0, stop = 0;
    bool mediaTimed = false;
    LONGLONG mediaStart = 0, mediaStop = 0;
    BOOL syncPoint = FALSE;
    long actualLength = 0;
};
