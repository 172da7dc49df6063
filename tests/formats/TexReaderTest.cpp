// Reading TEX files: the header, counting maps from the file's size, loading one chosen map, copying the
// TEX values of an existing file, and the texts of format codes and flags.
#include "FormatTestSupport.h"

#include "MyTex.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace formattest;
using namespace testsupport;

namespace {

// Checks the TEX reader against files built in memory and written to a scratch folder. The
// fixture's helpers turn bytes into a file; tests then either open a stream and call ReadTexHeader
// and CountTexMaps themselves, or hand the path to LoadTex or LoadTexParams. A map counts as soon
// as the file has a byte beyond the map's start, and the chosen map number is brought into that
// count before any pixel is read. Expected pixels are cut straight out of the fixture bytes, so
// they do not depend on the reader. The last tests need no file and compare the texts for format
// codes and flags.
class TexFile : public ::testing::Test {
protected:
    // Gives back the path for opening. The default name is shared, so a second call in the same
    // test replaces the first file under the same path, which the header test relies on when it
    // shortens its file.
    std::string Put(const TBytes& Bytes, const std::string& Name = "t.tex") {
        const std::string Path = Dir.Path(Name);
        WriteFile(Path, Bytes);
        return Path;
    }
    // Runs both header steps on one stream and returns the filled header. It has its own file name
    // and so leaves a file from Put's default name alone.
    STexHeader Count(const TBytes& Bytes) {
        const std::string Path = Put(Bytes, "count.tex");
        platform::TFileStream Stream(Path, platform::fmOpenRead);
        STexHeader Header;
        // The order matters: counting works from the size and format that this call puts into the
        // header.
        ReadTexHeader(Stream, Header);
        CountTexMaps(Stream, Header);
        EXPECT_EQ(Stream.Position(), int64_t(Bytes.size())); // left at its end
        return Header;
    }
    // GoogleTest builds a new fixture object for each test, so every test starts with its own
    // folder object.
    TScratchDir Dir;
};

TEST_F(TexFile, HeaderFieldsAreLittleEndianAndShortFilesLeaveZeros) {
    // The two bytes of each word differ, so a swapped byte order shows as a wrong value.
    const TBytes Full = MakeTexHeader(0x1234, 0xABCD, 18, 0x0F0E, 0xBEEF, 0xDEADBEEF);
    const std::string Path = Put(Full);
    {
        // The inner block ends this stream's life before the same path is written again below.
        platform::TFileStream Stream(Path, platform::fmOpenRead);
        STexHeader H;
        H.MapsCount = 77;
        ReadTexHeader(Stream, H);
        EXPECT_EQ(H.Width, 0x1234);
        EXPECT_EQ(H.Height, 0xABCD);
        EXPECT_EQ(H.Format, 18);
        EXPECT_EQ(H.MipmapFlags, 0x0F0E);
        EXPECT_EQ(H.Unknown, 0xBEEF);
        EXPECT_EQ(H.FlagBits, 0xDEADBEEFu);
        EXPECT_EQ(H.MapsCount, 77); // never read from a file
        EXPECT_EQ(Stream.Position(), 14);
    }
    // Cut inside the flag word: its missing high bytes read 0.
    Put(Truncated(Full, 12));
    platform::TFileStream Stream(Path, platform::fmOpenRead);
    STexHeader H;
    ReadTexHeader(Stream, H);
    EXPECT_EQ(H.Unknown, 0xBEEF);
    // The flag word sits at bytes 10 to 13 as EF BE AD DE. A file of 12 bytes holds the first two,
    // giving 0x0000BEEF.
    EXPECT_EQ(H.FlagBits, 0xBEEFu);
}

// A header that already holds values: at every cut of the file, the bytes it lacks keep the header's
// previous bytes, also inside a field cut in two, and the stream stops at the cut.
TEST_F(TexFile, ShortFilesKeepTheBytesTheyLackInAHeaderThatHoldsValues) {
    const TBytes Full = MakeTexHeader(0x1234, 0xABCD, 18, 0x0F0E, 0xBEEF, 0xDEADBEEF);
    // The same values as in the header H below, laid out as file bytes. This lets the expected
    // result be put together byte by byte instead of field by field.
    const TBytes Old = MakeTexHeader(0x5566, 0x7788, 0x99AA, 0xBBCC, 0xDDEE, 0x01020304);
    // Runs from an empty file (0) to the whole header (14), so each field is met missing, cut in
    // half and complete.
    for (size_t Cut = 0; Cut <= Full.size(); ++Cut) {
        SCOPED_TRACE(Cut);
        const std::string Path = Put(Truncated(Full, Cut));
        platform::TFileStream Stream(Path, platform::fmOpenRead);
        STexHeader H{0x5566, 0x7788, 0x99AA, 0xBBCC, 0xDDEE, 0x01020304, 9};
        ReadTexHeader(Stream, H);
        TBytes Want = Old;
        // Lays the bytes the file holds over the old ones. With Cut 3, byte 2 is the new 0xCD and
        // byte 3 the old 0x77, so the height must come out as 0x77CD.
        std::copy(Full.begin(), Full.begin() + long(Cut), Want.begin());
        // Puts two bytes together low byte first, by arithmetic, so the expected value does not
        // depend on the machine's own byte order.
        auto Word = [&](size_t At) { return uint16_t(Want[At] | Want[At + 1] << 8); };
        EXPECT_EQ(H.Width, Word(0));
        EXPECT_EQ(H.Height, Word(2));
        EXPECT_EQ(H.Format, Word(4));
        EXPECT_EQ(H.MipmapFlags, Word(6));
        EXPECT_EQ(H.Unknown, Word(8));
        EXPECT_EQ(H.FlagBits, uint32_t(Word(10)) | uint32_t(Word(12)) << 16);
        EXPECT_EQ(H.MapsCount, 9);
        EXPECT_EQ(Stream.Position(), int64_t(Cut));
    }
}

TEST_F(TexFile, WriteTexHeaderWritesFourteenBytesInFileOrder) {
    const std::string Path = Dir.Path("h.tex");
    {
        platform::TFileStream Stream(Path, platform::fmCreate);
        // The last value, the map count of 200, has no place in the file: the fourteen bytes
        // expected below do not contain it.
        STexHeader H{0x0102, 0x0304, 14, 0x0506, 0x0708, 0x090A0B0C, 200};
        WriteTexHeader(Stream, H);
        // An ASSERT, because comparing the file's bytes makes no sense if the commit failed.
        ASSERT_TRUE(Stream.Commit());
    }
    EXPECT_EQ(ReadFile(Path), (TBytes{2, 1, 4, 3, 14, 0, 6, 5, 8, 7, 0x0C, 0x0B, 0x0A, 0x09}));
}

// One file to count: a fixture of Maps complete maps, then lengthened or cut by Delta bytes.
struct TCountCase {
    const char* Name;
    uint16_t Width, Height, Format;
    int Maps;     // maps the fixture holds
    int Delta;    // bytes added (or, negative, cut) at the end
    int Expected; // maps counted
};
// GoogleTest finds this by its name and uses it to show the case in messages; without it the
// struct would be printed as raw bytes.
inline void PrintTo(const TCountCase& C, std::ostream* Out) {
    *Out << C.Name;
}

// Takes WithParamInterface and not TestWithParam, because the latter derives from ::testing::Test
// as well and would give the class that base twice.
class CountTexMapsCases : public TexFile, public ::testing::WithParamInterface<TCountCase> {};

TEST_P(CountTexMapsCases, CountsFromTheFilesSize) {
    const TCountCase C = GetParam();
    TBytes Bytes = MakeTex(C.Width, C.Height, C.Format, 0, 0, 0, C.Maps);
    // The sign is removed before the conversion to size_t, and a fill byte is needed only when the
    // file grows.
    if (C.Delta < 0)
        Bytes.resize(Bytes.size() - size_t(-C.Delta));
    else
        Bytes.resize(Bytes.size() + size_t(C.Delta), 0xAA);
    EXPECT_EQ(Count(Bytes).MapsCount, C.Expected);
}

// A 4 x 4 RGB file has maps of 48, 12 and 3 bytes starting at 14, 62 and 74, and ends at 77. One
// byte more reaches the start of map 4, which is 0 x 0 but counted; two bytes less still leave one
// byte of map 3. Counting ends at the first empty map: with width 0 all maps would start at byte
// 14, yet one is counted. A 2 x 1 picture's second map is 1 x 0 and needs a further byte to count.
const TCountCase CountCases[] = {
    {"Exact4x4Rgb3Maps", 4, 4, 17, 3, 0, 3},
    {"OneMoreByteCountsEmptyMap", 4, 4, 17, 3, 1, 4},
    {"CutInsideLastMap", 4, 4, 17, 3, -2, 3},
    {"Exact3x5TwoMaps", 3, 5, 17, 2, 0, 2},
    {"OneMoreOn3x5", 3, 5, 17, 2, 1, 3},
    {"Exact256x128Rgba", 256, 128, 18, 3, 0, 3},
    {"Exact64x64PaletteTwoMaps", 64, 64, 1, 2, 0, 2},
    {"PaletteOnly", 64, 64, 1, 0, 0, 0},
    {"PaletteCutShort", 64, 64, 14, 0, -500, 0},
    {"OneByteIntoFirstMap", 64, 64, 14, 0, 1, 1},
    {"HeaderOnlyRgba", 8, 8, 18, 0, 0, 0},
    {"UnknownFormatOneBytePerPixelNoPalette", 4, 4, 5, 2, 0, 2},
    {"ZeroWidthCountsOneEmptyMap", 0, 9, 17, 0, 5, 1},
    {"WideSingleRow", 65535, 1, 17, 1, 0, 1},
    {"EmptySecondMapNeedsAByteBeyond", 2, 1, 18, 2, 0, 1},
    {"FullChainPlusOne", 16, 16, 1, 5, 1, 6},
};
// The case's Name becomes part of the test's name, so names in the table must be unique and made
// of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Files, CountTexMapsCases, ::testing::ValuesIn(CountCases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

TEST_F(TexFile, CountingHugeHeadersStaysInSixtyFourBits) {
    // 65,535 x 65,535 x 4 bytes: map 1 alone is beyond 4 GiB, map 2 far beyond the file's end.
    TBytes Bytes = MakeTexHeader(65535, 65535, 18);
    // 86 bytes of map 1 are there, enough to count it.
    Bytes.resize(100, 1);
    EXPECT_EQ(Count(Bytes).MapsCount, 1);

    // A sparse file that really holds all 17 maps of a 65,535 x 65,535 palette texture.
    const uint64_t Size = TexFileSize(65535, 65535, 1, 16) + 1;
    // Map 16 is 1 x 1 and map 17 is 0 x 0, since 65535 >> 16 is 0. The extra byte in Size is what
    // makes the empty map 17 count.
    const std::string Path = Put(MakeTexHeader(65535, 65535, 1), "sparse.tex");
    // Growing a file with truncate leaves a hole that reads as zeros, so more than 5 GB of length
    // costs next to no writing. An off_t has to hold that length.
    ASSERT_EQ(truncate(Path.c_str(), off_t(Size)), 0);
    platform::TFileStream Stream(Path, platform::fmOpenRead);
    STexHeader H;
    ReadTexHeader(Stream, H);
    CountTexMaps(Stream, H);
    EXPECT_EQ(H.MapsCount, 17);
}

TEST_F(TexFile, WorkedExampleOffsetsHold) {
    // Each map filled with its own number, so an offset error shows as a wrong value.
    auto ByMap = [](int Map, int, int, int) { return uint8_t(Map * 40); };
    // Map 1 takes 256 x 128 x 4 = 131072 bytes from 14, map 2 takes 32768 from 131086, and map 3
    // takes 8192 from 163854, ending at 172046.
    const TBytes Rgba = MakeTex(256, 128, 18, 0, 0, 0, 3, ByMap);
    ASSERT_EQ(Rgba.size(), 172046u);
    EXPECT_EQ(Rgba[14], 40);
    EXPECT_EQ(Rgba[131085], 40);
    EXPECT_EQ(Rgba[131086], 80);
    EXPECT_EQ(Rgba[163853], 80);
    EXPECT_EQ(Rgba[163854], 120);
    const std::string Path = Put(Rgba);
    for (uint8_t MapNumber : {1, 2, 3}) {
        SCommonFormat Image;
        ASSERT_EQ(LoadTex(Path, Image, MapNumber), teOk);
        EXPECT_EQ(Image.Width, 256 >> (MapNumber - 1));
        EXPECT_EQ(Image.Height, 128 >> (MapNumber - 1));
        EXPECT_EQ(Image.RGBA[0].Red, MapNumber * 40);
        // The first pixel's red and the last pixel's alpha are the first and last byte of the map,
        // so a shift in either direction is noticed.
        EXPECT_EQ(Image.RGBA[Image.RGBA.Length() - 1].Alpha, MapNumber * 40);
    }

    // The palette moves map 1 to 14 + 1024 = 1038; its 4096 bytes end before 5134, where the 1024
    // bytes of map 2 begin.
    const TBytes Pal = MakeTex(64, 64, 1, 0, 0, 0, 2, ByMap);
    ASSERT_EQ(Pal.size(), 6158u);
    EXPECT_EQ(Pal[1038], 40);
    EXPECT_EQ(Pal[5133], 40);
    EXPECT_EQ(Pal[5134], 80);
}

TEST_F(TexFile, LoadTexReadsTheChosenMapExactly) {
    for (uint16_t Format : {tfP, tfPA, tfRGB, tfRGBA}) {
        const TBytes Bytes = MakeTex(13, 7, Format, 3, 0x55AA, 0x01020304, 3);
        const std::string Path = Put(Bytes);
        // The file has three maps. 0 must act as 1, while 9 and 255 must act as 3.
        for (uint8_t MapNumber : {0, 1, 2, 3, 9, 255}) {
            // The record starts out holding another picture, so values or buffers that the load
            // fails to replace show up in the checks.
            SCommonFormat Image = MakeHeldImage();
            ASSERT_EQ(LoadTex(Path, Image, MapNumber), teOk);
            const int Map = MapNumber == 0 ? 1 : std::min<int>(MapNumber, 3);
            SCOPED_TRACE("format " + std::to_string(Format) + " map " + std::to_string(MapNumber));
            // Sizes halve and round down: 13 x 7, then 6 x 3, then 3 x 1.
            EXPECT_EQ(Image.Width, 13 >> (Map - 1));
            EXPECT_EQ(Image.Height, 7 >> (Map - 1));
            EXPECT_EQ(Image.MapsCount, 3);
            EXPECT_EQ(Image.TexFormat, Format);
            EXPECT_EQ(Image.MipmapFlags, 3);
            EXPECT_EQ(Image.Unknown, 0x55AA);
            EXPECT_EQ(Image.FlagBits, 0x01020304u);
            EXPECT_EQ(Image.IsPalette, Format == tfP || Format == tfPA);
            EXPECT_EQ(Image.HasAlpha, Format == tfPA || Format == tfRGBA);
            // For RGB and map 2 the offset is 14 + 13 * 7 * 3 = 287 and the length 6 * 3 * 3 = 54.
            const uint64_t Offset = TexMapOffset(13, 7, Format, Map);
            const uint64_t Length = TexMapBytes(13, 7, Format, Map);
            const TBytes Expected(Bytes.begin() + long(Offset), Bytes.begin() + long(Offset + Length));
            // IsPalette has to be asked first: format PA sets HasAlpha too, but its pixels are in
            // Indices.
            const TBytes Got = Image.IsPalette  ? BytesOf(Image.Indices)
                               : Image.HasAlpha ? BytesOf(Image.RGBA)
                                                : BytesOf(Image.RGB);
            EXPECT_EQ(Got, Expected);
            if (Image.IsPalette) {
                // The palette belongs to the whole file and is the same whichever map was chosen.
                EXPECT_EQ(BytesOf(Image.Palette), TBytes(Bytes.begin() + 14, Bytes.begin() + 1038));
            }
            // The layouts not in use stay empty, whatever the record held before.
            EXPECT_EQ(Image.RGBA.Empty(), Image.IsPalette || !Image.HasAlpha);
            EXPECT_EQ(Image.RGB.Empty(), Image.IsPalette || Image.HasAlpha);
            EXPECT_EQ(Image.Palette.Empty(), !Image.IsPalette);
        }
    }
}

TEST_F(TexFile, ShortAndOverlongFilesReadWhatTheyHold) {
    // One byte past the last map: map 4 is counted and reads as an empty picture.
    TBytes Bytes = MakeTex(4, 4, 17, 0, 0, 0, 3);
    Bytes.push_back(9);
    std::string Path = Put(Bytes);
    // The same record serves all three loads, so each one also has to replace the size and pixels
    // left by the one before.
    SCommonFormat Image;
    ASSERT_EQ(LoadTex(Path, Image, 4), teOk);
    EXPECT_EQ(Image.MapsCount, 4);
    EXPECT_EQ(Image.Width, 0);
    EXPECT_EQ(Image.Height, 0);
    EXPECT_TRUE(Image.RGB.Empty());

    // Last two bytes missing: map 3 is one pixel whose green and blue read 0.
    Bytes = MakeTex(4, 4, 17, 0, 0, 0, 3, [](int, int, int, int) { return uint8_t(0x77); });
    Bytes.resize(Bytes.size() - 2);
    Path = Put(Bytes);
    ASSERT_EQ(LoadTex(Path, Image, 3), teOk);
    EXPECT_EQ(Image.MapsCount, 3);
    // Stops the test here if no pixel came, because the lines below index pixel 0.
    ASSERT_EQ(Image.RGB.Length(), 1u);
    EXPECT_EQ(Image.RGB[0].Red, 0x77);
    EXPECT_EQ(Image.RGB[0].Green, 0);
    EXPECT_EQ(Image.RGB[0].Blue, 0);

    // 3 x 5 with one byte more: map 3 is 0 x 1.
    Bytes = MakeTex(3, 5, 17, 0, 0, 0, 2);
    // The 65 bytes of header and two maps become 66, so map 3 counts; its size is 3 >> 2 = 0 by 5
    // >> 2 = 1.
    Bytes.push_back(1);
    Path = Put(Bytes);
    ASSERT_EQ(LoadTex(Path, Image, 3), teOk);
    EXPECT_EQ(Image.Width, 0);
    EXPECT_EQ(Image.Height, 1);
}

// With a count of 0 there is no map to limit the request to, so a request for map 5 falls back to
// the full size of 6 x 4, with its buffer sized and zeroed.
TEST_F(TexFile, FilesWithoutMapsLoadTheFullSizeMapAsZeros) {
    for (uint16_t Format : {tfP, tfRGBA}) {
        TBytes Bytes = MakeTex(6, 4, Format, 0, 0, 0, 0);
        const std::string Path = Put(Bytes);
        SCommonFormat Image;
        ASSERT_EQ(LoadTex(Path, Image, 5), teOk);
        EXPECT_EQ(Image.MapsCount, 0);
        EXPECT_EQ(Image.Width, 6);
        EXPECT_EQ(Image.Height, 4);
        const TBytes Pixels = Format == tfP ? BytesOf(Image.Indices) : BytesOf(Image.RGBA);
        EXPECT_EQ(Pixels, TBytes(Format == tfP ? 24 : 96, 0));
        if (Format == tfP) {
            EXPECT_EQ(BytesOf(Image.Palette), TBytes(Bytes.begin() + 14, Bytes.end()));
        }
    }
    // A palette cut short: the missing entries read 0.
    TBytes Bytes = MakeTex(2, 2, tfPA, 0, 0, 0, 1);
    // Leaves 25 whole palette entries of four bytes; the other 1024 - 100 = 924 bytes and all four
    // indices are missing.
    Bytes.resize(14 + 100);
    SCommonFormat Image;
    ASSERT_EQ(LoadTex(Put(Bytes), Image, 1), teOk);
    const TBytes Palette = BytesOf(Image.Palette);
    EXPECT_EQ(TBytes(Palette.begin(), Palette.begin() + 100), TBytes(Bytes.begin() + 14, Bytes.end()));
    EXPECT_EQ(TBytes(Palette.begin() + 100, Palette.end()), TBytes(924, 0));
    EXPECT_EQ(BytesOf(Image.Indices), TBytes(4, 0));
}

// The result is teUnsupportedFormat, but the record is still replaced: it becomes a black RGB
// picture of the chosen map's size.
TEST_F(TexFile, UnsupportedFormatsLeaveABlankImageWithTheHeaderValues) {
    struct TCase {
        const char* Name;
        TBytes Bytes;
        uint8_t MapNumber;
        uint16_t Width, Height, Format;
        uint8_t Maps;
    };
    // Maps of an unknown code are counted at one byte per pixel, so the 8 x 4 files hold maps of
    // 32, 8 and 2 bytes. The blank picture has three bytes per pixel all the same: 4 x 2 x 3 = 24
    // for the second map.
    const TCase Cases[] = {
        {"SixByteFile", Truncated(MakeTexHeader(5, 3, 0), 6), 1, 5, 3, 0, 0},
        {"Format5", MakeTex(8, 4, 5, 2, 3, 4, 3), 1, 8, 4, 5, 3},
        {"Format5SecondMap", MakeTex(8, 4, 5, 2, 3, 4, 3), 2, 4, 2, 5, 3},
        {"Format65535HeaderOnly", MakeTexHeader(9, 9, 65535), 1, 9, 9, 65535, 0},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        SCommonFormat Image = MakeHeldImage();
        EXPECT_EQ(LoadTex(Put(C.Bytes), Image, C.MapNumber), teUnsupportedFormat);
        EXPECT_FALSE(Image.IsPalette);
        EXPECT_FALSE(Image.HasAlpha);
        EXPECT_EQ(Image.TexFormat, C.Format);
        EXPECT_EQ(Image.MapsCount, C.Maps);
        EXPECT_EQ(Image.Width, C.Width);
        EXPECT_EQ(Image.Height, C.Height);
        EXPECT_EQ(BytesOf(Image.RGB), TBytes(size_t(C.Width) * C.Height * 3, 0));
        EXPECT_TRUE(Image.RGBA.Empty() && Image.Palette.Empty() && Image.Indices.Empty());
    }
    SCommonFormat Image;
    LoadTex(Put(MakeTex(8, 4, 5, 2, 3, 4, 1)), Image, 1);
    EXPECT_EQ(Image.MipmapFlags, 2);
    EXPECT_EQ(Image.Unknown, 3);
    EXPECT_EQ(Image.FlagBits, 4u);
}

TEST_F(TexFile, FilesThatCannotBeOpenedLeaveTheImageUntouched) {
    const std::string Unreadable = Put(MakeTex(4, 4, 17, 0, 0, 0, 1), "locked.tex");
    chmod(Unreadable.c_str(), 0);
    const bool CanStillRead = access(Unreadable.c_str(), R_OK) == 0; // root reads anything
    // Three ways to fail: no such file, a folder, and a file without read permission.
    for (const std::string& Path : {Dir.Path("missing.tex"), Dir.Path(), Unreadable}) {
        if (Path == Unreadable && CanStillRead)
            continue;
        SCommonFormat Image = MakeHeldImage();
        // The snapshot is compared as a whole afterwards, so a header value stored before the
        // failure would be noticed.
        const auto Before = Snapshot(Image);
        EXPECT_EQ(LoadTex(Path, Image, 1), teFileError) << Path;
        EXPECT_TRUE(Snapshot(Image) == Before) << Path;
    }
}

TEST_F(TexFile, HugeHeaderInATinyFileNeverReadsBeyondItsBuffers) {
    TBytes Bytes = MakeTexHeader(65535, 65535, 18);
    Bytes.resize(100, 0xEE);
    const std::string Path = Put(Bytes);
    TMemoryLimit Limit(1 << 20); // 16 GiB of pixels cannot be had
    SCommonFormat Image;
    // Lack of memory is not reported as an error. The size is set and the pixel buffer is empty,
    // so a caller has to look at the buffer's length and not trust Width and Height alone.
    EXPECT_EQ(LoadTex(Path, Image, 1), teOk);
    EXPECT_EQ(Image.Width, 65535);
    EXPECT_EQ(Image.Height, 65535);
    EXPECT_EQ(Image.MapsCount, 1);
    EXPECT_TRUE(Image.RGBA.Empty()); // nothing read into a buffer that failed to be sized

    // Only one map is counted, so asking for map 9 still asks for the full size.
    SCommonFormat Again;
    EXPECT_EQ(LoadTex(Path, Again, 9), teOk);
    EXPECT_EQ(Again.Width, 65535);
    EXPECT_TRUE(Again.RGBA.Empty());
}

TEST_F(TexFile, OutOfMemoryForIndicesStillReadsThePalette) {
    const TBytes Bytes = MakeTex(200, 200, tfPA, 0, 0, 0, 1);
    const std::string Path = Put(Bytes);
    // 1024 bytes of palette fit into this limit, the 200 x 200 = 40000 bytes of indices do not.
    TMemoryLimit Limit(2048);
    SCommonFormat Image;
    EXPECT_EQ(LoadTex(Path, Image, 1), teOk);
    EXPECT_EQ(BytesOf(Image.Palette), TBytes(Bytes.begin() + 14, Bytes.begin() + 1038));
    EXPECT_TRUE(Image.Indices.Empty());
}

TEST_F(TexFile, LoadTexParamsCopiesOnlyTheTexValues) {
    const std::string Path = Put(MakeTex(16, 8, tfP, 3, 0xABCD, 0x11223344, 2));
    SCommonFormat Image = MakeHeldImage();
    const auto Before = Snapshot(Image);
    LoadTexParams(Path, Image);
    EXPECT_EQ(Image.MipmapFlags, 3);
    EXPECT_EQ(Image.MapsCount, 2);
    EXPECT_EQ(Image.Unknown, 0xABCD);
    EXPECT_EQ(Image.FlagBits, 0x11223344u);
    // The file is a palette file, yet the record's own format code and layout stay as they were:
    // the four values above are all that is taken over.
    EXPECT_EQ(Image.TexFormat, Before.TexFormat);
    EXPECT_EQ(Image.Width, Before.Width);
    EXPECT_EQ(Image.IsPalette, Before.IsPalette);
    EXPECT_EQ(BytesOf(Image.RGBA), Before.RGBA);

    SCommonFormat Other = MakeHeldImage();
    LoadTexParams(Dir.Path("missing.tex"), Other);
    EXPECT_TRUE(Snapshot(Other) == Before);
    // A folder is not a file: nothing happens either.
    LoadTexParams(Dir.Path(), Other);
    EXPECT_TRUE(Snapshot(Other) == Before);
}

// Unlike LoadTex, which answers teFileError, this function lets the exception through. The record
// must be unchanged when it does.
TEST_F(TexFile, LoadTexParamsRaisesTheOpenErrorForAnUnreadableFile) {
    const std::string Path = Put(MakeTex(4, 4, tfRGB, 1, 2, 3, 1), "locked.tex");
    chmod(Path.c_str(), 0);
    platform::TFileStream::RefuseOpenForTesting(Path); // root reads it despite its mode
    SCommonFormat Image = MakeHeldImage();
    const auto Before = Snapshot(Image);
    EXPECT_THROW(LoadTexParams(Path, Image), platform::EFOpenError);
    EXPECT_TRUE(Snapshot(Image) == Before);
    // The refusal is set through a static function and not tied to this test's objects, so it has
    // to be lifted by hand. EXPECT_THROW does not end the test, so this line is reached after a
    // failed check too.
    platform::TFileStream::RefuseOpenForTesting({});
}

TEST(TexTexts, FormatCodes) {
    const std::pair<uint16_t, const char*> Cases[] = {
        {1, "P (palette 256 colors)"},
        {14, "PA (palette 256 colors)"},
        {17, "RGB (24 bits)"},
        {18, "RGBA (32 bits)"},
        {5, "Unknown format (5)"},
        {0, "Unknown format (0)"},
        {65535, "Unknown format (65535)"},
        {2, "Unknown format (2)"},
    };
    for (const auto& [Code, Text] : Cases)
        EXPECT_EQ(TexFormatToText(Code), Text) << Code;
}

// Each of the four low bits adds its word, lowest bit first, and higher bits add nothing. All
// words but the last carry a trailing space, so 5 gives "Low High " with the space kept.
TEST(TexTexts, MipmapFlags) {
    const std::pair<uint16_t, const char*> Cases[] = {
        {0, ""},
        {1, "Low "},
        {2, "Medium "},
        {4, "High "},
        {8, "Very High"},
        {5, "Low High "},
        {15, "Low Medium High Very High"},
        {16, ""},
        {0xFFF0, ""},
        {0xFFFF, "Low Medium High Very High"},
        {10, "Medium Very High"},
    };
    for (const auto& [Flags, Text] : Cases)
        EXPECT_EQ(MipmapFlagsToText(Flags), Text) << Flags;
}

} // namespace
