/*
 * Implements the guarded sink, a one-pin renderer whose input pin insists on its own allocator.
 * That allocator hands out a single sample placed so that its last byte sits right before a
 * PAGE_NOACCESS page. An upstream pin connects through ReceiveConnection, asks GetAllocator, sets
 * sizes through SetProperties (which records the sink's buffer size) and commits. It then loops on
 * GetBuffer, fill, Receive and Release, and the sample's last Release returns it to the allocator
 * and wakes the next GetBuffer. Receive only updates atomic counters, which the test thread reads
 * or polls with waitFor. Only samples and pin enumerators count references; the other objects live
 * until the sink is destroyed.
 */
#include "tests/device/filter/GuardedSink.h"

#include <vfwmsgs.h>

#include <condition_variable>
#include <cstring>

namespace
{

// Stores the pointer without adding a reference; the counted objects add their own before calling
// this.
template <class Interface> HRESULT Hand(Interface* object, void** ppv)
{
    *ppv = object;
    return S_OK;
}

} // namespace

// One buffer that ends at an inaccessible page.
class GuardedSink::Sample final : public IMediaSample
{
  public:
    Sample(Allocator* owner, long size);
    // Frees the whole reservation, guard page included.
    ~Sample() { VirtualFree(m_base, 0, MEM_RELEASE); }

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override
    {
        if (riid == IID_IUnknown || riid == IID_IMediaSample) {
            AddRef();
            return Hand(static_cast<IMediaSample*>(this), ppv);
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    // The count starts at 0, and GetBuffer adds the first reference when handing the sample out.
    STDMETHODIMP_(ULONG) AddRef() override { return static_cast<ULONG>(++m_references); }
    STDMETHODIMP_(ULONG) Release() override;

    STDMETHODIMP GetPointer(BYTE** buffer) override
    {
        *buffer = m_buffer;
        return S_OK;
    }
    STDMETHODIMP_(long) GetSize() override { return m_size; }
    STDMETHODIMP GetTime(REFERENCE_TIME*, REFERENCE_TIME*) override { return VFW_E_SAMPLE_TIME_NOT_SET; }
    STDMETHODIMP SetTime(REFERENCE_TIME*, REFERENCE_TIME*) override { return S_OK; }
    STDMETHODIMP IsSyncPoint() override { return S_OK; }
    STDMETHODIMP SetSyncPoint(BOOL) override { return S_OK; }
    STDMETHODIMP IsPreroll() override { return S_FALSE; }
    STDMETHODIMP SetPreroll(BOOL) override { return S_OK; }
    STDMETHODIMP_(long) GetActualDataLength() override { return m_length; }
    STDMETHODIMP SetActualDataLength(long length) override
    {
        // A length outside 0 to the buffer size is refused here rather than recorded.
        if (length < 0 || length > m_size)
            return VFW_E_BUFFER_OVERFLOW;
        m_length = length;
        return S_OK;
    }
    STDMETHODIMP GetMediaType(AM_MEDIA_TYPE** type) override
    {
        *type = nullptr;
        return S_FALSE;
    }
    STDMETHODIMP SetMediaType(AM_MEDIA_TYPE*) override { return S_OK; }
    STDMETHODIMP IsDiscontinuity() override { return S_FALSE; }
    STDMETHODIMP SetDiscontinuity(BOOL) override { return S_OK; }
    STDMETHODIMP GetMediaTime(LONGLONG*, LONGLONG*) override { return VFW_E_MEDIA_TIME_NOT_SET; }
    STDMETHODIMP SetMediaTime(LONGLONG*, LONGLONG*) override { return S_OK; }

  private:
    // Not owned: the allocator owns the sample and deletes it.
    Allocator* m_owner;
    // m_base is the start of the allocation; m_buffer points size bytes before the guard page.
    BYTE* m_base = nullptr;
    BYTE* m_buffer = nullptr;
    long m_size;
    long m_length = 0;
    std::atomic<long> m_references{0};
};

// Hands out one guarded sample at a time, as large as the upstream pin asked.
class GuardedSink::Allocator final : public IMemAllocator
{
  public:
    explicit Allocator(GuardedSink* sink) : m_sink(sink) {}
    ~Allocator() { delete m_sample; }

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override
    {
        if (riid == IID_IUnknown || riid == IID_IMemAllocator)
            return Hand(static_cast<IMemAllocator*>(this), ppv);
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }

    STDMETHODIMP SetProperties(ALLOCATOR_PROPERTIES* request, ALLOCATOR_PROPERTIES* actual) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Properties are fixed once committed.
        if (m_committed)
            return VFW_E_ALREADY_COMMITTED;
        m_properties = *request;
        // Only one buffer is ever made, whatever count was asked, and an alignment of 0 or less is
        // reported as 1.
        m_properties.cBuffers = 1;
        if (m_properties.cbAlign <= 0)
            m_properties.cbAlign = 1;
        *actual = m_properties;
        // The size the upstream pin asked for is what the test reads back through bufferSize.
        m_sink->m_bufferSize = m_properties.cbBuffer;
        return S_OK;
    }
    STDMETHODIMP GetProperties(ALLOCATOR_PROPERTIES* properties) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        *properties = m_properties;
        return S_OK;
    }
    STDMETHODIMP Commit() override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_committed)
            return S_OK;
        // Commit without a positive size set fails, so a sample is never zero bytes.
        if (m_properties.cbBuffer <= 0)
            return VFW_E_SIZENOTSET;
        // A sample of the same size is reused; a new size replaces it with newly guarded pages.
        if (m_sample == nullptr || m_sample->GetSize() != m_properties.cbBuffer) {
            delete m_sample;
            m_sample = new Sample(this, m_properties.cbBuffer);
        }
        m_committed = true;
        // Marking the one sample free lets the first GetBuffer through.
        m_free = true;
        return S_OK;
    }
    STDMETHODIMP Decommit() override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Waiters in GetBuffer wake and fail, and the sample stays allocated until the next Commit
        // or the destructor.
        m_committed = false;
        m_changed.notify_all();
        return S_OK;
    }
    STDMETHODIMP GetBuffer(IMediaSample** sample, REFERENCE_TIME*, REFERENCE_TIME*, DWORD) override
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        // Blocks while the sample is out, so at most one is held upstream at a time; a Decommit
        // ends the wait with VFW_E_NOT_COMMITTED. Time stamps and flags are ignored.
        m_changed.wait(lock, [&] { return !m_committed || m_free; });
        if (!m_committed)
            return VFW_E_NOT_COMMITTED;
        m_free = false;
        // This reference takes the count from 0 to 1, and the caller's Release brings it back to
        // 0, freeing the slot.
        m_sample->AddRef();
        *sample = m_sample;
        return S_OK;
    }
    // The sample calls this when its count reaches 0; the argument is unused because there is only
    // one sample.
    STDMETHODIMP ReleaseBuffer(IMediaSample*) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_free = true;
        m_changed.notify_all();
        return S_OK;
    }

  private:
    GuardedSink* m_sink;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    ALLOCATOR_PROPERTIES m_properties = {};
    Sample* m_sample = nullptr;
    bool m_committed = false;
    bool m_free = false;
};

GuardedSink::Sample::Sample(Allocator* owner, long size) : m_owner(owner), m_size(size)
{
    SYSTEM_INFO system;
    GetSystemInfo(&system);
    const SIZE_T page = system.dwPageSize;
    // Rounds the size up to whole pages. With 4096-byte pages, 6000 bytes takes 2 pages and 3 are
    // reserved, the third made PAGE_NOACCESS at offset 8192. The buffer starts at 8192 - 6000 =
    // 2192, so its last byte is 8191 and a write at 8192 faults.
    const SIZE_T pages = (static_cast<SIZE_T>(size) + page - 1) / page;
    // One page more than the data needs is committed to serve as the guard.
    m_base = static_cast<BYTE*>(VirtualAlloc(nullptr, (pages + 1) * page, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
    DWORD previous = 0;
    VirtualProtect(m_base + pages * page, page, PAGE_NOACCESS, &previous);
    m_buffer = m_base + pages * page - static_cast<SIZE_T>(size);
}

STDMETHODIMP_(ULONG) GuardedSink::Sample::Release()
{
    // Reaching 0 returns the buffer to the allocator instead of deleting the object, which the
    // allocator owns.
    const long left = --m_references;
    if (left == 0)
        m_owner->ReleaseBuffer(this);
    return static_cast<ULONG>(left);
}

// The sink's only pin: it accepts video connections and makes the upstream pin use the guarded
// allocator.
class GuardedSink::InputPin final : public IPin, public IMemInputPin
{
  public:
    explicit InputPin(GuardedSink* sink) : m_sink(sink) {}

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override
    {
        if (riid == IID_IUnknown || riid == IID_IPin)
            return Hand(static_cast<IPin*>(this), ppv);
        if (riid == IID_IMemInputPin)
            return Hand(static_cast<IMemInputPin*>(this), ppv);
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }

    // IPin: takes any video type offered.
    STDMETHODIMP Connect(IPin*, const AM_MEDIA_TYPE*) override { return E_UNEXPECTED; }
    // Refuses null arguments, a second connection and any non-video major type; the connector is
    // kept without a reference.
    STDMETHODIMP ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* type) override
    {
        if (connector == nullptr || type == nullptr)
            return E_POINTER;
        if (m_connected)
            return VFW_E_ALREADY_CONNECTED;
        if (type->majortype != MEDIATYPE_Video)
            return VFW_E_TYPE_NOT_ACCEPTED;
        m_connected = connector;
        return S_OK;
    }
    STDMETHODIMP Disconnect() override
    {
        // S_FALSE when nothing is connected.
        if (!m_connected)
            return S_FALSE;
        m_connected = nullptr;
        return S_OK;
    }
    STDMETHODIMP ConnectedTo(IPin** pin) override
    {
        *pin = m_connected;
        if (!m_connected)
            return VFW_E_NOT_CONNECTED;
        // The caller gets its own reference, as it will release the pin.
        m_connected->AddRef();
        return S_OK;
    }
    STDMETHODIMP ConnectionMediaType(AM_MEDIA_TYPE*) override { return E_NOTIMPL; }
    STDMETHODIMP QueryPinInfo(PIN_INFO* info) override
    {
        // The filter pointer is given without AddRef, matching the sink's uncounted Release.
        info->pFilter = m_sink;
        info->dir = PINDIR_INPUT;
        lstrcpynW(info->achName, L"In", MAX_PIN_NAME);
        return S_OK;
    }
    STDMETHODIMP QueryDirection(PIN_DIRECTION* direction) override
    {
        *direction = PINDIR_INPUT;
        return S_OK;
    }
    STDMETHODIMP QueryId(LPWSTR*) override { return E_NOTIMPL; }
    STDMETHODIMP QueryAccept(const AM_MEDIA_TYPE* type) override
    {
        return type && type->majortype == MEDIATYPE_Video ? S_OK : S_FALSE;
    }
    STDMETHODIMP EnumMediaTypes(IEnumMediaTypes**) override { return E_NOTIMPL; }
    STDMETHODIMP QueryInternalConnections(IPin**, ULONG*) override { return E_NOTIMPL; }
    STDMETHODIMP EndOfStream() override { return S_OK; }
    STDMETHODIMP BeginFlush() override { return S_OK; }
    STDMETHODIMP EndFlush() override { return S_OK; }
    STDMETHODIMP NewSegment(REFERENCE_TIME, REFERENCE_TIME, double) override { return S_OK; }

    // IMemInputPin: only its own allocator.
    STDMETHODIMP GetAllocator(IMemAllocator** allocator) override
    {
        *allocator = m_sink->m_allocator;
        return S_OK;
    }
    STDMETHODIMP NotifyAllocator(IMemAllocator* allocator, BOOL) override
    {
        // Any other allocator is refused with E_FAIL, so samples can only come through the guarded
        // buffers.
        return allocator == m_sink->m_allocator ? S_OK : E_FAIL;
    }
    STDMETHODIMP GetAllocatorRequirements(ALLOCATOR_PROPERTIES*) override { return E_NOTIMPL; }
    STDMETHODIMP Receive(IMediaSample* sample) override
    {
        // Counts samples whose claimed length exceeds their size; the sample is not kept, so no
        // reference is taken.
        if (sample->GetActualDataLength() > sample->GetSize())
            ++m_sink->m_overlong;
        ++m_sink->m_received;
        return S_OK;
    }
    STDMETHODIMP ReceiveMultiple(IMediaSample** samples, long count, long* processed) override
    {
        // Every sample is taken, so *processed ends equal to count.
        for (*processed = 0; *processed < count; ++*processed)
            Receive(samples[*processed]);
        return S_OK;
    }
    // Receive only counts and never waits.
    STDMETHODIMP ReceiveCanBlock() override { return S_FALSE; }

  private:
    GuardedSink* m_sink;
    IPin* m_connected = nullptr;
};

// Enumerates the single pin. It is counted and deletes itself on its last Release; the pin pointer
// is not owned.
class GuardedSink::PinEnumerator final : public IEnumPins
{
  public:
    explicit PinEnumerator(IPin* pin) : m_pin(pin) {}

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override
    {
        if (riid == IID_IUnknown || riid == IID_IEnumPins) {
            AddRef();
            return Hand(static_cast<IEnumPins*>(this), ppv);
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return static_cast<ULONG>(++m_references); }
    STDMETHODIMP_(ULONG) Release() override
    {
        const long left = --m_references;
        if (left == 0)
            delete this;
        return static_cast<ULONG>(left);
    }
    STDMETHODIMP Next(ULONG count, IPin** pins, ULONG* fetched) override
    {
        ULONG given = 0;
        // Only position 0 yields the pin. Next(1) gives the pin and S_OK, a second Next(1) gives
        // none and S_FALSE, and Next(2) from the start gives one pin and S_FALSE.
        if (count > 0 && m_position == 0) {
            pins[0] = m_pin;
            m_pin->AddRef();
            given = 1;
            m_position = 1;
        }
        if (fetched)
            *fetched = given;
        return given == count ? S_OK : S_FALSE;
    }
    STDMETHODIMP Skip(ULONG count) override
    {
        // The position only grows: Skip(1) from the start succeeds and leaves nothing for Next,
        // while Skip(2) returns S_FALSE.
        m_position += count;
        return m_position <= 1 ? S_OK : S_FALSE;
    }
    STDMETHODIMP Reset() override
    {
        m_position = 0;
        return S_OK;
    }
    STDMETHODIMP Clone(IEnumPins** clone) override
    {
        // The copy keeps the position and starts with the one reference handed to the caller.
        auto* copy = new PinEnumerator(m_pin);
        copy->m_position = m_position;
        copy->AddRef();
        *clone = copy;
        return S_OK;
    }

  private:
    IPin* m_pin;
    ULONG m_position = 0;
    std::atomic<long> m_references{0};
};

// Pin and allocator live exactly as long as the sink.
GuardedSink::GuardedSink() : m_pin(new InputPin(this)), m_allocator(new Allocator(this))
{
}

GuardedSink::~GuardedSink()
{
    delete m_pin;
    // Deleting the allocator deletes its sample, which frees the guarded pages.
    delete m_allocator;
}

IPin* GuardedSink::pin()
{
    return m_pin;
}

bool GuardedSink::waitFor(size_t count, DWORD timeoutMs) const
{
    // Polls every 5 ms until the received count reaches count or the deadline passes; it counts
    // samples since construction, not since the call.
    const ULONGLONG deadline = GetTickCount64() + timeoutMs;
    while (m_received < count) {
        if (GetTickCount64() > deadline)
            return false;
        Sleep(5);
    }
    return true;
}

STDMETHODIMP GuardedSink::QueryInterface(REFIID riid, void** ppv)
{
    // IBaseFilter derives from IMediaFilter, which derives from IPersist, so one pointer answers
    // all four.
    if (riid == IID_IUnknown || riid == IID_IPersist || riid == IID_IMediaFilter || riid == IID_IBaseFilter)
        return Hand(static_cast<IBaseFilter*>(this), ppv);
    *ppv = nullptr;
    return E_NOINTERFACE;
}

STDMETHODIMP GuardedSink::GetClassID(CLSID* clsid)
{
    *clsid = GUID_NULL;
    return S_OK;
}

STDMETHODIMP GuardedSink::Stop()
{
    // State changes only record the state: the sink has no thread of its own, and samples arrive
    // on the upstream pin's thread.
    m_state = State_Stopped;
    return S_OK;
}

STDMETHODIMP GuardedSink::Pause()
{
    m_state = State_Paused;
    return S_OK;
}

STDMETHODIMP GuardedSink::Run(REFERENCE_TIME)
{
    m_state = State_Running;
    return S_OK;
}

STDMETHODIMP GuardedSink::GetState(DWORD, FILTER_STATE* state)
{
    *state = m_state;
    return S_OK;
}

STDMETHODIMP GuardedSink::GetSyncSource(IReferenceClock** clock)
{
    *clock = nullptr;
    return S_OK;
}

STDMETHODIMP GuardedSink::EnumPins(IEnumPins** pins)
{
    // A new enumerator for each call, carrying the reference the caller will release.
    auto* enumerator = new PinEnumerator(m_pin);
    enumerator->AddRef();
    *pins = enumerator;
    return S_OK;
}

STDMETHODIMP GuardedSink::FindPin(LPCWSTR, IPin** pin)
{
    *pin = m_pin;
    return S_OK;
}

STDMETHODIMP GuardedSink::QueryFilterInfo(FILTER_INFO* info)
{
    lstrcpynW(info->achName, L"Guarded sink", MAX_FILTER_NAME);
    info->pGraph = m_graph;
    // The graph gets a reference, because the caller of QueryFilterInfo releases it.
    if (m_graph)
        m_graph->AddRef();
    return S_OK;
}

STDMETHODIMP GuardedSink::JoinFilterGraph(IFilterGraph* graph, LPCWSTR)
{
    // Kept without a reference; a null graph on removal clears it.
    m_graph = graph;
    return S_OK;
}
