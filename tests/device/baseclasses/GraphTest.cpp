/*
 * Runs SolidColourSource in real filter graphs, from source through a sample grabber to a null
 * renderer, and checks what reaches the grabber. It covers frame sizes, pixel bytes and times,
 * state cycles and the streaming thread, how FillBuffer results end the stream, type negotiation
 * and enumeration, disconnection rules and the downstream allocator. Most tests add the filters
 * first, so the grabber's type or the pin's settings can be set before connecting. Most then check
 * that the filter was destroyed with the graph.
 */
#include "GraphSupport.h"

#include <gtest/gtest.h>

#include <amvideo.h>
#include <evcode.h>
#include <uuids.h>
#include <vfwmsgs.h>

namespace
{

// The expected bytes of every pixel in 32-bit and 24-bit frames; the 24-bit pattern is the 32-bit
// one without its last byte.
const std::vector<BYTE> Colour32 = {0x40, 0x80, 0xFF, 0x00};
const std::vector<BYTE> Colour24 = {0x40, 0x80, 0xFF};

class SourceGraph : public testing::Test
{
  protected:
    void SetUp() override { ASSERT_TRUE(SUCCEEDED(m_com.result())); }

    // Sets the grabber to accept only video of `subtype`, and records frames.
    void InsistOn(const GUID& subtype)
    {
        // Only the major type and subtype are set, so the grabber accepts any frame size of that
        // subtype.
        AM_MEDIA_TYPE wanted = {};
        wanted.majortype = MEDIATYPE_Video;
        wanted.subtype = subtype;
        ASSERT_EQ(m_graph.grabber->SetMediaType(&wanted), S_OK);
        // Mode 0 makes the grabber call SampleCB with the whole sample rather than BufferCB.
        ASSERT_EQ(m_graph.grabber->SetCallback(&m_recorder, 0), S_OK);
    }

    void ExpectFilterDestroyedWithGraph()
    {
        m_graph.Release();
        EXPECT_EQ(SolidColourSource::s_live, 0);
        EXPECT_EQ(CUnknown::ObjectsActive(), 0);
    }

    ComScope m_com;
    // Declared before the graph, which calls it until released.
    FrameRecorder m_recorder;
    TestGraph m_graph;
};

TEST_F(SourceGraph, RunningGraphDeliversSolidFramesStampedWithStreamTime)
{
    ASSERT_EQ(m_graph.AddFilters(), S_OK);
    InsistOn(MEDIASUBTYPE_RGB32);
    ASSERT_EQ(m_graph.ConnectAll(), S_OK);

    AM_MEDIA_TYPE connected = {};
    ASSERT_EQ(m_graph.grabberIn->ConnectionMediaType(&connected), S_OK);
    CMediaType type(connected);
    FreeMediaType(connected);
    // With RGB32 insisted on, the first offer, RGB32 at 320 wide, is the one connected.
    EXPECT_TRUE(type == OfferedType(0));

    ASSERT_TRUE(SUCCEEDED(m_graph.control->Run()));
    ASSERT_TRUE(m_recorder.WaitForFrames(8));
    m_graph.control->Stop();

    // Frames made while the graph was still pausing on its way to running
    // carry no times; from the first timed one on, all do.
    const std::vector<Frame> frames = m_recorder.Frames();
    size_t firstTimed = 0;
    while (firstTimed < frames.size() && !frames[firstTimed].timed)
        ++firstTimed;
    // At least four timed frames are needed for the timing checks to mean anything.
    ASSERT_LT(firstTimed + 3, frames.size());
    // Stream time may start below 0: the graph runs from a start time just ahead.
    REFERENCE_TIME previous = frames[firstTimed].start;
    for (size_t i = 0; i < frames.size(); ++i) {
        const Frame& frame = frames[i];
        // Every frame, timed or not, is a full 320 × 240 × 4-byte frame with the same pixel bytes
        // at both ends.
        EXPECT_EQ(frame.length, 320 * 240 * 4);
        EXPECT_EQ(frame.firstPixel, Colour32);
        EXPECT_EQ(frame.lastPixel, Colour32);
        if (i < firstTimed)
            continue;
        ASSERT_TRUE(frame.timed) << i;
        // Each timed frame spans exactly one frame duration and starts no earlier than the frame
        // before it.
        EXPECT_EQ(frame.stop - frame.start, SolidColourPin::FrameDuration);
        EXPECT_GE(frame.start, previous);
        previous = frame.start;
    }
    // Frames are paced 20 ms apart, so stream time has moved on.
    EXPECT_GT(frames.back().start, frames[firstTimed].start);
    ExpectFilterDestroyedWithGraph();
}

TEST_F(SourceGraph, PauseRunStopCyclesEndTheStreamingThreadEveryTime)
{
    FrameRecorder& recorder = m_recorder;
    ASSERT_EQ(m_graph.AddFilters(), S_OK);
    ASSERT_EQ(m_graph.grabber->SetCallback(&recorder, 0), S_OK);
    ComPtr<ICaptureGraphBuilder2> builder;
    ASSERT_EQ(CoCreateInstance(CLSID_CaptureGraphBuilder2, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&builder)),
              S_OK);
    ASSERT_EQ(builder->SetFiltergraph(m_graph.graph.Get()), S_OK);
    // The capture graph builder connects source, grabber and renderer by itself; naming the
    // grabber as the intermediate filter puts it in the path.
    ASSERT_EQ(builder->RenderStream(nullptr, &MEDIATYPE_Video, m_graph.sourceFilter.Get(), m_graph.grabberFilter.Get(),
                                    m_graph.renderer.Get()),
              S_OK);
    builder.Reset(); // it holds the graph
    SolidColourPin* pin = m_graph.source->Pin();

    for (long cycle = 1; cycle <= 4; ++cycle) {
        SCOPED_TRACE(cycle);
        // Frames are counted from before this cycle's pause, so each wait is for new frames only.
        size_t seen = recorder.Count();
        ASSERT_TRUE(SUCCEEDED(m_graph.control->Pause()));
        // Paused, the renderer holds the first sample: the streaming thread
        // waits in delivery or for a free buffer when Stop comes.
        ASSERT_TRUE(recorder.WaitForFrames(seen + 1));
        if (cycle == 1) {
            EXPECT_FALSE(recorder.Frames().front().timed); // never run yet: no times
        }
        // Even cycles also run, pause and run again before stopping. This tests Stop from running
        // as well as from paused, and the second run must bring timed frames.
        if (cycle % 2 == 0) {
            ASSERT_TRUE(SUCCEEDED(m_graph.control->Run()));
            ASSERT_TRUE(recorder.WaitForFrames(recorder.Count() + 3));
            ASSERT_TRUE(SUCCEEDED(m_graph.control->Pause()));
            ASSERT_TRUE(SUCCEEDED(m_graph.control->Run()));
            ASSERT_TRUE(recorder.WaitForFrames(recorder.Count() + 2));
            EXPECT_TRUE(recorder.Frames().back().timed);
        }
        ASSERT_TRUE(SUCCEEDED(m_graph.control->Stop()));
        EXPECT_FALSE(pin->ThreadExists());
        // Both counts equal the cycle number, so each cycle created one thread and ended it.
        EXPECT_EQ(pin->m_threadsCreated, cycle);
        EXPECT_EQ(pin->m_threadsDestroyed, cycle);
    }
    // Cleared before the graph goes, since it would otherwise point into a destroyed filter.
    pin = nullptr;
    ExpectFilterDestroyedWithGraph();
}

TEST_F(SourceGraph, StreamEndsAsFillBufferSays)
{
    struct Case {
        HRESULT result;
        long event;
    };
    // S_FALSE from FillBuffer ends the stream normally with EC_COMPLETE, while a failure aborts it
    // with EC_ERRORABORT.
    for (const Case c : {Case{S_FALSE, EC_COMPLETE}, Case{E_FAIL, EC_ERRORABORT}}) {
        SCOPED_TRACE(c.event);
        FrameRecorder recorder(4);
        TestGraph graph;
        ASSERT_EQ(graph.AddFilters(), S_OK);
        ASSERT_EQ(graph.grabber->SetCallback(&recorder, 0), S_OK);
        ASSERT_EQ(graph.ConnectAll(), S_OK);
        graph.source->Pin()->m_framesBeforeResult = 3;
        graph.source->Pin()->m_result = c.result;
        ASSERT_TRUE(SUCCEEDED(graph.control->Run()));
        EXPECT_TRUE(graph.WaitForEvent(c.event));
        // Exactly three frames arrive: the call that returns the result delivers none.
        EXPECT_EQ(recorder.Count(), 3u);
        graph.Release();
    }
    EXPECT_EQ(SolidColourSource::s_live, 0);
}

// One insisted subtype, with the offer position expected to connect, the frame size and the bytes
// of one pixel.
struct InsistCase {
    const char* name;
    GUID subtype;
    int position;
    long frameBytes;
    std::vector<BYTE> pixel;
};

void PrintTo(const InsistCase& c, std::ostream* os)
{
    *os << c.name;
}

class DownstreamType : public SourceGraph, public testing::WithParamInterface<InsistCase>
{
};

TEST_P(DownstreamType, ConnectionSkipsOfferedTypesTheInputPinRefuses)
{
    const InsistCase& c = GetParam();
    FrameRecorder& recorder = m_recorder;
    // Compares pixels at this case's width: 3 bytes for RGB24 and 4 for RGB32.
    recorder.SetBytesPerPixel(static_cast<int>(c.pixel.size()));
    ASSERT_EQ(m_graph.AddFilters(), S_OK);
    InsistOn(c.subtype);
    // With no type given, the connection settles on an offer the grabber accepts. The expected
    // position is the first offer of that subtype.
    ASSERT_EQ(m_graph.graph->ConnectDirect(m_graph.sourcePin.Get(), m_graph.grabberIn.Get(), nullptr), S_OK);
    ASSERT_EQ(m_graph.graph->ConnectDirect(m_graph.grabberOut.Get(), m_graph.rendererIn.Get(), nullptr), S_OK);
    EXPECT_TRUE(m_graph.source->Pin()->CurrentType() == OfferedType(c.position));

    ASSERT_TRUE(SUCCEEDED(m_graph.control->Run()));
    ASSERT_TRUE(recorder.WaitForFrames(2));
    m_graph.control->Stop();
    for (const Frame& frame : recorder.Frames()) {
        EXPECT_EQ(frame.length, c.frameBytes);
        EXPECT_EQ(frame.firstPixel, c.pixel);
        EXPECT_EQ(frame.lastPixel, c.pixel);
    }
    ExpectFilterDestroyedWithGraph();
}

// RGB24 is expected at position 2, the first 24-bit offer. Its 960-byte rows need no padding, so
// the frame is 320 × 240 × 3 = 230400 bytes.
INSTANTIATE_TEST_SUITE_P(Subtypes, DownstreamType,
                         testing::Values(InsistCase{"Rgb32", MEDIASUBTYPE_RGB32, 0, 320 * 240 * 4, Colour32},
                                         InsistCase{"Rgb24", MEDIASUBTYPE_RGB24, 2, 320 * 240 * 3, Colour24}),
                         [](const testing::TestParamInfo<InsistCase>& info) { return std::string(info.param.name); });

TEST_F(SourceGraph, EnumeratedTypesAreTheOffersInOrder)
{
    ASSERT_EQ(m_graph.AddFilters(), S_OK);
    ComPtr<IEnumMediaTypes> types;
    ASSERT_EQ(m_graph.sourcePin->EnumMediaTypes(&types), S_OK);
    AM_MEDIA_TYPE* got[6] = {};
    ULONG fetched = 0;
    // Asking for six and getting S_FALSE with four proves that the pin offers exactly four types.
    EXPECT_EQ(types->Next(6, got, &fetched), S_FALSE);
    ASSERT_EQ(fetched, 4u);
    const GUID subtypes[] = {MEDIASUBTYPE_RGB32, MEDIASUBTYPE_RGB32, MEDIASUBTYPE_RGB24, MEDIASUBTYPE_RGB24};
    const LONG widths[] = {320, 160, 320, 160};
    for (ULONG i = 0; i < fetched; ++i) {
        EXPECT_EQ(got[i]->majortype, MEDIATYPE_Video);
        EXPECT_EQ(got[i]->subtype, subtypes[i]);
        ASSERT_EQ(got[i]->formattype, FORMAT_VideoInfo);
        EXPECT_EQ(reinterpret_cast<VIDEOINFOHEADER*>(got[i]->pbFormat)->bmiHeader.biWidth, widths[i]);
        DeleteMediaType(got[i]);
    }

    // Reset, Skip and Clone keep positions.
    ASSERT_EQ(types->Reset(), S_OK);
    ASSERT_EQ(types->Skip(2), S_OK);
    ComPtr<IEnumMediaTypes> clone;
    ASSERT_EQ(types->Clone(&clone), S_OK);
    AM_MEDIA_TYPE* third = nullptr;
    // The clone starts where the original stood, after two skips, so its first type is the third
    // offer.
    ASSERT_EQ(clone->Next(1, &third, nullptr), S_OK);
    EXPECT_EQ(third->subtype, MEDIASUBTYPE_RGB24);
    DeleteMediaType(third);
    // From position 2 only two offers remain, so skipping three returns S_FALSE.
    EXPECT_EQ(types->Skip(3), S_FALSE);
}

TEST_F(SourceGraph, TypesThePinRejectsAreRefused)
{
    ASSERT_EQ(m_graph.AddFilters(), S_OK);

    CMediaType tooLarge = OfferedType(0);
    auto* vih = reinterpret_cast<VIDEOINFOHEADER*>(tooLarge.Format());
    vih->bmiHeader.biWidth = 640;
    vih->bmiHeader.biHeight = 480;
    // 640 × 480 is not among the offers, so the pin refuses it, and a connection forced to that
    // type fails.
    EXPECT_EQ(m_graph.sourcePin->QueryAccept(&tooLarge), S_FALSE);
    const CMediaType offered = OfferedType(3);
    EXPECT_EQ(m_graph.sourcePin->QueryAccept(&offered), S_OK);
    EXPECT_EQ(m_graph.graph->ConnectDirect(m_graph.sourcePin.Get(), m_graph.grabberIn.Get(), &tooLarge),
              VFW_E_TYPE_NOT_ACCEPTED);

    // A downstream pin that wants nothing we offer.
    AM_MEDIA_TYPE yuy2 = {};
    yuy2.majortype = MEDIATYPE_Video;
    yuy2.subtype = MEDIASUBTYPE_YUY2;
    ASSERT_EQ(m_graph.grabber->SetMediaType(&yuy2), S_OK);
    // The grabber now accepts only YUY2, which the source never offers, so no type can be agreed.
    EXPECT_TRUE(FAILED(m_graph.graph->ConnectDirect(m_graph.sourcePin.Get(), m_graph.grabberIn.Get(), nullptr)));

    ComPtr<IPin> peer;
    // The failed attempts leave the pin unconnected, and ConnectedTo nulls its out pointer.
    EXPECT_EQ(m_graph.sourcePin->ConnectedTo(&peer), VFW_E_NOT_CONNECTED);
    EXPECT_EQ(peer.Get(), nullptr);
    AM_MEDIA_TYPE none;
    EXPECT_EQ(m_graph.sourcePin->ConnectionMediaType(&none), VFW_E_NOT_CONNECTED);
}

TEST_F(SourceGraph, PartialTypeGivenToConnectPicksTheFirstMatchingOffer)
{
    ASSERT_EQ(m_graph.AddFilters(), S_OK);
    CMediaType partial(&MEDIATYPE_Video);
    partial.SetSubtype(&MEDIASUBTYPE_RGB24);
    // A type with only the major type and subtype matches the first RGB24 offer, position 2, which
    // becomes the connection type.
    ASSERT_EQ(m_graph.graph->ConnectDirect(m_graph.sourcePin.Get(), m_graph.grabberIn.Get(), &partial), S_OK);
    EXPECT_TRUE(m_graph.source->Pin()->CurrentType() == OfferedType(2));
    EXPECT_EQ(m_graph.sourcePin->Connect(m_graph.grabberIn.Get(), nullptr), VFW_E_ALREADY_CONNECTED);
}

TEST_F(SourceGraph, ConnectedPinsCannotBeDisconnectedWhileActive)
{
    ASSERT_EQ(m_graph.Create(), S_OK);
    ASSERT_TRUE(SUCCEEDED(m_graph.control->Pause()));
    // Disconnecting is refused while paused. Once stopped, the graph disconnects the pin, and a
    // second disconnect returns S_FALSE because nothing is left to disconnect.
    EXPECT_EQ(m_graph.sourcePin->Disconnect(), VFW_E_NOT_STOPPED);
    ASSERT_TRUE(SUCCEEDED(m_graph.control->Stop()));
    EXPECT_EQ(m_graph.graph->Disconnect(m_graph.sourcePin.Get()), S_OK);
    EXPECT_EQ(m_graph.sourcePin->Disconnect(), S_FALSE);
    ExpectFilterDestroyedWithGraph();
}

TEST_F(SourceGraph, DownstreamAllocatorIsSizedByDecideBufferSize)
{
    ASSERT_EQ(m_graph.AddFilters(), S_OK);
    // Set before connecting, since the allocator is decided during the connection.
    m_graph.source->Pin()->m_buffersRequested = 3;
    ASSERT_EQ(m_graph.ConnectAll(), S_OK);

    IMemAllocator* ours = m_graph.source->Pin()->Allocator();
    ASSERT_NE(ours, nullptr);
    ALLOCATOR_PROPERTIES props = {};
    ASSERT_EQ(ours->GetProperties(&props), S_OK);
    EXPECT_EQ(props.cBuffers, 3);
    EXPECT_GE(props.cbBuffer, 320 * 240 * 4);

    // The input pin was told which allocator the samples come from.
    ComPtr<IMemInputPin> input;
    ASSERT_EQ(m_graph.grabberIn.As(&input), S_OK);
    ComPtr<IMemAllocator> theirs;
    ASSERT_EQ(input->GetAllocator(&theirs), S_OK);
    ComPtr<IUnknown> a, b;
    ours->QueryInterface(IID_PPV_ARGS(&a));
    theirs.As(&b);
    // The allocators are compared through IUnknown, the one pointer that COM guarantees to match
    // for the same object.
    EXPECT_EQ(a.Get(), b.Get());
    ExpectFilterDestroyedWithGraph();
}

} // namespace
