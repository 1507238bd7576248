/*
 * Checks the media type wrapper and its free helpers against what filter code relies on: each copy
 * owns a separate format block and holds its own reference on pUnk, equality compares the three
 * type GUIDs and the format bytes, a sample size of zero means variable, partial types match on
 * the fields they set, and a bitmap header maps to a subtype. CountedUnknown is used as pUnk so
 * reference counts can be read through m_count. Each test takes one reference by hand when it
 * stores the pointer, so the counts it expects start at two.
 */
#include "CountedUnknown.h"
#include "device/baseclasses/CMediaType.h"
#include "device/baseclasses/MediaTypeHelpers.h"

#include <gtest/gtest.h>

#include <amvideo.h>
#include <uuids.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{

// A video type with a format block of `bytes` bytes, each byte = `fill`.
CMediaType VideoType(ULONG bytes, BYTE fill)
{
    // Every field the equality check looks at is set here, so two results built with the same
    // arguments compare equal and a test can change one field at a time.
    CMediaType type(&MEDIATYPE_Video);
    type.SetSubtype(&MEDIASUBTYPE_RGB32);
    type.SetFormatType(&FORMAT_VideoInfo);
    // The block is filled in place after allocation, so FormatLength afterwards equals bytes and
    // every byte equals fill.
    BYTE* block = type.AllocFormatBuffer(bytes);
    std::memset(block, fill, bytes);
    return type;
}

TEST(CMediaType, DefaultIsEmptyFixedSizeAndInvalid)
{
    CMediaType type;
    EXPECT_FALSE(type.IsValid());
    EXPECT_EQ(type.Format(), nullptr);
    EXPECT_EQ(type.FormatLength(), 0u);
    EXPECT_TRUE(type.IsFixedSize());
    // A default type reports fixed size with a sample size of 1, not 0, because zero is the
    // variable-size marker tested further down.
    EXPECT_EQ(type.GetSampleSize(), 1u);
    EXPECT_EQ(type.pUnk, nullptr);
}

TEST(CMediaType, CopyOwnsItsOwnFormatBlockAndReference)
{
    CountedUnknown unk;
    CMediaType original = VideoType(88, 0x5A);
    original.pUnk = &unk;
    // The stored pointer holds its own reference, so the count is 2 here. The copy raises it to 3,
    // and it falls back to 2 when the copy leaves its scope.
    unk.AddRef();
    {
        CMediaType copy(original);
        EXPECT_NE(copy.Format(), original.Format());
        EXPECT_EQ(copy.FormatLength(), 88u);
        EXPECT_EQ(std::memcmp(copy.Format(), original.Format(), 88), 0);
        EXPECT_EQ(unk.m_count, 3);
        EXPECT_TRUE(copy == original);

        // Changing the copy leaves the original alone.
        copy.Format()[0] = 0x00;
        EXPECT_EQ(original.Format()[0], 0x5A);
        EXPECT_FALSE(copy == original);
    }
    EXPECT_EQ(unk.m_count, 2);
    // Frees the original's block and leaves Format null; the copy's block was separate, so it was
    // already freed with the copy.
    original.ResetFormatBuffer();
    EXPECT_EQ(original.Format(), nullptr);
}

TEST(CMediaType, AssignmentFreesThePreviousTypeAndDestructionReleases)
{
    CountedUnknown first, second;
    {
        CMediaType a = VideoType(16, 1);
        a.pUnk = &first;
        first.AddRef();
        CMediaType b = VideoType(24, 2);
        b.pUnk = &second;
        second.AddRef();

        // Assignment releases a's reference on first (2 -> 1), adds one on second (2 -> 3), and
        // replaces a's 16-byte block with its own copy of b's 24 bytes.
        a = b;
        EXPECT_EQ(first.m_count, 1);
        EXPECT_EQ(second.m_count, 3);
        EXPECT_EQ(a.FormatLength(), 24u);
        EXPECT_TRUE(a == b);

        // The count staying at 3 shows that self-assignment neither releases nor adds a reference.
        a = a; // self-assignment keeps the type
        EXPECT_EQ(a.FormatLength(), 24u);
        EXPECT_EQ(second.m_count, 3);

        // Moving hands over the block and the reference instead of copying them, so second stays
        // at 3 and a is left with a null Format and pUnk.
        CMediaType moved(std::move(a));
        EXPECT_EQ(a.Format(), nullptr);
        EXPECT_EQ(a.pUnk, nullptr);
        EXPECT_EQ(second.m_count, 3);
    }
    // Leaving the scope destroys b and moved, and each releases one reference on second: 3 -> 1.
    EXPECT_EQ(first.m_count, 1);
    EXPECT_EQ(second.m_count, 1);
}

TEST(CMediaType, ComparisonCoversTypesAndFormatBlock)
{
    const CMediaType base = VideoType(8, 7);
    struct Case {
        const char* what;
        void (*change)(CMediaType&);
    };
    // Each case changes one compared field of a fresh copy. The copy is first checked equal to
    // base, so the later difference can only come from that change.
    const Case cases[] = {
        {"major type", [](CMediaType& t) { t.SetType(&MEDIATYPE_Audio); }},
        {"subtype", [](CMediaType& t) { t.SetSubtype(&MEDIASUBTYPE_RGB24); }},
        {"format type", [](CMediaType& t) { t.SetFormatType(&FORMAT_VideoInfo2); }},
        {"format bytes", [](CMediaType& t) { t.Format()[7] = 8; }},
        {"format length", [](CMediaType& t) { t.ReallocFormatBuffer(9); }},
    };
    for (const Case& c : cases) {
        CMediaType changed(base);
        EXPECT_TRUE(changed == base) << c.what;
        c.change(changed);
        EXPECT_TRUE(changed != base) << c.what;
    }
    // Sample size and temporal compression are not part of the comparison.
    CMediaType other(base);
    other.SetSampleSize(1234);
    other.SetTemporalCompression(TRUE);
    EXPECT_TRUE(other == base);
}

TEST(CMediaType, SetFormatAndReallocKeepContents)
{
    CMediaType type;
    const BYTE bytes[] = {1, 2, 3, 4};
    // SetFormat copies the caller's 4 bytes into a block the type owns.
    ASSERT_TRUE(type.SetFormat(bytes, sizeof bytes));
    EXPECT_EQ(type.FormatLength(), 4u);
    EXPECT_EQ(std::memcmp(type.Format(), bytes, 4), 0);
    // Growing from 4 to 6 keeps the first 4 bytes, and shrinking to 2 keeps the first 2, so index
    // 1 still holds 2.
    ASSERT_NE(type.ReallocFormatBuffer(6), nullptr);
    EXPECT_EQ(type.FormatLength(), 6u);
    EXPECT_EQ(std::memcmp(type.Format(), bytes, 4), 0);
    ASSERT_NE(type.ReallocFormatBuffer(2), nullptr);
    EXPECT_EQ(type.Format()[1], 2);
}

TEST(CMediaType, SampleSizeZeroMeansVariable)
{
    CMediaType type;
    type.SetSampleSize(4096);
    EXPECT_TRUE(type.IsFixedSize());
    EXPECT_EQ(type.GetSampleSize(), 4096u);
    type.SetSampleSize(0);
    EXPECT_FALSE(type.IsFixedSize());
    EXPECT_EQ(type.GetSampleSize(), 0u);
}

TEST(CMediaType, PartialTypesMatchOnWhatTheySpecify)
{
    const CMediaType full = VideoType(4, 3);
    // VideoType sets the major type, subtype and format type, so full is not partial; anyVideo
    // sets only the major type.
    EXPECT_FALSE(full.IsPartiallySpecified());

    CMediaType anyVideo(&MEDIATYPE_Video);
    EXPECT_TRUE(anyVideo.IsPartiallySpecified());
    EXPECT_TRUE(full.MatchesPartial(&anyVideo));

    CMediaType rgb24(&MEDIATYPE_Video);
    rgb24.SetSubtype(&MEDIASUBTYPE_RGB24);
    // rgb24 fails because it sets a subtype that differs from full's, and audio fails because it
    // sets a different major type.
    EXPECT_FALSE(full.MatchesPartial(&rgb24));

    CMediaType audio(&MEDIATYPE_Audio);
    EXPECT_FALSE(full.MatchesPartial(&audio));

    // otherFormat is fully specified, so its format bytes (9 rather than 3) take part in the match
    // and it fails.
    CMediaType otherFormat = VideoType(4, 9);
    EXPECT_FALSE(full.MatchesPartial(&otherFormat));
}

TEST(MediaTypeHelpers, CreateCopyAndDeleteHandOverOwnership)
{
    CountedUnknown unk;
    CMediaType source = VideoType(40, 0x11);
    source.pUnk = &unk;
    unk.AddRef();

    // CreateMediaType returns a new AM_MEDIA_TYPE with its own format block and takes a reference
    // on pUnk: 2 -> 3.
    AM_MEDIA_TYPE* created = CreateMediaType(&source);
    ASSERT_NE(created, nullptr);
    EXPECT_NE(created->pbFormat, source.pbFormat);
    EXPECT_TRUE(MediaTypesEqual(*created, source));
    EXPECT_EQ(unk.m_count, 3);

    AM_MEDIA_TYPE plain;
    // Copying into a plain struct adds a reference (4). FreeMediaType releases that reference and
    // clears the pointer and length fields.
    ASSERT_EQ(CopyMediaType(&plain, created), S_OK);
    EXPECT_EQ(unk.m_count, 4);
    FreeMediaType(plain);
    EXPECT_EQ(plain.pbFormat, nullptr);
    EXPECT_EQ(plain.cbFormat, 0u);
    EXPECT_EQ(plain.pUnk, nullptr);
    EXPECT_EQ(unk.m_count, 3);

    // DeleteMediaType frees the struct and releases its reference (3 -> 2). It accepts null, while
    // CopyMediaType refuses a null destination with E_POINTER.
    DeleteMediaType(created);
    EXPECT_EQ(unk.m_count, 2);
    DeleteMediaType(nullptr);
    EXPECT_EQ(CopyMediaType(nullptr, &source), E_POINTER);
}

struct SubtypeCase {
    const char* what;
    WORD bits;
    DWORD compression;
    // Empty for cases without BI_BITFIELDS; it holds at most three entries, because the test
    // copies them into a three-slot array.
    std::vector<DWORD> masks;
    GUID expected;
};

// Lets gtest print a failing case by its name instead of its raw bytes.
void PrintTo(const SubtypeCase& c, std::ostream* os)
{
    *os << c.what;
}

class BitmapSubtype : public testing::TestWithParam<SubtypeCase>
{
};

TEST_P(BitmapSubtype, FollowsDepthCompressionAndMasks)
{
    const SubtypeCase& c = GetParam();
    // A header followed by room for three masks, as in a VIDEOINFO.
    struct {
        BITMAPINFOHEADER header;
        DWORD masks[3];
    } info = {};
    info.header.biSize = sizeof(BITMAPINFOHEADER);
    info.header.biWidth = 64;
    info.header.biHeight = 48;
    info.header.biPlanes = 1;
    info.header.biBitCount = c.bits;
    info.header.biCompression = c.compression;
    for (size_t i = 0; i < c.masks.size(); ++i)
        info.masks[i] = c.masks[i];
    EXPECT_EQ(GetBitmapSubtype(&info.header), c.expected) << c.what;
}

// Sixteen bits with BI_RGB count as RGB555. With BI_BITFIELDS the masks choose between 565 and
// 555, and masks matching neither give GUID_NULL. A FOURCC in biCompression selects the subtype of
// that code.
INSTANTIATE_TEST_SUITE_P(
    Cases, BitmapSubtype,
    testing::Values(SubtypeCase{"Rgb8", 8, BI_RGB, {}, MEDIASUBTYPE_RGB8},
                    SubtypeCase{"Rgb16IsRgb555", 16, BI_RGB, {}, MEDIASUBTYPE_RGB555},
                    SubtypeCase{"Masks565", 16, BI_BITFIELDS, {0xF800, 0x07E0, 0x001F}, MEDIASUBTYPE_RGB565},
                    SubtypeCase{"Masks555", 16, BI_BITFIELDS, {0x7C00, 0x03E0, 0x001F}, MEDIASUBTYPE_RGB555},
                    SubtypeCase{"UnknownMasks16", 16, BI_BITFIELDS, {0x000F, 0x00F0, 0x0F00}, GUID_NULL},
                    SubtypeCase{"Rgb24", 24, BI_RGB, {}, MEDIASUBTYPE_RGB24},
                    SubtypeCase{"Rgb32", 32, BI_RGB, {}, MEDIASUBTYPE_RGB32},
                    SubtypeCase{"Masks888", 32, BI_BITFIELDS, {0xFF0000, 0x00FF00, 0x0000FF}, MEDIASUBTYPE_RGB32},
                    SubtypeCase{"FourccYuy2", 16, MAKEFOURCC('Y', 'U', 'Y', '2'), {}, MEDIASUBTYPE_YUY2}),
    [](const testing::TestParamInfo<SubtypeCase>& info) { return std::string(info.param.what); });

TEST(MediaTypeHelpers, BitmapSubtypeOfNothingIsNull)
{
    // A null header yields GUID_NULL rather than failing.
    EXPECT_EQ(GetBitmapSubtype(nullptr), GUID_NULL);
}

} // namespace
