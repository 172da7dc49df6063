// Reading and writing TGA files: the exact bytes written, the headers refused (with the record untouched
// or emptied), short and long files, and writes that fail.
#include "FormatTestSupport.h"

#include "MyTGA.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace formattest;
using namespace testsupport;

namespace {

// Drives SaveTGA and LoadTGA through real files, and the header routines directly. Most tests
// build bytes or a record, pass them through the disk with Put or Saved, and compare fields or a
// Snapshot. Refused loads fall into two groups: some header values must leave the caller's record
// as it was, others must turn it into a blank picture of the header's size. The Tga fixture
// supplies the scratch folder and a message recorder that must stay empty. Memory limits and write
// faults are local objects, so the block they stand in decides how long they act.
TBytes Hex(std::initializer_list<int> Values) {
    TBytes Out;
    for (int V : Values)
        Out.push_back(uint8_t(V));
    return Out;
}

class Tga : public ::testing::Test {
protected:
    // Calls without a name share t.tga, so a path from an earlier call then leads to the newer
    // bytes.
    std::string Put(const TBytes& Bytes, const std::string& Name = "t.tga") {
        const std::string Path = Dir.Path(Name);
        WriteFile(Path, Bytes);
        return Path;
    }
    // Saves and gives the file's bytes, checking that the record came through unchanged.
    TBytes Saved(SCommonFormat& Image) {
        const auto Before = Snapshot(Image);
        // The name is fixed: tests load saved.tga again after calling Saved, and the next call
        // replaces it.
        const std::string Path = Dir.Path("saved.tga");
        EXPECT_TRUE(SaveTGA(Path, Image));
        EXPECT_TRUE(Snapshot(Image) == Before);
        return ReadFile(Path);
    }
    TScratchDir Dir;
    TMessageRecorder Messages;
    // Refusals must be told through the return value alone: a message recorded during any test of
    // this fixture fails it.
    void TearDown() override { EXPECT_TRUE(Messages.Messages.empty()); }
};

TEST_F(Tga, TwoByTwoTrueColorIsWrittenExactly) {
    SCommonFormat Image = MakeImage(2, 2, false, false);
    Image.RGB[0] = {255, 0, 0};
    Image.RGB[1] = {0, 255, 0};
    Image.RGB[2] = {0, 0, 255};
    Image.RGB[3] = {255, 255, 255};
    // Neither value has a place in a TGA file. The bytes below must not depend on them, and the
    // loaded record gets 0 and 1 instead.
    Image.TexFormat = 17;
    Image.MapsCount = 4;
    // After the 18 header bytes the bottom row comes first, each pixel blue, green, red: RGB[2]
    // (blue) gives FF 00 00 and RGB[3] FF FF FF, then RGB[0] (red) gives 00 00 FF and RGB[1] 00 FF
    // 00.
    const TBytes Expected =
        Hex({0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02, 0x00, 0x02,
             0x00, 0x18, 0x00, 0xFF, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0xFF, 0x00, 0xFF, 0x00});
    EXPECT_EQ(Saved(Image), Expected);

    // Loading goes over a record already in use, so fields the file does not carry must be reset,
    // not kept.
    SCommonFormat Back = MakeHeldImage();
    ASSERT_TRUE(LoadTGA(Dir.Path("saved.tga"), Back));
    EXPECT_EQ(BytesOf(Back.RGB), BytesOf(Image.RGB));
    EXPECT_EQ(Back.MapsCount, 1);
    EXPECT_EQ(Back.TexFormat, 0);
    EXPECT_EQ(Back.MipmapFlags, 0);
    EXPECT_EQ(Back.Unknown, 0);
    EXPECT_EQ(Back.FlagBits, 0u);
    EXPECT_TRUE(Back.RGBA.Empty());
}

TEST_F(Tga, ColourMappedRecordIsWrittenWithThreeByteEntries) {
    for (bool Alpha : {false, true}) {
        SCommonFormat Image = MakeImage(1, 2, true, Alpha);
        // Entries are set blue, green, red, alpha, the order the file uses. 10, 20, 30 become 0A
        // 14 1E and the 40 is dropped.
        Image.Palette[0] = {10, 20, 30, 40};
        Image.Palette[1] = {1, 2, 3, 4};
        Image.Indices[0] = 1; // top row
        Image.Indices[1] = 0; // bottom row
        TBytes Expected = Hex({0x00, 0x01, 0x01, 0x00, 0x00, 0x00, 0x01, 0x18, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x02,
                               0x00, 0x08, 0x00});
        Append(Expected, Hex({0x0A, 0x14, 0x1E, 0x01, 0x02, 0x03}));
        // The map always has 256 entries, here two set and 254 zero: 18 + 256 * 3 + 2 indices =
        // 788 bytes.
        Expected.resize(Expected.size() + 254 * 3, 0);
        // Bottom row first again: index 0 of the lower pixel comes before index 1 of the upper
        // one.
        Append(Expected, Hex({0x00, 0x01}));
        ASSERT_EQ(Expected.size(), 788u);
        EXPECT_EQ(Saved(Image), Expected) << "alpha " << Alpha;

        SCommonFormat Back;
        ASSERT_TRUE(LoadTGA(Dir.Path("saved.tga"), Back));
        EXPECT_TRUE(Back.IsPalette);
        // Saving a palette loses its alpha, so the record with alpha comes back without the flag
        // and with every entry's Alpha at 0.
        EXPECT_FALSE(Back.HasAlpha);
        EXPECT_EQ(BytesOf(Back.Indices), BytesOf(Image.Indices));
        for (int E = 0; E < 256; ++E) {
            EXPECT_EQ(Back.Palette[E].Blue, Image.Palette[E].Blue);
            EXPECT_EQ(Back.Palette[E].Green, Image.Palette[E].Green);
            EXPECT_EQ(Back.Palette[E].Red, Image.Palette[E].Red);
            EXPECT_EQ(Back.Palette[E].Alpha, 0);
        }
    }
}

TEST_F(Tga, ThirtyTwoBitColourMapCarriesPaletteAlpha) {
    const TBytes File = MakeTgaPalette(5, 3, 32);
    SCommonFormat Image;
    ASSERT_TRUE(LoadTGA(Put(File), Image));
    EXPECT_TRUE(Image.IsPalette);
    EXPECT_TRUE(Image.HasAlpha);
    // 256 entries of four bytes follow the header, and the palette in memory has the same byte
    // order, so the two ranges must match directly.
    EXPECT_EQ(BytesOf(Image.Palette), TBytes(File.begin() + 18, File.begin() + 18 + 1024));
    for (int Y = 0; Y < 3; ++Y)
        for (int X = 0; X < 5; ++X)
            EXPECT_EQ(Image.Indices[uint64_t(Y) * 5 + uint64_t(X)], DefaultTgaIndex(X, Y));
    const TBytes Written = Saved(Image);
    // Saving again shrinks the entries from four bytes to three: 18 + 768 + 5 * 3 indices = 801
    // bytes instead of 1057.
    ASSERT_EQ(Written.size(), 18u + 768 + 15);
    EXPECT_EQ(Written[7], 24);
    // Third byte of entry 7 at the three-byte stride, offset 18 + 21 + 2 = 41. Entries still four
    // bytes apart would put another byte here.
    EXPECT_EQ(Written[18 + 3 * 7 + 2], DefaultPaletteByte(7, 2));
}

// Every kind the writer makes reads back to the same picture, and writing that again gives the same bytes.
TEST_F(Tga, RoundTripsAtOddSizes) {
    struct TCase {
        bool IsPalette, HasAlpha;
        uint16_t W, H;
    };
    for (const TCase C : {TCase{false, false, 113, 157}, TCase{false, true, 113, 157}, TCase{true, false, 113, 157},
                          TCase{false, true, 1, 1}, TCase{false, false, 1, 200}, TCase{true, false, 257, 1}}) {
        SCommonFormat Image = MakeImage(C.W, C.H, C.IsPalette, C.HasAlpha, TRandomBytes(C.W * 7 + C.H));
        if (C.IsPalette)
            for (int E = 0; E < 256; ++E)
                Image.Palette[E].Alpha = 0; // a palette's alpha never reaches the file
        const TBytes First = Saved(Image);
        const uint64_t Pixels = uint64_t(C.W) * C.H;
        // Rows are not padded: 113 pixels of 24 bits take 339 bytes, though that is no multiple of
        // 4. The whole 113 x 157 file is 18 + 53223 bytes.
        EXPECT_EQ(First.size(), C.IsPalette ? 18 + 768 + Pixels : 18 + (C.HasAlpha ? 4 : 3) * Pixels);
        SCommonFormat Back;
        ASSERT_TRUE(LoadTGA(Dir.Path("saved.tga"), Back));
        // The expected record is a fresh MakeImage with only the picture data copied in and
        // MapsCount set to 1, so any other field the snapshot covers must come back with
        // MakeImage's value.
        EXPECT_TRUE(Snapshot(Back) == Snapshot([&] {
                        SCommonFormat E = MakeImage(C.W, C.H, C.IsPalette, C.HasAlpha);
                        E.Palette = Image.Palette;
                        E.Indices = Image.Indices;
                        E.RGB = Image.RGB;
                        E.RGBA = Image.RGBA;
                        E.MapsCount = 1;
                        return E;
                    }()));
        EXPECT_EQ(Saved(Back), First);
    }
}

TEST_F(Tga, ReaderPutsTheFilesBottomRowAtTheBottomAndRedFirst) {
    const TBytes File = MakeTgaTrueColor(7, 5, true);
    SCommonFormat Image;
    ASSERT_TRUE(LoadTGA(Put(File), Image));
    ASSERT_EQ(Image.RGBA.Length(), 35u);
    for (int Y = 0; Y < 5; ++Y)
        for (int X = 0; X < 7; ++X) {
            const SPixelRGBA& P = Image.RGBA[uint64_t(Y) * 7 + uint64_t(X)];
            ASSERT_EQ(P.Red, DefaultTgaPixel(X, Y, 0));
            ASSERT_EQ(P.Green, DefaultTgaPixel(X, Y, 1));
            ASSERT_EQ(P.Blue, DefaultTgaPixel(X, Y, 2));
            ASSERT_EQ(P.Alpha, DefaultTgaPixel(X, Y, 3));
        }
}

// One named change to a header that would otherwise be read, so the refusal can be put down to
// that change.
struct TRefusal {
    const char* Name;
    std::function<void(TTgaFields&)> Change;
};
inline void PrintTo(const TRefusal& C, std::ostream* Out) {
    *Out << C.Name;
}

// WithParamInterface adds the parameter without a second ::testing::Test base, which TestWithParam
// would bring in beside the one from Tga.
class TgaRefusedUntouched : public Tga, public ::testing::WithParamInterface<TRefusal> {};

TEST_P(TgaRefusedUntouched, LeavesTheRecordAsItWas) {
    for (bool Palette : {false, true}) {
        TTgaFields F = Palette ? TgaPaletteFields(4, 3) : TgaTrueColorFields(4, 3, false);
        GetParam().Change(F);
        SCommonFormat Image = MakeHeldImage();
        const auto Before = Snapshot(Image);
        // 2000 bytes are more than either picture needs (36 for true colour, 768 + 12 for the
        // palette), so a short file cannot be the reason for the refusal.
        EXPECT_FALSE(LoadTGA(Put(MakeTga(F, TBytes(2000, 0x5A))), Image));
        EXPECT_TRUE(Snapshot(Image) == Before);
    }
}

// Descriptor bits: the low four count alpha bits, 16 means right to left and 32 top row first, so
// 40 is top row first with 8 alpha bits. The last case fixes the order of the checks: a zero width
// alone empties the record, but a bad IDLength must be noticed before that and leave it untouched.
const TRefusal UntouchedCases[] = {
    {"IDLength1", [](TTgaFields& F) { F.IDLength = 1; }},
    {"ColorMapStart1", [](TTgaFields& F) { F.ColorMapStart = 1; }},
    {"XOrigin1", [](TTgaFields& F) { F.XOrigin = 1; }},
    {"YOrigin1", [](TTgaFields& F) { F.YOrigin = 1; }},
    {"TopRowFirst", [](TTgaFields& F) { F.ImageDescriptor = 32; }},
    {"TopRowFirstWithAlpha", [](TTgaFields& F) { F.ImageDescriptor = 40; }},
    {"RightToLeft", [](TTgaFields& F) { F.ImageDescriptor = 16; }},
    {"OneAlphaBit", [](TTgaFields& F) { F.ImageDescriptor = 1; }},
    {"RefusedEvenWithZeroSize",
     [](TTgaFields& F) {
         F.IDLength = 3;
         F.Width = 0;
     }},
};
INSTANTIATE_TEST_SUITE_P(Headers, TgaRefusedUntouched, ::testing::ValuesIn(UntouchedCases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

TEST_F(Tga, FilesShorterThanTheHeaderAreRefusedUntouched) {
    const TBytes Full = MakeTgaTrueColor(2, 2, false);
    // All lengths below 18 used here end inside the header. At exactly 18 the header is whole, and
    // the load succeeds with all pixels missing.
    for (size_t Length : {0, 1, 12, 17}) {
        SCommonFormat Image = MakeHeldImage();
        const auto Before = Snapshot(Image);
        EXPECT_FALSE(LoadTGA(Put(Truncated(Full, Length)), Image)) << Length;
        EXPECT_TRUE(Snapshot(Image) == Before) << Length;
    }
    SCommonFormat Image;
    EXPECT_TRUE(LoadTGA(Put(Truncated(Full, 18)), Image)); // a header alone reads as a black picture
    EXPECT_EQ(BytesOf(Image.RGB), TBytes(12, 0));
}

TEST_F(Tga, MissingFilesAndFoldersAreRefusedUntouched) {
    mkfifo(Dir.Path("pipe.tga").c_str(), 0644); // opening it must not wait for a writer
    // On POSIX a folder can be opened for reading, so a successful open alone does not show that
    // there is a file to read.
    for (const std::string& Path : {Dir.Path("missing.tga"), Dir.Path(), Dir.Path("pipe.tga"), std::string()}) {
        SCommonFormat Image = MakeHeldImage();
        const auto Before = Snapshot(Image);
        EXPECT_FALSE(LoadTGA(Path, Image)) << Path;
        EXPECT_TRUE(Snapshot(Image) == Before) << Path;
    }
}

// IsPalette and HasAlpha are what the emptied record must show, not what the header seems to ask
// for: a colour-mapped header with a bad map ends with IsPalette false.
struct TBlankCase {
    const char* Name;
    TTgaFields Fields;
    bool IsPalette, HasAlpha;
};
inline void PrintTo(const TBlankCase& C, std::ostream* Out) {
    *Out << C.Name;
}

// F is taken by value, so the shared Rgb and Pal headers stay unchanged for the next case.
TTgaFields With(TTgaFields F, const std::function<void(TTgaFields&)>& Change) {
    Change(F);
    return F;
}

class TgaRefusedEmptied : public Tga, public ::testing::WithParamInterface<TBlankCase> {};

TEST_P(TgaRefusedEmptied, LeavesABlankPictureOfTheHeadersSize) {
    const TBlankCase C = GetParam();
    SCommonFormat Image = MakeHeldImage();
    // The filler is not zero and is longer than any of these pictures needs, so file bytes that
    // reached the record would show up in the zero checks below.
    EXPECT_FALSE(LoadTGA(Put(MakeTga(C.Fields, TBytes(5000, 0x5A))), Image));
    EXPECT_EQ(Image.Width, C.Fields.Width);
    EXPECT_EQ(Image.Height, C.Fields.Height);
    EXPECT_EQ(Image.MapsCount, 1);
    EXPECT_EQ(Image.TexFormat, 0);
    EXPECT_EQ(Image.MipmapFlags, 0);
    EXPECT_EQ(Image.Unknown, 0);
    EXPECT_EQ(Image.FlagBits, 0u);
    EXPECT_EQ(Image.IsPalette, C.IsPalette);
    EXPECT_EQ(Image.HasAlpha, C.HasAlpha);
    const uint64_t Pixels = uint64_t(C.Fields.Width) * C.Fields.Height;
    if (C.IsPalette) {
        // A refused header that still counts as colour-mapped keeps a full palette of 256 zeroed
        // entries, but no indices.
        EXPECT_EQ(BytesOf(Image.Palette), TBytes(1024, 0));
        EXPECT_TRUE(Image.Indices.Empty());
    } else {
        // HasAlpha picks the buffer that must be there and zeroed; the other comparison is empty
        // against empty. For 6 x 4 that is 96 bytes of RGBA or 72 of RGB. The last check of the
        // test makes sure the unused buffer has no pixels.
        EXPECT_EQ(BytesOf(C.HasAlpha ? Image.RGBA : TDynArray<SPixelRGBA>()), TBytes(C.HasAlpha ? Pixels * 4 : 0, 0));
        EXPECT_EQ(BytesOf(C.HasAlpha ? TDynArray<SPixelRGB>() : Image.RGB), TBytes(C.HasAlpha ? 0 : Pixels * 3, 0));
        EXPECT_TRUE(Image.Palette.Empty() && Image.Indices.Empty());
    }
    EXPECT_EQ(C.HasAlpha ? Image.RGB.Length() : Image.RGBA.Length(), 0u);
}

// Rgb and Pal must stay above EmptiedCases: namespace-scope objects of one source file are
// initialized in order of definition, and the table copies both.
const TTgaFields Rgb = TgaTrueColorFields(6, 4, false);
const TTgaFields Pal = TgaPaletteFields(6, 4);
// The expected flags follow two rules. HasAlpha comes from the descriptor's alpha bits, whatever
// the pixel depth says, unless the picture is accepted as colour-mapped, where the entry size
// decides. IsPalette is true only for the last case, whose header is wrong in nothing but its zero
// size.
const TBlankCase EmptiedCases[] = {
    {"RunLengthTrueColor", With(Rgb, [](auto& F) { F.ImageType = 10; }), false, false},
    {"RunLengthWithAlpha", With(TgaTrueColorFields(6, 4, true), [](auto& F) { F.ImageType = 10; }), false, true},
    {"Grey",
     With(Rgb,
          [](auto& F) {
              F.ImageType = 3;
              F.PixelDepth = 8;
          }),
     false, false},
    {"SixteenBitTrueColor", With(Rgb, [](auto& F) { F.PixelDepth = 16; }), false, false},
    {"ColourMap255", With(Pal, [](auto& F) { F.ColorMapLength = 255; }), false, false},
    {"ColourMap257", With(Pal, [](auto& F) { F.ColorMapLength = 257; }), false, false},
    {"SixteenBitEntries", With(Pal, [](auto& F) { F.ColorMapEntrySize = 16; }), false, false},
    {"ColourMappedWithAlphaBitsButBadMap",
     With(Pal,
          [](auto& F) {
              F.ColorMapLength = 16;
              // The bad map length makes the blank picture a true-colour one, so these 8 alpha
              // bits give it an RGBA buffer.
              F.ImageDescriptor = 8;
          }),
     false, true},
    {"ColourMapInTrueColor", With(Rgb, [](auto& F) { F.ColorMapType = 1; }), false, false},
    {"MapLengthInTrueColor", With(Rgb, [](auto& F) { F.ColorMapLength = 256; }), false, false},
    {"IndexedWithDepth16", With(Pal, [](auto& F) { F.PixelDepth = 16; }), false, false},
    // Depth and descriptor that disagree: refused, with the buffer the descriptor asks for.
    {"Depth24WithAlphaBits", With(Rgb, [](auto& F) { F.ImageDescriptor = 8; }), false, true},
    {"Depth32WithoutAlphaBits", With(TgaTrueColorFields(6, 4, true), [](auto& F) { F.ImageDescriptor = 0; }), false,
     false},
    {"ZeroWidth", TgaTrueColorFields(0, 4, false), false, false},
    {"ZeroHeightWithAlpha", TgaTrueColorFields(9, 0, true), false, true},
    {"ZeroSizeColourMapped", TgaPaletteFields(0, 0, 32), true, true},
};
INSTANTIATE_TEST_SUITE_P(Headers, TgaRefusedEmptied, ::testing::ValuesIn(EmptiedCases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

TEST_F(Tga, HeaderVariantsThatAreReadNormally) {
    // A stray entry size in a true-colour header, and alpha bits on a colour-mapped one.
    TTgaFields F = TgaTrueColorFields(3, 2, false);
    F.ColorMapEntrySize = 24;
    SCommonFormat Image;
    ASSERT_TRUE(LoadTGA(Put(MakeTga(F, MakeTgaTrueColorData(3, 2, 3))), Image));
    // Pixel 5 of a picture three wide is column 2 of row 1, the last one.
    EXPECT_EQ(Image.RGB[5].Blue, DefaultTgaPixel(2, 1, 2));

    TBytes Mapped = MakeTgaPalette(3, 2, 24);
    // Byte 17 is the image descriptor. With a valid map its alpha bits are ignored, and HasAlpha
    // stays false because the entries have 24 bits. Image still holds the true-colour picture
    // here, so this load must also switch its kind.
    Mapped[17] = 8;
    ASSERT_TRUE(LoadTGA(Put(Mapped), Image));
    EXPECT_TRUE(Image.IsPalette);
    EXPECT_FALSE(Image.HasAlpha);
}

TEST_F(Tga, ShortFilesLeaveTheirTopRowsBlack) {
    // Two of four rows and half a pixel present: the bottom rows read, the top ones stay 0.
    const TBytes Full = MakeTgaTrueColor(3, 4, true);
    SCommonFormat Image;
    // A row is 3 * 4 = 12 bytes, and the file starts at the bottom: 24 bytes fill rows 3 and 2,
    // and the last two are blue and green of the first pixel in row 1.
    ASSERT_TRUE(LoadTGA(Put(Truncated(Full, 18 + 2 * 12 + 2)), Image));
    for (int Y = 0; Y < 4; ++Y)
        for (int X = 0; X < 3; ++X)
            for (int C = 0; C < 4; ++C) {
                const SPixelRGBA& P = Image.RGBA[uint64_t(Y) * 3 + uint64_t(X)];
                const uint8_t Got = C == 0 ? P.Red : C == 1 ? P.Green : C == 2 ? P.Blue : P.Alpha;
                const bool Present = Y >= 2 || (Y == 1 && X == 0 && (C == 2 || C == 1)); // file bytes blue, green
                EXPECT_EQ(Got, Present ? DefaultTgaPixel(X, Y, C) : 0) << X << "," << Y << "," << C;
            }

    // A colour map cut short: the rest of the palette and every index read 0.
    const TBytes Mapped = MakeTgaPalette(2, 2, 24);
    // 30 bytes are ten entries of three bytes. Entries 0 to 9 get their colours, and the fourth
    // byte stays 0 throughout since the file has no alpha.
    ASSERT_TRUE(LoadTGA(Put(Truncated(Mapped, 18 + 30)), Image));
    const TBytes P = BytesOf(Image.Palette);
    for (int E = 0; E < 256; ++E)
        for (int C = 0; C < 4; ++C)
            ASSERT_EQ(P[size_t(E) * 4 + size_t(C)], E < 10 && C < 3 ? DefaultPaletteByte(E, C) : 0) << E;
    EXPECT_EQ(BytesOf(Image.Indices), TBytes(4, 0));
}

TEST_F(Tga, BytesAfterThePictureChangeNothing) {
    TBytes File = MakeTgaTrueColor(4, 4, false);
    SCommonFormat Plain;
    ASSERT_TRUE(LoadTGA(Put(File), Plain));
    Append(File, TBytes(26, 0xEE)); // a version 2 footer, or anything
    SCommonFormat Longer;
    ASSERT_TRUE(LoadTGA(Put(File), Longer));
    EXPECT_TRUE(Snapshot(Plain) == Snapshot(Longer));
}

TEST_F(Tga, HugeHeadersOverTinyFiles) {
    TBytes Huge = MakeTgaHeader(TgaTrueColorFields(65535, 65535, true));
    Huge.resize(100, 7);
    {
        // The picture would need 65535 * 65535 * 4 bytes, about 17 GB and more than 32 bits can
        // count, against a limit of 64 MiB. The block ends the limit before the next picture is
        // loaded.
        TMemoryLimit Limit(64 << 20);
        SCommonFormat Image = MakeHeldImage();
        EXPECT_FALSE(LoadTGA(Put(Huge), Image)); // the buffers cannot be had: emptied, no pixels
        // The size stays the header's although no pixels exist, so after a false return Width and
        // Height do not tell how long the buffers are.
        EXPECT_EQ(Image.Width, 65535);
        EXPECT_TRUE(Image.HasAlpha);
        EXPECT_TRUE(Image.RGBA.Empty() && Image.RGB.Empty());
        EXPECT_EQ(Image.MapsCount, 1);
    }
    // Wide enough for the file to end inside the bottom row (and small enough, under 64 MiB, for the
    // short-file rule to hold): only its first pixels arrive.
    TBytes Wide = MakeTgaHeader(TgaTrueColorFields(65535, 340, false));
    // The full picture takes 65535 * 340 * 3 = 66,845,700 bytes, just under 64 MiB (67,108,864).
    Wide.resize(100, 7);
    SCommonFormat Image;
    ASSERT_TRUE(LoadTGA(Put(Wide), Image));
    // Index of the first pixel in the last row, which is where the first pixel in the file
    // belongs.
    const uint64_t Bottom = uint64_t(339) * 65535;
    EXPECT_EQ(Image.RGB[Bottom].Red, 7);
    // 82 bytes of pixels: 27 whole pixels, then the blue of the 28th.
    EXPECT_EQ(Image.RGB[Bottom + 26].Red, 7);
    EXPECT_EQ(Image.RGB[Bottom + 27].Blue, 7);
    EXPECT_EQ(Image.RGB[Bottom + 27].Green, 0);
    EXPECT_EQ(Image.RGB[Bottom + 27].Red, 0);
    EXPECT_EQ(Image.RGB[Bottom + 28].Blue, 0);
    EXPECT_EQ(Image.RGB[0].Red, 0);
}

TEST_F(Tga, SaveRefusesPicturesWithoutRowsOrColumns) {
    for (auto [W, H] : {std::pair<uint16_t, uint16_t>{0, 3}, {3, 0}, {0, 0}})
        for (bool IsPalette : {false, true}) {
            // Passing !IsPalette as the alpha flag makes the two rounds an RGBA picture and a
            // palette without alpha.
            SCommonFormat Image = MakeImage(W, H, IsPalette, !IsPalette);
            EXPECT_FALSE(SaveTGA(Dir.Path("empty.tga"), Image));
        }
    // No file at all, not even an empty one: the size must be refused before anything is left in
    // the folder.
    EXPECT_TRUE(Dir.Entries().empty());
    // An existing file of that name stays as it was.
    const std::string Existing = Put(TBytes{1, 2, 3}, "existing.tga");
    SCommonFormat Image = MakeImage(0, 5, false, false);
    EXPECT_FALSE(SaveTGA(Existing, Image));
    EXPECT_EQ(ReadFile(Existing), (TBytes{1, 2, 3}));
}

TEST_F(Tga, SaveReportsTargetsThatCannotBeCreated) {
    SCommonFormat Image = MakeImage(2, 2, false, true, TRandomBytes(1));
    const auto Before = Snapshot(Image);
    EXPECT_FALSE(SaveTGA(Dir.Path("no/such/folder/x.tga"), Image));
    EXPECT_FALSE(SaveTGA(Dir.Path(), Image));
    const std::string ReadOnly = Put(TBytes{9, 9}, "readonly.tga");
    // Replacing a file by renaming another over it needs write permission on the folder only, so
    // the refusal of a read-only target does not come from a rename by itself.
    chmod(ReadOnly.c_str(), 0444);
    EXPECT_FALSE(SaveTGA(ReadOnly, Image));
    EXPECT_EQ(ReadFile(ReadOnly), (TBytes{9, 9}));
    EXPECT_TRUE(Snapshot(Image) == Before);
    // The failed saves must not leave a partial or temporary file beside the target.
    EXPECT_EQ(Dir.Entries(), (std::vector<std::string>{"readonly.tga"}));
}

// A disk that fills up while the file is written: false, the old file intact, no temporary file behind.
TEST_F(Tga, FailedWritesLeaveTheOldFileInPlace) {
    const std::string Path = Put(TBytes{4, 5, 6, 7}, "target.tga");
    for (bool IsPalette : {false, true}) {
        SCommonFormat Image = MakeImage(40, 30, IsPalette, false, TRandomBytes(2));
        const auto Before = Snapshot(Image);
        // The budgets stop the write before the first byte, inside the header, right after it
        // (18), inside the data, after header and palette (18 + 768 = 786), and one byte before
        // the end of the true-colour file.
        for (int64_t Budget : {0, 1, 17, 18, 500, 786, 18 + 40 * 30 * 3 - 1}) {
            // The colour-mapped file is only 18 + 768 + 1200 = 1986 bytes long, so the largest
            // budget, 3617, would let it finish.
            if (IsPalette && Budget >= 18 + 768 + 1200)
                continue;
            TWriteFault Fault(Budget);
            EXPECT_FALSE(SaveTGA(Path, Image)) << Budget;
        }
        EXPECT_TRUE(Snapshot(Image) == Before);
    }
    EXPECT_EQ(ReadFile(Path), (TBytes{4, 5, 6, 7}));
    EXPECT_EQ(Dir.Entries(), (std::vector<std::string>{"target.tga"}));

    // With no fault active the same kind of picture goes to the same target, which shows that the
    // budget caused the failures above.
    SCommonFormat Image = MakeImage(40, 30, false, false, TRandomBytes(2));
    EXPECT_TRUE(SaveTGA(Path, Image));
    EXPECT_EQ(ReadFile(Path).size(), 18u + 3600);
}

TEST_F(Tga, OutOfMemoryWhileReadingGivesFalseWithTheRecordEmptied) {
    const std::string Path = Put(MakeTgaTrueColor(300, 300, false));
    // The pixels need 300 * 300 * 3 = 270,000 bytes, far over this limit, so the header is read
    // but the buffer cannot be had.
    TMemoryLimit Limit(1000);
    SCommonFormat Image = MakeHeldImage();
    EXPECT_FALSE(LoadTGA(Path, Image));
    EXPECT_EQ(Image.Width, 300);
    EXPECT_EQ(Image.MapsCount, 1);
    EXPECT_TRUE(Image.RGB.Empty() && Image.RGBA.Empty());
    EXPECT_EQ(Image.TexFormat, 0);
}

TEST(TgaHeaders, MakersFillEveryField) {
    STGAHeader H;
    // The 9s sit in fields the makers take no argument for. H is then reused for all three calls,
    // so a value left over from the call before, such as depth 32 or descriptor 8, would show.
    H.IDLength = 9;
    H.XOrigin = 9;
    MakeTGAHeaderTrueColor(H, 300, 200, true);
    EXPECT_EQ(H.IDLength, 0);
    EXPECT_EQ(H.XOrigin, 0);
    EXPECT_EQ(H.ImageType, 2);
    EXPECT_EQ(H.PixelDepth, 32);
    EXPECT_EQ(H.ImageDescriptor, 8);
    MakeTGAHeaderTrueColor(H, 1, 2, false);
    EXPECT_EQ(H.PixelDepth, 24);
    EXPECT_EQ(H.ImageDescriptor, 0);
    EXPECT_EQ(H.Width, 1);
    EXPECT_EQ(H.Height, 2);
    H.YOrigin = 4;
    // Takes no alpha flag: the header is always for 256 entries of 24 bits with 8-bit indices.
    MakeTGAHeaderPalette(H, 7, 8);
    EXPECT_EQ(H.YOrigin, 0);
    EXPECT_EQ(H.ColorMapType, 1);
    EXPECT_EQ(H.ImageType, 1);
    EXPECT_EQ(H.ColorMapLength, 256);
    EXPECT_EQ(H.ColorMapEntrySize, 24);
    EXPECT_EQ(H.PixelDepth, 8);
    EXPECT_EQ(H.ImageDescriptor, 0);
    EXPECT_EQ(H.Width, 7);
    EXPECT_EQ(H.Height, 8);
}

TEST(TgaHeaders, HeaderGoesOutFieldByFieldLittleEndian) {
    TScratchDir Dir;
    const std::string Path = Dir.Path("h.tga");
    // Written low byte first, these fields give the bytes 1 to 18 in order: 0x0504 becomes 4, 5 at
    // offsets 3 and 4. A swapped pair, a misplaced field or a padding byte would break the
    // sequence.
    const STGAHeader H{1, 2, 3, 0x0504, 0x0706, 8, 0x0A09, 0x0C0B, 0x0E0D, 0x100F, 0x11, 0x12};
    {
        // The block closes the writing stream before the file is read back, after Commit has
        // reported success.
        platform::TFileStream Stream(Path, platform::fmCreate);
        WriteTGAHeader(Stream, H);
        ASSERT_TRUE(Stream.Commit());
    }
    const TBytes Bytes = ReadFile(Path);
    ASSERT_EQ(Bytes.size(), 18u);
    for (size_t I = 0; I < 18; ++I)
        EXPECT_EQ(Bytes[I], I + 1);
    platform::TFileStream Stream(Path, platform::fmOpenRead);
    STGAHeader Back;
    ReadTGAHeader(Stream, Back);
    EXPECT_EQ(Back.ColorMapStart, 0x0504);
    EXPECT_EQ(Back.ColorMapLength, 0x0706);
    EXPECT_EQ(Back.Height, 0x100F);
    EXPECT_EQ(Back.ImageDescriptor, 0x12);
}

TEST(TgaHeaders, BytesAShortStreamLacksKeepTheFieldsValues) {
    TScratchDir Dir;
    const std::string Path = Dir.Path("short.tga");
    WriteFile(Path, {1, 2, 3, 4, 5, 6, 7, 8, 9}); // ends inside XOrigin
    platform::TFileStream Stream(Path, platform::fmOpenRead);
    // Each byte has its own value, so the checks can tell which ones were replaced.
    STGAHeader H{0xA1, 0xA2, 0xA3, 0xB4B3, 0xB6B5, 0xA7, 0xB9B8, 0xBBBA, 0xBDBC, 0xBFBE, 0xC0, 0xC1};
    ReadTGAHeader(Stream, H);
    EXPECT_EQ(H.IDLength, 1);
    EXPECT_EQ(H.ColorMapStart, 0x0504);
    EXPECT_EQ(H.ColorMapEntrySize, 8);
    // The ninth byte is the low half of XOrigin: 0xB9B8 keeps its high byte and becomes 0xB909.
    // The fields after it keep their starting values.
    EXPECT_EQ(H.XOrigin, 0xB909);
    EXPECT_EQ(H.YOrigin, 0xBBBA);
    EXPECT_EQ(H.Height, 0xBFBE);
    EXPECT_EQ(H.ImageDescriptor, 0xC1);
    EXPECT_EQ(Stream.Position(), 9);
}

} // namespace
