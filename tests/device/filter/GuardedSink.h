#pragma once

#include <dshow.h>

#include <atomic>
#include <mutex>
#include <vector>

// A renderer whose input pin hands the upstream pin its own allocator: every
// buffer ends right at an inaccessible page, so a write past a sample's
// GetSize() ends the test process instead of passing unseen. It records the
// allocator properties it was given and the samples it received.
//
// The objects' lifetimes belong to the test: reference counts are not kept,
// so a graph holding the sink must be released before the sink.
class GuardedSink : public IBaseFilter
{
  public:
    GuardedSink();
    ~GuardedSink();
    GuardedSink(const GuardedSink&) = delete;
    GuardedSink& operator=(const GuardedSink&) = delete;

    IPin* pin();

    // What arrived.
    size_t received() const { return m_received; }
    long bufferSize() const { return m_bufferSize; }
    // Samples whose data length exceeded their size (never expected).
    size_t overlong() const { return m_overlong; }
    bool waitFor(size_t count, DWORD timeoutMs = 30000) const;

    // IUnknown
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    // IPersist
    STDMETHODIMP GetClassID(CLSID* clsid) override;
    // IMediaFilter
    STDMETHODIMP Stop() override;
    STDMETHODIMP Pause() override;
    STDMETHODIMP Run(REFERENCE_TIME) override;
    STDMETHODIMP GetState(DWORD, FILTER_STATE* state) override;
    STDMETHODIMP SetSyncSource(IReferenceClock*) override { return S_OK; }
    STDMETHODIMP GetSyncSource(IReferenceClock** clock) override;
    // IBaseFilter
    STDMETHODIMP EnumPins(IEnumPins** pins) override;
    STDMETHODIMP FindPin(LPCWSTR, IPin** pin) override;
    STDMETHODIMP QueryFilterInfo(FILTER_INFO* info) override;
    STDMETHODIMP JoinFilterGraph(IFilterGraph* graph, LPCWSTR) override;
    STDMETHODIMP QueryVendorInfo(LPWSTR*) override { return E_NOTIMPL; }

  private:
    class InputPin;
    class Allocator;
    class Sample;
    class PinEnumerator;
    friend class InputPin;

    InputPin* m_pin;
    Allocator* m_allocator;
    IFilterGraph* m_graph = nullptr;
    FILTER_STATE m_state = State_Stopped;
    std::atomic<size_t> m_received{0};
    std::atomic<size_t> m_overlong{0};
    std::atomic<long> m_bufferSize{0};
};
