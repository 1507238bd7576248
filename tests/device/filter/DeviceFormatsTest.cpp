/*
 * Tests the output pin's format negotiation on a 32-bit screen, as the RGB32 subtype offered at
 * position 3 shows. Covered are the RGB types built from the resolution table, CheckMediaType's
 * rules and IAMStreamConfig's SetFormat, GetFormat and GetStreamCaps. Also covered are the pin's
 * property set and the pin interfaces the filter answers with. DeviceFormats creates the filter in
 * SetUp on a cleared key and fetches config and properties from it. videoType builds uncompressed
 * RGB types for the pin to judge, and OwnedType frees the types the pin hands out.
 */
#include "device/ResolutionTable.h"
#include "device/baseclasses/MediaTypeHelpers.h"
#include "tests/device/filter/DeviceFixture.h"

#include <uuids.h>

#include <cstring>
#include <vector>
#include <vfwmsgs.h>

namespace
{

// Frees a type handed out by the pin.
struct OwnedType {
    // Stays null until a successful call fills it. The destructor frees only a set type, so a
    // failed call leaves nothing to free.
    AM_MEDIA_TYPE* type = nullptr;
    ~OwnedType()
    {
        if (type)
            DeleteMediaType(type);
    }
    // Reads the format block as a VIDEOINFOHEADER, so it is only valid after a call that returned
    // a type.
    const BITMAPINFOHEADER& header() const { return reinterpret_cast<VIDEOINFOHEADER*>(type->pbFormat)->bmiHeader; }
};

CMediaType videoType(LONG width, LONG height, WORD bits, LONG planes = 1)
{
    CMediaType type;
    // A whole VIDEOINFO is allocated, header plus colour union, the same length the pin's own
    // types carry.
    auto* info = reinterpret_cast<VIDEOINFO*>(type.AllocFormatBuffer(sizeof(VIDEOINFO)));
    // Zeroing leaves the source and target rectangles empty and the colour union clear.
    std::memset(info, 0, sizeof(VIDEOINFO));
    // 666666 units of 100 ns is about 15 frames per second, matching the pin's own types.
    info->AvgTimePerFrame = 666666;
    info->bmiHeader = {sizeof(BITMAPINFOHEADER), width, height, static_cast<WORD>(planes), bits, BI_RGB, 0, 0, 0, 0, 0};
    // Rows are padded to a 4-byte boundary. At 641 x 32 bits, (20512 + 31) / 32 * 4 gives 2564
    // bytes a row. At 640 x 24 bits, it gives 1920.
    info->bmiHeader.biSizeImage = ((width * bits + 31) / 32) * 4 * height;
    type.SetType(&MEDIATYPE_Video);
    // The subtype is derived from the header, so 24 bits yields RGB24 and 32 bits RGB32.
    const GUID subtype = GetBitmapSubtype(&info->bmiHeader);
    type.SetSubtype(&subtype);
    type.SetFormatType(&FORMAT_VideoInfo);
    type.SetTemporalCompression(FALSE);
    type.SetSampleSize(info->bmiHeader.biSizeImage);
    return type;
}

class DeviceFormats : public DeviceTest
{
  protected:
    // The base SetUp clears the key before the filter is created, so each test starts at the
    // default stored row.
    void SetUp() override
    {
        DeviceTest::SetUp();
        createDevice();
        ASSERT_EQ(filter.As(&config), S_OK);
        ASSERT_EQ(filter.As(&properties), S_OK);
    }
    ComPtr<IAMStreamConfig> config;
    ComPtr<IKsPropertySet> properties;
};

TEST_F(DeviceFormats, OneRgbFormatPerRowInTheScreensDepth)
{
    CMediaType type;
    ASSERT_EQ(pin->GetMediaType(3, &type), S_OK);
    EXPECT_EQ(*type.Type(), MEDIATYPE_Video);
    EXPECT_EQ(*type.Subtype(), MEDIASUBTYPE_RGB32);
    EXPECT_EQ(*type.FormatType(), FORMAT_VideoInfo);
    // 1128 is the size of a whole VIDEOINFO: 88 bytes of header fields plus the 1036-byte colour
    // union, padded to 8.
    EXPECT_EQ(type.FormatLength(), 1128u);
    EXPECT_TRUE(type.IsFixedSize());
    EXPECT_FALSE(type.IsTemporalCompressed());
    const auto* info = reinterpret_cast<const VIDEOINFOHEADER*>(type.Format());
    EXPECT_EQ(info->AvgTimePerFrame, 666666);
    EXPECT_EQ(info->bmiHeader.biWidth, 640);
    EXPECT_EQ(info->bmiHeader.biHeight, 480);
    EXPECT_EQ(info->bmiHeader.biBitCount, 32);
    EXPECT_EQ(info->bmiHeader.biCompression, static_cast<DWORD>(BI_RGB));
    // 640 * 480 * 4 bytes = 1228800.
    EXPECT_EQ(info->bmiHeader.biSizeImage, 1228800u);
    EXPECT_EQ(type.GetSampleSize(), 1228800u);

    const int rows = static_cast<int>(BuildResolutionTable().size());
    ASSERT_EQ(rows, 23);
    CMediaType none;
    // Position 23 is one past the last of the 23 rows. It yields the success code
    // VFW_S_NO_MORE_ITEMS, while a negative position is an error.
    EXPECT_EQ(pin->GetMediaType(rows, &none), VFW_S_NO_MORE_ITEMS);
    EXPECT_EQ(pin->GetMediaType(-1, &none), E_INVALIDARG);
    EXPECT_EQ(pin->GetMediaType(0, nullptr), E_POINTER);
}

// With nothing stored, the current format is the 320 x 240 row.
TEST_F(DeviceFormats, InitialFormatIsTheStoredRow)
{
    OwnedType current;
    ASSERT_EQ(config->GetFormat(&current.type), S_OK);
    EXPECT_EQ(current.header().biWidth, 320);
    EXPECT_EQ(current.header().biHeight, 240);
}

TEST_F(DeviceFormats, CheckMediaTypeAcceptsOnlyTableSizesInTheScreensLayout)
{
    const struct {
        const char* what;
        CMediaType type;
        HRESULT result;
    } cases[] = {
        {"table size", videoType(1280, 720, 32), S_OK},
        {"other depth", videoType(640, 480, 24), E_INVALIDARG},
        {"size not in the table", videoType(641, 480, 32), E_INVALIDARG},
        {"other planes", videoType(640, 480, 32, 2), E_INVALIDARG},
    };
    // 1280 x 720 at 32 bits is a table size in the screen's depth. 24 bits, a width of 641 and 2
    // planes each break one rule.
    for (const auto& c : cases)
        EXPECT_EQ(pin->CheckMediaType(&c.type), c.result) << c.what;

    CMediaType noMajor = videoType(640, 480, 32);
    noMajor.SetType(&GUID_NULL);
    EXPECT_EQ(pin->CheckMediaType(&noMajor), E_INVALIDARG);
    CMediaType variable = videoType(640, 480, 32);
    variable.SetVariableSize();
    EXPECT_EQ(pin->CheckMediaType(&variable), E_INVALIDARG);
    // A missing format block, or one of 40 bytes (shorter than the 88-byte VIDEOINFOHEADER), is
    // reported as E_OUTOFMEMORY rather than E_INVALIDARG.
    CMediaType noFormat(&MEDIATYPE_Video);
    EXPECT_EQ(pin->CheckMediaType(&noFormat), E_OUTOFMEMORY);
    CMediaType shortFormat = videoType(640, 480, 32);
    shortFormat.ReallocFormatBuffer(40);
    EXPECT_EQ(pin->CheckMediaType(&shortFormat), E_OUTOFMEMORY);
}

TEST_F(DeviceFormats, SetFormatSelectsTheRowAndNarrowsTheOffers)
{
    CMediaType hd = videoType(1280, 720, 32);
    ASSERT_EQ(config->SetFormat(&hd), S_OK);
    int selected = 0;
    ASSERT_EQ(device->GetSelectedFormatIndex(&selected), S_OK);
    // 1280 x 720 is row 11 of the table.
    EXPECT_EQ(selected, 11);
    // A null out-pointer is refused with E_INVALIDARG, not E_POINTER.
    EXPECT_EQ(device->GetSelectedFormatIndex(nullptr), E_INVALIDARG);

    const struct {
        int position;
        LONG width, height;
    } offers[] = {{0, 1280, 720}, {11, 1280, 720}, {1, 320, 240}};
    for (const auto& offer : offers) {
        CMediaType type;
        ASSERT_EQ(pin->GetMediaType(offer.position, &type), S_OK);
        const auto* info = reinterpret_cast<const VIDEOINFOHEADER*>(type.Format());
        EXPECT_EQ(info->bmiHeader.biWidth, offer.width) << offer.position;
        EXPECT_EQ(info->bmiHeader.biHeight, offer.height) << offer.position;
    }
    CMediaType vga = videoType(640, 480, 32);
    // Once a format is set, a well-formed table size other than the chosen one gets
    // VFW_E_INVALIDMEDIATYPE. The chosen one is still accepted.
    EXPECT_EQ(pin->CheckMediaType(&vga), VFW_E_INVALIDMEDIATYPE);
    EXPECT_EQ(pin->CheckMediaType(&hd), S_OK);
}

TEST_F(DeviceFormats, SetFormatRefusesATypeThePinCannotProduceAndChangesNothing)
{
    CMediaType hd = videoType(1280, 720, 32);
    ASSERT_EQ(config->SetFormat(&hd), S_OK);

    struct Case {
        const char* what;
        CMediaType type;
    };
    std::vector<Case> cases;
    cases.push_back({"a size not in the table", videoType(100, 100, 32)});
    cases.push_back({"another bit depth", videoType(640, 480, 24)});
    // A negative height describes a top-down frame.
    cases.push_back({"a top-down frame", videoType(640, -480, 32)});
    CMediaType small = videoType(640, 480, 32);
    // 640 * 480 bytes is a quarter of the 1228800-byte frame.
    reinterpret_cast<VIDEOINFOHEADER*>(small.Format())->bmiHeader.biSizeImage = 640 * 480;
    cases.push_back({"a size field smaller than the frame", small});
    CMediaType compressed = videoType(640, 480, 32);
    reinterpret_cast<VIDEOINFOHEADER*>(compressed.Format())->bmiHeader.biCompression = MAKEFOURCC('M', 'J', 'P', 'G');
    cases.push_back({"a compressed layout", compressed});
    CMediaType audio = videoType(640, 480, 32);
    audio.SetType(&MEDIATYPE_Audio);
    cases.push_back({"another major type", audio});

    for (Case& c : cases) {
        EXPECT_TRUE(FAILED(config->SetFormat(&c.type))) << c.what;
        // The -2 sentinel exposes a call that wrote nothing, since the return value is not
        // checked.
        int selected = -2;
        device->GetSelectedFormatIndex(&selected);
        EXPECT_EQ(selected, 11) << c.what;
        OwnedType current;
        ASSERT_EQ(config->GetFormat(&current.type), S_OK);
        EXPECT_EQ(current.header().biWidth, 1280) << c.what;
        // 1280 * 720 * 4 = 3686400 bytes, the frame of row 11, proving the stored format was
        // untouched.
        EXPECT_EQ(current.header().biSizeImage, 1280u * 720 * 4) << c.what;
    }
}

TEST_F(DeviceFormats, ASizeFieldOfZeroMeansTheWholeFrame)
{
    // Legal for RGB: the pin takes it and keeps the frame's real size.
    CMediaType zero = videoType(640, 480, 32);
    // Zero is legal for uncompressed RGB and stands for the whole frame.
    reinterpret_cast<VIDEOINFOHEADER*>(zero.Format())->bmiHeader.biSizeImage = 0;
    EXPECT_EQ(pin->CheckMediaType(&zero), S_OK);
    ASSERT_EQ(config->SetFormat(&zero), S_OK);
    OwnedType current;
    ASSERT_EQ(config->GetFormat(&current.type), S_OK);
    // GetFormat reports the real 1228800-byte frame, not the zero that was set.
    EXPECT_EQ(current.header().biSizeImage, 1228800u);
    EXPECT_EQ(current.type->lSampleSize, 1228800u);

    // One that claims less than the frame is refused during connection too.
    CMediaType small = videoType(640, 480, 32);
    reinterpret_cast<VIDEOINFOHEADER*>(small.Format())->bmiHeader.biSizeImage = 1000;
    EXPECT_EQ(pin->CheckMediaType(&small), E_INVALIDARG);
}

TEST_F(DeviceFormats, SetFormatRefusesATypeWithoutABitmapHeaderBeforeAnythingChanges)
{
    // Unlike CheckMediaType's E_OUTOFMEMORY, SetFormat reports a null, missing or short format as
    // E_INVALIDARG.
    EXPECT_EQ(config->SetFormat(nullptr), E_INVALIDARG);
    CMediaType noFormat(&MEDIATYPE_Video);
    EXPECT_EQ(config->SetFormat(&noFormat), E_INVALIDARG);
    CMediaType shortFormat = videoType(1280, 720, 32);
    // 60 bytes reach only 12 bytes into the bitmap header, which begins 48 bytes into a
    // VIDEOINFOHEADER.
    shortFormat.ReallocFormatBuffer(60);
    EXPECT_EQ(config->SetFormat(&shortFormat), E_INVALIDARG);
    OwnedType current;
    ASSERT_EQ(config->GetFormat(&current.type), S_OK);
    EXPECT_EQ(current.header().biWidth, 320);
    int selected = 0;
    device->GetSelectedFormatIndex(&selected);
    // The index stays -1, because no SetFormat has succeeded.
    EXPECT_EQ(selected, -1);
}

TEST_F(DeviceFormats, StreamCapabilitiesOfEveryRow)
{
    int count = 0, size = 0;
    ASSERT_EQ(config->GetNumberOfCapabilities(&count, &size), S_OK);
    EXPECT_EQ(count, 23);
    // 128 bytes is the size of VIDEO_STREAM_CONFIG_CAPS.
    EXPECT_EQ(size, 128);

    VIDEO_STREAM_CONFIG_CAPS caps;
    std::memset(&caps, 0xCD, sizeof(caps));
    OwnedType type;
    ASSERT_EQ(config->GetStreamCaps(3, &type.type, reinterpret_cast<BYTE*>(&caps)), S_OK);
    // The capability's type carries a bare 88-byte VIDEOINFOHEADER, unlike the 1128-byte VIDEOINFO
    // from GetMediaType.
    EXPECT_EQ(type.type->cbFormat, 88u);
    EXPECT_EQ(type.type->subtype, MEDIASUBTYPE_RGB32);
    EXPECT_EQ(type.header().biWidth, 640);
    EXPECT_EQ(type.header().biSizeImage, 1228800u);
    EXPECT_EQ(type.type->lSampleSize, 1228800u);
    EXPECT_EQ(caps.guid, FORMAT_VideoInfo);
    EXPECT_EQ(caps.InputSize.cx, 640);
    EXPECT_EQ(caps.MaxOutputSize.cy, 480);
    // 333333 units of 100 ns allows at most 30 frames per second.
    EXPECT_EQ(caps.MinFrameInterval, 333333);
    EXPECT_EQ(caps.MaxBitsPerSecond, 32 * 24000000);

    VIDEO_STREAM_CONFIG_CAPS untouched;
    std::memset(&untouched, 0xAB, sizeof(untouched));
    AM_MEDIA_TYPE* none = nullptr;
    // Past the end, the call returns no type and must leave the caller's buffer unwritten. The
    // first and last of its 128 bytes are checked.
    EXPECT_EQ(config->GetStreamCaps(count, &none, reinterpret_cast<BYTE*>(&untouched)), VFW_S_NO_MORE_ITEMS);
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(reinterpret_cast<BYTE*>(&untouched)[0], 0xAB);
    EXPECT_EQ(reinterpret_cast<BYTE*>(&untouched)[127], 0xAB);
}

TEST_F(DeviceFormats, PinCategoryAndCustomProperties)
{
    GUID category = GUID_NULL;
    DWORD returned = 0;
    // Passing no buffer asks only for the size: 16 bytes, one GUID.
    EXPECT_EQ(properties->Get(AMPROPSETID_Pin, AMPROPERTY_PIN_CATEGORY, nullptr, 0, nullptr, 0, &returned), S_OK);
    EXPECT_EQ(returned, 16u);
    // A 15-byte buffer is one byte short of a GUID.
    EXPECT_EQ(properties->Get(AMPROPSETID_Pin, AMPROPERTY_PIN_CATEGORY, nullptr, 0, &category, 15, &returned),
              E_UNEXPECTED);
    EXPECT_EQ(properties->Get(AMPROPSETID_Pin, AMPROPERTY_PIN_CATEGORY, nullptr, 0, &category, 16, &returned), S_OK);
    EXPECT_EQ(category, PIN_CATEGORY_CAPTURE);
    // A null count pointer is refused even on a size query.
    EXPECT_EQ(properties->Get(AMPROPSETID_Pin, AMPROPERTY_PIN_CATEGORY, nullptr, 0, nullptr, 0, nullptr), E_POINTER);
    EXPECT_EQ(properties->Get(MEDIATYPE_Video, 0, nullptr, 0, &category, 16, &returned), E_PROP_SET_UNSUPPORTED);
    EXPECT_EQ(properties->Get(AMPROPSETID_Pin, 4096, nullptr, 0, &category, 16, &returned), E_PROP_ID_UNSUPPORTED);

    DWORD support = 0;
    // Id 0 is the pin category. Each of the three ids reports get support only.
    for (DWORD id : {0ul, 4096ul, 4097ul}) {
        EXPECT_EQ(properties->QuerySupported(AMPROPSETID_Pin, id, &support), S_OK) << id;
        EXPECT_EQ(support, static_cast<DWORD>(KSPROPERTY_SUPPORT_GET));
    }
    EXPECT_EQ(properties->QuerySupported(AMPROPSETID_Pin, 7, &support), E_PROP_ID_UNSUPPORTED);
    EXPECT_EQ(properties->QuerySupported(MEDIATYPE_Video, 0, &support), E_PROP_SET_UNSUPPORTED);

    // The promotional flag goes into the configuration; two bytes change nothing.
    const WORD twoBytes = 1;
    // A value shorter than a DWORD is refused, and the flag below stays unset.
    EXPECT_EQ(properties->Set(AMPROPSETID_Pin, 4097, nullptr, 0, const_cast<WORD*>(&twoBytes), 2), E_INVALIDARG);
    CaptureConfiguration values;
    device->GetConfiguration(&values);
    EXPECT_FALSE(values.getIsPromoUser());
    DWORD promo = 1;
    EXPECT_EQ(properties->Set(AMPROPSETID_Pin, 4097, nullptr, 0, &promo, 4), S_OK);
    device->GetConfiguration(&values);
    EXPECT_TRUE(values.getIsPromoUser());
    // 5000 is an id the pin does not know, and a null value is refused even for a known id.
    EXPECT_EQ(properties->Set(AMPROPSETID_Pin, 5000, nullptr, 0, &promo, 4), E_INVALIDARG);
    EXPECT_EQ(properties->Set(AMPROPSETID_Pin, 4096, nullptr, 0, nullptr, 4), E_INVALIDARG);
}

TEST_F(DeviceFormats, FilterAnswersWithThePinsInterfaces)
{
    ComPtr<IPin> pinInterface;
    // The filter hands out its output pin for IPin, and the pin's IAMStreamConfig is the same
    // object the filter returned.
    ASSERT_EQ(filter.As(&pinInterface), S_OK);
    ComPtr<IAMStreamConfig> fromPin;
    ASSERT_EQ(pinInterface.As(&fromPin), S_OK);
    EXPECT_EQ(fromPin.Get(), config.Get());
    PIN_INFO info = {};
    ASSERT_EQ(pinInterface->QueryPinInfo(&info), S_OK);
    EXPECT_STREQ(info.achName, L"Out");
    EXPECT_EQ(info.dir, PINDIR_OUTPUT);
    // QueryPinInfo adds a reference to pFilter, which the caller must release.
    if (info.pFilter)
        info.pFilter->Release();

    ComPtr<IPersistStream> persist;
    ASSERT_EQ(filter.As(&persist), S_OK);
    CLSID clsid = GUID_NULL;
    EXPECT_EQ(persist->GetClassID(&clsid), S_OK);
    EXPECT_EQ(clsid, CLSID_TavloVirtualVideoDevice);
}

} // namespace
