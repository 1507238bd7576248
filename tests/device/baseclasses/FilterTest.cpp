/*
 * Exercises SolidColourSource as a bare filter: pin enumeration and lookup, reference counts
 * shared between pin and filter, identity, state changes, the reference clock, graph membership,
 * stream persistence and the output pin's choice of allocator. The Filter fixture builds one
 * source and holds it only through IBaseFilter and its output pin. FakeInputPin stands in for a
 * downstream pin, so DecideAllocator can be driven directly through table cases.
 */
#include "GraphSupport.h"

#include <gtest/gtest.h>

#include <uuids.h>
#include <vfwmsgs.h>

namespace
{

// The test filter without a graph, held through its IBaseFilter.
class Filter : public testing::Test
{
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(SUCCEEDED(m_com.result()));
        HRESULT hr = S_OK;
        // m_source is a plain pointer with no reference of its own. The object stays alive only
        // through m_filter and m_pin, which hold the references taken by the query here and by
        // FirstPin.
        m_source = static_cast<SolidColourSource*>(SolidColourSource::CreateInstance(nullptr, &hr));
        ASSERT_EQ(hr, S_OK);
        ASSERT_EQ(
            m_source->NonDelegatingQueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(m_filter.GetAddressOf())),
            S_OK);
        m_pin = FirstPin(m_filter.Get(), PINDIR_OUTPUT);
        ASSERT_NE(m_pin, nullptr);
    }

    // Members are destroyed in reverse order, so declaring this first means the interface pointers
    // are released while COM is still initialised.
    ComScope m_com;
    SolidColourSource* m_source = nullptr;
    ComPtr<IBaseFilter> m_filter;
    ComPtr<IPin> m_pin;
};

TEST_F(Filter, HasOneOutputPinFoundByName)
{
    ComPtr<IEnumPins> pins;
    ASSERT_EQ(m_filter->EnumPins(&pins), S_OK);
    IPin* got[2] = {};
    ULONG fetched = 0;
    // Asking for two and getting S_FALSE with one fetched proves there is exactly one pin.
    EXPECT_EQ(pins->Next(2, got, &fetched), S_FALSE);
    ASSERT_EQ(fetched, 1u);
    EXPECT_EQ(got[0], m_pin.Get());
    // Next hands out an added reference, and QueryPinInfo does the same for pFilter. Both are
    // released so the counts stay balanced.
    got[0]->Release();

    PIN_INFO info = {};
    ASSERT_EQ(m_pin->QueryPinInfo(&info), S_OK);
    EXPECT_STREQ(info.achName, L"Out");
    EXPECT_EQ(info.dir, PINDIR_OUTPUT);
    EXPECT_EQ(info.pFilter, m_filter.Get());
    info.pFilter->Release();

    LPWSTR id = nullptr;
    ASSERT_EQ(m_pin->QueryId(&id), S_OK);
    ComPtr<IPin> found;
    EXPECT_EQ(m_filter->FindPin(id, &found), S_OK);
    EXPECT_EQ(found.Get(), m_pin.Get());
    // The id string is allocated in task memory, and the caller must free it.
    CoTaskMemFree(id);
    EXPECT_EQ(m_filter->FindPin(L"In", &found), VFW_E_NOT_FOUND);
    EXPECT_EQ(found.Get(), nullptr);
}

TEST_F(Filter, PinReferencesAreTheFiltersAndPinInterfacesCanBeAdded)
{
    ComPtr<IAMLatency> latency;
    ASSERT_EQ(m_pin.As(&latency), S_OK);
    REFERENCE_TIME value = 0;
    EXPECT_EQ(latency->GetLatency(&value), S_OK);
    EXPECT_EQ(value, SolidColourPin::FrameDuration);

    ComPtr<IQualityControl> quality;
    EXPECT_EQ(m_pin.As(&quality), S_OK);
    ComPtr<IBaseFilter> notOnPin;
    // The pin answers its own interfaces, not the filter's, even though its references count on
    // the filter.
    EXPECT_EQ(m_pin.As(&notOnPin), E_NOINTERFACE);

    // With only pin references left, the filter stays alive; the last one destroys it.
    m_filter.Reset();
    quality.Reset();
    m_pin.Reset();
    EXPECT_EQ(SolidColourSource::s_live, 1);
    latency.Reset();
    EXPECT_EQ(SolidColourSource::s_live, 0);
    // ObjectsActive at 0 shows that the pin went with the filter and no base-class object is left.
    EXPECT_EQ(CUnknown::ObjectsActive(), 0);
}

TEST_F(Filter, IdentityStateAndGraphMembership)
{
    CLSID clsid = {};
    ASSERT_EQ(m_filter->GetClassID(&clsid), S_OK);
    EXPECT_EQ(clsid, CLSID_SolidColourSource);

    ComPtr<IUnknown> viaFilter, viaPersist;
    ComPtr<IPersistStream> persist;
    ASSERT_EQ(m_filter.As(&persist), S_OK);
    m_filter.As(&viaFilter);
    persist.As(&viaPersist);
    EXPECT_EQ(viaFilter.Get(), viaPersist.Get());

    FILTER_STATE state;
    ASSERT_EQ(m_filter->GetState(0, &state), S_OK);
    EXPECT_EQ(state, State_Stopped);
    // An unconnected filter changes state without streaming.
    EXPECT_EQ(m_filter->Pause(), S_OK);
    m_filter->GetState(0, &state);
    EXPECT_EQ(state, State_Paused);
    EXPECT_FALSE(m_source->Pin()->ThreadExists());
    EXPECT_EQ(m_filter->Stop(), S_OK);

    CRefTime streamTime;
    // Without a sync source there is no stream time.
    EXPECT_EQ(m_source->StreamTime(streamTime), VFW_E_NO_CLOCK);

    // Stream time is clock time since the start time of Run.
    ComPtr<IReferenceClock> clock;
    ASSERT_EQ(CoCreateInstance(CLSID_SystemClock, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&clock)), S_OK);
    ASSERT_EQ(m_filter->SetSyncSource(clock.Get()), S_OK);
    ComPtr<IReferenceClock> got;
    ASSERT_EQ(m_filter->GetSyncSource(&got), S_OK);
    EXPECT_EQ(got.Get(), clock.Get());
    REFERENCE_TIME now = 0;
    ASSERT_EQ(clock->GetTime(&now), S_OK);
    const REFERENCE_TIME tenSeconds = 100000000;
    ASSERT_EQ(m_filter->Run(now + tenSeconds), S_OK);
    ASSERT_EQ(m_source->StreamTime(streamTime), S_OK);
    // With a start ten seconds ahead, stream time is negative and, since the clock has barely
    // moved, no further back than ten seconds. A start ten seconds in the past gives at least ten
    // seconds.
    EXPECT_LT(streamTime, 0);
    EXPECT_GT(streamTime, -tenSeconds - 1);
    ASSERT_EQ(m_filter->Run(now - tenSeconds), S_OK);
    ASSERT_EQ(m_source->StreamTime(streamTime), S_OK);
    EXPECT_GE(streamTime, tenSeconds);
    EXPECT_EQ(m_filter->Stop(), S_OK);
    EXPECT_EQ(m_filter->SetSyncSource(nullptr), S_OK);

    ComPtr<IFilterGraph> graph;
    ASSERT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&graph)), S_OK);
    ASSERT_EQ(graph->AddFilter(m_filter.Get(), L"Named source"), S_OK);
    FILTER_INFO info = {};
    ASSERT_EQ(m_filter->QueryFilterInfo(&info), S_OK);
    EXPECT_STREQ(info.achName, L"Named source");
    EXPECT_EQ(info.pGraph, graph.Get());
    // QueryFilterInfo adds a reference to the graph, released here. After RemoveFilter the graph
    // pointer is null, so there is nothing to release.
    info.pGraph->Release();

    ASSERT_EQ(graph->RemoveFilter(m_filter.Get()), S_OK);
    ASSERT_EQ(m_filter->QueryFilterInfo(&info), S_OK);
    EXPECT_EQ(info.pGraph, nullptr);
}

TEST_F(Filter, PersistStreamSavesVersionAndDataAndLoadsThemBack)
{
    ComPtr<IPersistStream> persist;
    ASSERT_EQ(m_filter.As(&persist), S_OK);
    CLSID clsid = {};
    ASSERT_EQ(persist->GetClassID(&clsid), S_OK);
    EXPECT_EQ(clsid, CLSID_SolidColourSource);

    EXPECT_EQ(persist->IsDirty(), S_FALSE);
    m_source->SetDirty(TRUE);
    EXPECT_EQ(persist->IsDirty(), S_OK);
    ULARGE_INTEGER size = {};
    ASSERT_EQ(persist->GetSizeMax(&size), S_OK);
    // Eight bytes: a version DWORD and the colour DWORD, the same layout that the newer-version
    // stream below writes.
    EXPECT_EQ(size.QuadPart, 8u);

    m_source->Pin()->m_colour = 0x00123456;
    ComPtr<IStream> stream;
    ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &stream), S_OK);
    ASSERT_EQ(persist->Save(stream.Get(), TRUE), S_OK);
    EXPECT_EQ(persist->IsDirty(), S_FALSE);

    m_source->Pin()->m_colour = 0;
    LARGE_INTEGER origin = {};
    // Load reads from the current position, so the stream is rewound past what Save wrote.
    stream->Seek(origin, STREAM_SEEK_SET, nullptr);
    ASSERT_EQ(persist->Load(stream.Get()), S_OK);
    EXPECT_EQ(m_source->Pin()->m_colour, 0x00123456u);

    // Data written by a newer version is refused.
    ComPtr<IStream> newer;
    ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &newer), S_OK);
    const DWORD data[] = {2, 0x00ABCDEF};
    newer->Write(data, sizeof data, nullptr);
    newer->Seek(origin, STREAM_SEEK_SET, nullptr);
    EXPECT_TRUE(FAILED(persist->Load(newer.Get())));
    EXPECT_EQ(m_source->Pin()->m_colour, 0x00123456u);
}

// An input pin's allocator side, as DecideAllocator sees it.
class FakeInputPin : public IMemInputPin
{
  public:
    // Answers only IUnknown and IMemInputPin. The counts are fixed because the object lives on the
    // test's stack and is never deleted through Release.
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override
    {
        if (riid == IID_IUnknown || riid == IID_IMemInputPin) {
            *ppv = static_cast<IMemInputPin*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }

    STDMETHODIMP GetAllocator(IMemAllocator** ppAllocator) override
    {
        *ppAllocator = m_offered.Get();
        // The out pointer is already written, so with nothing offered the caller gets null along
        // with VFW_E_NO_ALLOCATOR.
        if (!m_offered)
            return VFW_E_NO_ALLOCATOR;
        m_offered->AddRef();
        return S_OK;
    }
    STDMETHODIMP NotifyAllocator(IMemAllocator* pAllocator, BOOL) override
    {
        // Refusing only the offered allocator lets a case force DecideAllocator onto its fallback.
        // m_notified then records the allocator that was finally accepted.
        if (m_refuseOffered && pAllocator == m_offered.Get())
            return E_FAIL;
        m_notified = pAllocator;
        return S_OK;
    }
    STDMETHODIMP GetAllocatorRequirements(ALLOCATOR_PROPERTIES* pProps) override
    {
        // Without stated requirements this returns E_NOTIMPL, and the test then expects an
        // alignment of 1 and a prefix of 0 to reach DecideBufferSize.
        if (!m_requirements)
            return E_NOTIMPL;
        *pProps = *m_requirements;
        return S_OK;
    }
    STDMETHODIMP Receive(IMediaSample*) override { return E_NOTIMPL; }
    STDMETHODIMP ReceiveMultiple(IMediaSample**, long, long*) override { return E_NOTIMPL; }
    STDMETHODIMP ReceiveCanBlock() override { return S_FALSE; }

    ComPtr<IMemAllocator> m_offered;
    bool m_refuseOffered = false;
    const ALLOCATOR_PROPERTIES* m_requirements = nullptr;
    ComPtr<IMemAllocator> m_notified;
};

// One allocator scenario: whether an allocator is offered, whether that offer is refused, whether
// requirements are stated, and whether the chosen allocator should be the offered one.
struct AllocatorCase {
    const char* name;
    bool offer;
    bool refuseOffered;
    bool stateRequirements;
    bool expectOffered;
};

void PrintTo(const AllocatorCase& c, std::ostream* os)
{
    *os << c.name;
}

class AllocatorChoice : public Filter, public testing::WithParamInterface<AllocatorCase>
{
};

TEST_P(AllocatorChoice, UsesTheInputPinsAllocatorWhenOfferedElseSystemMemory)
{
    const AllocatorCase& c = GetParam();
    FakeInputPin input;
    if (c.offer) {
        ASSERT_EQ(
            CoCreateInstance(CLSID_MemoryAllocator, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&input.m_offered)),
            S_OK);
    }
    input.m_refuseOffered = c.refuseOffered;
    // Alignment 16 and prefix 8, with no buffer count or size, so those two come from the pin.
    const ALLOCATOR_PROPERTIES requirements = {0, 0, 16, 8};
    if (c.stateRequirements)
        input.m_requirements = &requirements;
    SolidColourPin* pin = m_source->Pin();
    // DecideBufferSize asks for this many buffers, and the check below sees it as cBuffers.
    pin->m_buffersRequested = 4;

    ComPtr<IMemAllocator> chosen;
    ASSERT_EQ(pin->DecideAllocator(&input, &chosen), S_OK);
    ASSERT_NE(chosen, nullptr);
    EXPECT_EQ(chosen.Get() == input.m_offered.Get(), c.expectOffered);
    // Whichever allocator won, it was the last one the input pin was told about.
    EXPECT_EQ(input.m_notified.Get(), chosen.Get());

    // DecideBufferSize saw the input pin's alignment and prefix (alignment at least 1).
    EXPECT_EQ(pin->m_lastRequest.cbAlign, c.stateRequirements ? 16 : 1);
    EXPECT_EQ(pin->m_lastRequest.cbPrefix, c.stateRequirements ? 8 : 0);
    ALLOCATOR_PROPERTIES props = {};
    ASSERT_EQ(chosen->GetProperties(&props), S_OK);
    EXPECT_EQ(props.cBuffers, 4);
    // At least one 320 × 240 frame of 4 bytes a pixel, the size of the first offered type.
    EXPECT_GE(props.cbBuffer, 320 * 240 * 4);
}

// NoneOffered still states requirements, showing that they reach the fallback allocator too.
// OfferedThenRefused shows that refusing the offered allocator falls back rather than failing.
INSTANTIATE_TEST_SUITE_P(Cases, AllocatorChoice,
                         testing::Values(AllocatorCase{"Offered", true, false, false, true},
                                         AllocatorCase{"OfferedWithRequirements", true, false, true, true},
                                         AllocatorCase{"NoneOffered", false, false, true, false},
                                         AllocatorCase{"OfferedThenRefused", true, true, false, false}),
                         [](const testing::TestParamInfo<AllocatorCase>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
