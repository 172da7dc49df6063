// Writing TEX files: the header and format code, the number of maps and the message, block averaging
// and sampling, and files that cannot be created or fail while written. The map bytes are checked
// against a plain implementation of the rule, block by block from the full-size picture.
#include "FormatTestSupport.h"

#include "MyTex.h"

#include <cmath>
#include <gtest/gtest.h>
#include <optional>
#include <sys/stat.h>

using namespace formattest;
using namespace testsupport;

namespace {

// The picture's bytes as a row-major grid of Channels bytes per pixel; missing pixels read 0.
uint8_t PictureByte(const SCommonFormat& I, uint64_t X, uint64_t Y, unsigned C) {
    // The index is worked out in 64 bits and then checked against the buffer's length, not against
    // Width and Height, so a record with a short buffer can be read at any position.
    const uint64_t P = Y * I.Width + X;
    if (I.IsPalette)
        return P < I.Indices.Length() ? I.Indices[P] : 0;
    // Reached only for pictures without a palette. A palette picture may have HasAlpha set as
    // well, which is why the palette is tested first.
    if (I.HasAlpha) {
        if (P >= I.RGBA.Length())
            return 0;
        const SPixelRGBA& Px = I.RGBA[P];
        return C == 0 ? Px.Red : C == 1 ? Px.Green : C == 2 ? Px.Blue : Px.Alpha;
    }
    if (P >= I.RGB.Length())
        return 0;
    const SPixelRGB& Px = I.RGB[P];
    return C == 0 ? Px.Red : C == 1 ? Px.Green : Px.Blue;
}

// The rule as written: every map from the full-size picture, each channel's block sum divided by Q
// twice and rounded to nearest, ties to even.
TBytes LiteralTex(const SCommonFormat& I, bool& Message) {
    Message = false;
    // A code set in the record wins. If it is 0, the layout decides: 14 or 1 with a palette, 18 or
    // 17 without.
    uint16_t Format = I.TexFormat;
    if (!Format)
        Format = I.IsPalette ? (I.HasAlpha ? 14 : 1) : (I.HasAlpha ? 18 : 17);
    TBytes Out = MakeTexHeader(I.Width, I.Height, Format, I.MipmapFlags, I.Unknown, I.FlagBits);
    if (I.IsPalette)
        for (int E = 0; E < 256; ++E) {
            // Writes 256 entries whatever the palette's length, in the order blue, green, red,
            // alpha. Entries the record lacks become four zero bytes.
            const SPaletteEntry P = uint64_t(E) < I.Palette.Length() ? I.Palette[uint64_t(E)] : SPaletteEntry{};
            Append(Out, TBytes{P.Blue, P.Green, P.Red, P.Alpha});
        }
    const unsigned Channels = I.IsPalette ? 1 : I.HasAlpha ? 4 : 3;
    uint64_t Q = 1;
    // Q is the side of the block behind one pixel of map N: 1, 2, 4 and so on. With MapsCount 0
    // the loop does not run, so neither pixels nor the message appear.
    for (unsigned N = 1; N <= I.MapsCount; ++N) {
        // The divisions round down, so rows and columns that do not fill a whole block are left
        // out.
        for (uint64_t Y = 0; Y < I.Height / Q; ++Y)
            for (uint64_t X = 0; X < I.Width / Q; ++X) {
                if (I.IsPalette) {
                    // Indices are places in the palette, and a mean of them would name an
                    // unrelated colour. So one pixel stands for the block: last row, first column.
                    Out.push_back(PictureByte(I, X * Q, Y * Q + Q - 1, 0));
                    continue;
                }
                for (unsigned C = 0; C < Channels; ++C) {
                    // Sums start again from the full-size picture for each map, so no rounding is
                    // carried from one map into the next.
                    uint64_t Sum = 0;
                    for (uint64_t R = Y * Q; R < Y * Q + Q; ++R)
                        for (uint64_t K = X * Q; K < X * Q + Q; ++K)
                            Sum += PictureByte(I, K, R, C);
                    Out.push_back(uint8_t(RoundHalfEven(Sum, Q * Q)));
                }
            }
        Q *= 2;
        // The test comes after the map is written and looks at the next step. A 4 x 4 picture with
        // two maps ends with Q = 4 and no message. With three maps, all three are written, but Q
        // is then 8, so the message comes although nothing asked for is missing.
        if (Q > I.Height || Q > I.Width) {
            Message = true;
            break;
        }
    }
    return Out;
}

// Base for the writer's tests. SaveAndCompare ties SaveTex to LiteralTex: both get the same
// record, and the file must agree with the plain computation in every byte.
class TexWriter : public ::testing::Test {
protected:
    // Saves, checks the result, the unchanged record and the message against the literal rule, and
    // gives the file's bytes.
    TBytes SaveAndCompare(SCommonFormat& Image) {
        // Taken before saving, because SaveTex gets the record itself and must leave it as it was.
        const auto Before = Snapshot(Image);
        // Has to exist before SaveTex runs in order to collect its messages.
        TMessageRecorder Recorder;
        const std::string Path = Dir.Path("out.tex");
        EXPECT_EQ(SaveTex(Path, Image), teOk);
        EXPECT_TRUE(Snapshot(Image) == Before);
        bool Message = false;
        const TBytes Expected = LiteralTex(Image, Message);
        const TBytes Got = ReadFile(Path);
        // The size is compared on its own first, so a missing or extra map shows as two numbers;
        // the comparison after it gives just true or false.
        EXPECT_EQ(Got.size(), Expected.size());
        EXPECT_TRUE(Got == Expected);
        // Compares the whole list, so a message shown twice fails as well as one that is absent.
        EXPECT_EQ(Recorder.Messages, Message ? std::vector<std::string>{"Too many mipmaps. The image is too small."}
                                             : std::vector<std::string>{});
        return Got;
    }
    TScratchDir Dir;
};

// Bytes is the length of the whole file, header and palette included, and Message tells whether
// the one warning is due.
struct TSizeCase {
    const char* Name;
    uint16_t W, H;
    bool IsPalette, HasAlpha;
    uint8_t Maps;
    size_t Bytes;
    bool Message;
};
inline void PrintTo(const TSizeCase& C, std::ostream* Out) {
    *Out << C.Name;
}
// Joins the fixture and the parameter by WithParamInterface, which does not bring in a second
// ::testing::Test.
class TexWriterSizes : public TexWriter, public ::testing::WithParamInterface<TSizeCase> {};

TEST_P(TexWriterSizes, WritesTheMapsThatFitAndWarnsOnceWhenTheyRunOut) {
    const TSizeCase C = GetParam();
    SCommonFormat Image = MakeImage(C.W, C.H, C.IsPalette, C.HasAlpha, TRandomBytes(C.W + C.H));
    Image.MapsCount = C.Maps;
    TMessageRecorder Recorder;
    ASSERT_EQ(SaveTex(Dir.Path("s.tex"), Image), teOk);
    EXPECT_EQ(ReadFile(Dir.Path("s.tex")).size(), C.Bytes);
    EXPECT_EQ(Recorder.Messages.size(), C.Message ? 1u : 0u);
}

// Worked for RGB 4 x 4: 14 + 48 + 12 = 74 with two maps, 77 with three, and still 77 when five are
// asked for. An 8 x 2 picture stops after map 2, since step 4 exceeds the height: 14 + 48 + 12 =
// 74. A picture with a side of 0 adds no pixels but does warn, unless no maps are asked for.
const TSizeCase SizeCases[] = {
    {"NoMapsRgb", 4, 4, false, false, 0, 14, false},
    {"NoMapsPalette", 4, 4, true, false, 0, 1038, false},
    {"Rgb4x4TwoMaps", 4, 4, false, false, 2, 74, false},
    {"Rgb4x4ThreeMaps", 4, 4, false, false, 3, 77, true},
    {"Rgb4x4FiveMaps", 4, 4, false, false, 5, 77, true},
    {"OnePixel", 1, 1, false, false, 1, 17, true},
    {"Rgb8x2", 8, 2, false, false, 3, 74, true},
    {"Rgb5x3", 5, 3, false, false, 2, 14 + 45 + 6, true},
    {"Palette64TwoMaps", 64, 64, true, false, 2, 6158, false},
    {"Palette64SixMaps", 64, 64, true, true, 6, 1038 + 4096 + 1024 + 256 + 64 + 16 + 4, false},
    {"Palette64SevenMaps", 64, 64, true, false, 7, 1038 + 4096 + 1024 + 256 + 64 + 16 + 4 + 1, true},
    {"Palette64ManyMaps", 64, 64, true, false, 255, 1038 + 4096 + 1024 + 256 + 64 + 16 + 4 + 1, true},
    {"Rgba256x128ThreeMaps", 256, 128, false, true, 3, 172046, false},
    {"ZeroWidth", 0, 5, false, false, 1, 14, true},
    {"ZeroHeightPalette", 5, 0, true, true, 3, 1038, true},
    {"ZeroSizeNoMaps", 0, 0, false, true, 0, 14, false},
};
INSTANTIATE_TEST_SUITE_P(Images, TexWriterSizes, ::testing::ValuesIn(SizeCases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// The code and the data are independent. In the last case code 1 is written, yet 16 bytes of RGBA
// follow and no palette, because the layout flags choose the data.
TEST_F(TexWriter, FormatCodeFollowsTheLayoutUnlessSet) {
    struct TCase {
        bool IsPalette, HasAlpha;
        uint16_t TexFormat, Written;
    };
    for (const TCase C :
         {TCase{true, true, 0, 14}, TCase{true, false, 0, 1}, TCase{false, true, 0, 18}, TCase{false, false, 0, 17},
          TCase{true, false, 14, 14}, TCase{false, false, 5, 5}, TCase{false, true, 1, 1}}) {
        SCommonFormat Image = MakeImage(2, 2, C.IsPalette, C.HasAlpha, TRandomBytes(9));
        Image.TexFormat = C.TexFormat;
        Image.MipmapFlags = 0xA5A5;
        Image.Unknown = 0x1234;
        Image.FlagBits = 0x89ABCDEF;
        Image.MapsCount = 1;
        const TBytes File = SaveAndCompare(Image);
        // The offsets 4, 6, 8 and 10 are those of the format, mipmap flags, unknown word and flag
        // bits in the header.
        EXPECT_EQ(GetU16(File, 4), C.Written);
        EXPECT_EQ(GetU16(File, 6), 0xA5A5);
        EXPECT_EQ(GetU16(File, 8), 0x1234);
        EXPECT_EQ(GetU32(File, 10), 0x89ABCDEFu);
        // What follows the header depends on the layout alone.
        EXPECT_EQ(File.size(), 14u + (C.IsPalette ? 1024 + 4 : C.HasAlpha ? 16 : 12));
    }
}

TEST_F(TexWriter, AveragesRoundHalvesToEven) {
    // 1, 1, 2, 2 has the mean 1.5 and gives 2, while 2, 2, 3, 3 has 2.5 and also gives 2: halves
    // go to the even neighbour. 255, 255, 0, 0 gives 127.5 and so 128. The cases off the half,
    // such as 1.25 and 254.75, go to the nearest value.
    const std::pair<std::array<uint8_t, 4>, uint8_t> Cases[] = {
        {{1, 1, 2, 2}, 2}, {{2, 2, 3, 3}, 2},           {{3, 3, 4, 4}, 4}, {{1, 1, 1, 2}, 1}, {{255, 255, 0, 0}, 128},
        {{0, 0, 0, 1}, 0}, {{255, 255, 255, 254}, 255}, {{0, 1, 0, 1}, 0}, {{1, 2, 1, 2}, 2},
    };
    for (const auto& [Block, Mean] : Cases) {
        SCommonFormat Image = MakeImage(4, 4, false, true);
        // The top-left block: rows 0 and 1, columns 0 and 1, in every channel.
        const uint64_t At[4] = {0, 1, 4, 5};
        for (int K = 0; K < 4; ++K)
            Image.RGBA[At[K]] = {Block[size_t(K)], Block[size_t(K)], Block[size_t(K)], Block[size_t(K)]};
        Image.MapsCount = 2;
        const TBytes File = SaveAndCompare(Image);
        // Map 2 starts behind the header and the 4 x 4 x 4 = 64 bytes of map 1. Its first four
        // bytes are the mean of the top-left block, one per channel.
        const size_t Map2 = 14 + 64;
        for (int C = 0; C < 4; ++C)
            EXPECT_EQ(File[Map2 + size_t(C)], Mean) << int(Block[0]) << int(Block[1]) << int(Block[2]) << int(Block[3]);
    }
}

TEST_F(TexWriter, PaletteMapsSampleTheBlocksLastRowAndFirstColumn) {
    SCommonFormat Image = MakeImage(4, 4, true, false, TRandomBytes(1));
    // Each index spells its position: 32 is row 3, column 2.
    for (uint64_t R = 0; R < 4; ++R)
        for (uint64_t C = 0; C < 4; ++C)
            Image.Indices[R * 4 + C] = uint8_t(10 * R + C);
    Image.MapsCount = 3;
    const TBytes File = SaveAndCompare(Image);
    ASSERT_EQ(File.size(), 1038u + 16 + 4 + 1);
    // Map 2 takes rows 1 and 3 at columns 0 and 2, giving 10, 12, 30, 32. Map 3 has one block of 4
    // x 4 and takes row 3, column 0, giving 30.
    EXPECT_EQ(TBytes(File.begin() + 1038 + 16, File.end()), (TBytes{10, 12, 30, 32, 30}));
    EXPECT_EQ(BytesOf(Image.Palette), TBytes(File.begin() + 14, File.begin() + 1038));
}

TEST_F(TexWriter, LeftoverRowsAndColumnsDoNotContribute) {
    // 5 x 3: map 2 is 2 x 1 from rows 0-1 and columns 0-3; row 2 and column 4 are bright.
    SCommonFormat Image = MakeImage(5, 3, false, false);
    for (uint64_t Y = 0; Y < 3; ++Y)
        for (uint64_t X = 0; X < 5; ++X)
            if (Y == 2 || X == 4)
                Image.RGB[Y * 5 + X] = {255, 255, 255};
    Image.MapsCount = 2;
    const TBytes File = SaveAndCompare(Image);
    // Map 1 takes 5 x 3 x 3 = 45 bytes, and map 2 is the 2 x 1 x 3 = 6 bytes after it. One bright
    // pixel in a sum would make a value here differ from 0.
    EXPECT_EQ(TBytes(File.begin() + 14 + 45, File.end()), TBytes(6, 0));
}

// The carried sums against the literal rule, on odd sizes, every layout and many map counts; values
// near 255 push the 16-bit sums to their limit before the switch to 64 bits. Widths put the map rows on,
// around and below the block-sum kernels' vector steps (4 and 8 pixels), heights of 1 to 3 give one row
// of map 2 or none; both the vector and the plain kernels run.
TEST_F(TexWriter, GeneratedMapsMatchTheRuleOnOddSizes) {
    const std::pair<uint16_t, uint16_t> Sizes[] = {{113, 157}, {1, 1},   {5, 3},   {8, 2},    {256, 1},   {1, 256},
                                                   {64, 64},   {97, 33}, {2, 2},   {130, 67}, {1023, 65}, {37, 3},
                                                   {70, 2},    {99, 1},  {15, 31}, {47, 45},  {200, 9},   {134, 21}};
    auto Run = [&](bool Plain) {
        // Holds the choice of kernels for the length of one run.
        TPlainKernels Kernels(Plain);
        // Starts again at 0 in each run, so the vector and the plain kernels get the same
        // pictures.
        int Seed = 0;
        for (const auto& [W, H] : Sizes)
            for (int Layout = 0; Layout < 3; ++Layout)
                for (uint8_t Maps : {1, 2, 3, 4, 5, 6, 7, 8, 255}) {
                    // Every second picture is bright, with values from 250 to 255; the others use
                    // the full range of a byte.
                    const bool Bright = (Seed % 2) == 0;
                    TRandomBytes Random(uint64_t(++Seed));
                    SCommonFormat Image = MakeImage(W, H, Layout == 0, Layout == 1, [&](uint64_t) {
                        const uint8_t V = Random();
                        return Bright ? uint8_t(250 + V % 6) : V;
                    });
                    Image.MapsCount = Maps;
                    SCOPED_TRACE(std::to_string(W) + "x" + std::to_string(H) + " layout " + std::to_string(Layout) +
                                 " maps " + std::to_string(Maps) + (Plain ? " plain kernels" : ""));
                    SaveAndCompare(Image);
                    // Ends the run at the first mismatch. HasFailure covers the whole test, so
                    // after a failure in the first run the second one ends after its first
                    // picture.
                    if (HasFailure())
                        return;
                }
    };
    Run(false);
    Run(true);
}

// The seventh map averages blocks of 64 x 64 pixels, whose sum of 4096 * 255 = 1044480 is far
// beyond 16 bits. A sum that overflowed would give a value below 255.
TEST_F(TexWriter, AllWhiteStaysWhiteThroughEveryMap) {
    SCommonFormat Image = MakeImage(128, 64, false, true, [](uint64_t) { return uint8_t(255); });
    Image.MapsCount = 7;
    const TBytes File = SaveAndCompare(Image);
    EXPECT_EQ(TBytes(File.begin() + 14, File.end()), TBytes(File.size() - 14, 255));
}

TEST_F(TexWriter, WithoutMemoryForTheSumsTheMapsComeOutTheSame) {
    SCommonFormat Image = MakeImage(113, 157, false, true, TRandomBytes(77));
    Image.MapsCount = 9;
    // Set after the picture is built: its 113 x 157 x 4 = 70964 bytes would not fit under this
    // limit.
    TMemoryLimit Limit(4096);
    SaveAndCompare(Image);
}

TEST_F(TexWriter, RecordsWithShortBuffersWriteTheirMissingPixelsAsZero) {
    SCommonFormat Image;
    Image.Width = 40;
    Image.Height = 30;
    Image.MapsCount = 4;
    // 333 of 1200 pixels: eight full rows of 40 and 13 pixels of the ninth. The missing ones count
    // as 0 in the means too, so blocks on the edge come out darker rather than being averaged over
    // fewer pixels.
    Image.RGB.SetLength(333);
    for (uint64_t I = 0; I < 333; ++I)
        Image.RGB[I] = {uint8_t(I), uint8_t(I * 3), uint8_t(I * 7)};
    SaveAndCompare(Image);

    SCommonFormat Palette;
    Palette.IsPalette = true;
    Palette.Width = 16;
    Palette.Height = 16;
    Palette.MapsCount = 3;
    // 100 of 256 indices, so the data ends inside the seventh row.
    Palette.Indices.SetLength(100);
    SaveAndCompare(Palette); // no palette at all: 1024 zero bytes
}

// Pictures of several of the writer's blocks (256 KiB), in every layout, so that map 1 and the maps after it
// cross block boundaries at odd file positions (behind the 14-byte header or the palette): whole, with
// short buffers (written row by row), and without memory for the maps (summed from the picture).
TEST_F(TexWriter, PicturesAcrossManyWriteBlocksComeOutByteForByte) {
    struct TCase {
        uint16_t W, H;
        bool IsPalette, HasAlpha;
    };
    // Map 1 alone takes 813459, 842800 and 1051500 bytes, each more than three blocks of 262144.
    // The odd widths keep row ends away from block ends.
    const TCase Cases[] = {{1031, 263, false, false}, {700, 301, false, true}, {1500, 701, true, false}};
    int Seed = 300;
    for (const TCase& C : Cases)
        for (int Variant = 0; Variant < 3; ++Variant) {
            SCOPED_TRACE(std::to_string(C.W) + "x" + std::to_string(C.H) + " variant " + std::to_string(Variant));
            SCommonFormat Image = MakeImage(C.W, C.H, C.IsPalette, C.HasAlpha, TRandomBytes(uint64_t(++Seed)));
            Image.MapsCount = 12;
            if (Variant == 1) {
                // Takes off two rows and a third of another, so the data ends in the middle of the
                // third row from the bottom. For 1031 x 263 that keeps 268748 of 271153 pixels.
                const uint64_t Kept = uint64_t(C.W) * C.H - C.W / 3 - 2 * uint64_t(C.W);
                if (C.IsPalette)
                    Image.Indices.SetLength(Kept);
                else if (C.HasAlpha)
                    Image.RGBA.SetLength(Kept);
                else
                    Image.RGB.SetLength(Kept);
            }
            // Empty except in the last variant; a limit that was set lasts until the end of this
            // pass and covers the save below.
            std::optional<TMemoryLimit> Limit;
            if (Variant == 2)
                Limit.emplace(platform::ClaimedImageMemory() + 4096);
            SaveAndCompare(Image);
            FreeCommonFormat(Image);
        }
}

TEST_F(TexWriter, ReadingBackGivesEveryMapAsWritten) {
    for (int Layout = 0; Layout < 3; ++Layout) {
        SCommonFormat Image = MakeImage(37, 23, Layout == 0, Layout == 1, TRandomBytes(uint64_t(Layout) + 40));
        Image.MapsCount = 9;
        Image.MipmapFlags = 5;
        const TBytes File = SaveAndCompare(Image);
        // Taken from the file, because the offsets below depend on the code that was written.
        const uint16_t Format = GetU16(File, 4);
        for (uint8_t N = 1; N <= 5; ++N) {
            SCommonFormat Back;
            ASSERT_EQ(LoadTex(Dir.Path("out.tex"), Back, N), teOk);
            EXPECT_EQ(Back.MapsCount, 5); // 37 x 23 holds steps 1 to 16
            EXPECT_EQ(Back.MipmapFlags, 5);
            const uint64_t Offset = TexMapOffset(37, 23, Format, N);
            const TBytes Expected(File.begin() + long(Offset),
                                  File.begin() + long(Offset + TexMapBytes(37, 23, Format, N)));
            const TBytes Got = Back.IsPalette  ? BytesOf(Back.Indices)
                               : Back.HasAlpha ? BytesOf(Back.RGBA)
                                               : BytesOf(Back.RGB);
            EXPECT_EQ(Got, Expected) << int(N);
        }
        // Map 1 must give back the picture unchanged. All four buffers are compared, so those the
        // layout does not use have to be empty on both sides.
        SCommonFormat Full;
        ASSERT_EQ(LoadTex(Dir.Path("out.tex"), Full, 1), teOk);
        EXPECT_EQ(BytesOf(Full.RGB), BytesOf(Image.RGB));
        EXPECT_EQ(BytesOf(Full.RGBA), BytesOf(Image.RGBA));
        EXPECT_EQ(BytesOf(Full.Indices), BytesOf(Image.Indices));
        EXPECT_EQ(BytesOf(Full.Palette), BytesOf(Image.Palette));
    }
}

TEST_F(TexWriter, TargetsThatCannotBeCreatedGiveFileErrorWithoutMessage) {
    SCommonFormat Image = MakeImage(4, 4, false, false, TRandomBytes(3));
    Image.MapsCount = 5; // would show the message if anything were written
    const std::string ReadOnly = Dir.Path("readonly.tex");
    WriteFile(ReadOnly, TBytes{1, 2, 3});
    chmod(ReadOnly.c_str(), 0444);
    TMessageRecorder Recorder;
    // A folder that does not exist, a folder in place of a file, a file without write permission,
    // and no name.
    for (const std::string& Path : {Dir.Path("missing/x.tex"), Dir.Path(), ReadOnly, std::string()})
        EXPECT_EQ(SaveTex(Path, Image), teFileError) << Path;
    EXPECT_TRUE(Recorder.Messages.empty());
    EXPECT_EQ(ReadFile(ReadOnly), (TBytes{1, 2, 3}));
    // The failed saves must not leave anything behind in the folder, not even under another name.
    EXPECT_EQ(Dir.Entries(), (std::vector<std::string>{"readonly.tex"}));
}

TEST_F(TexWriter, FailedWritesKeepTheOldFileAndLeaveNoTemporaryFile) {
    const std::string Path = Dir.Path("target.tex");
    WriteFile(Path, TBytes{7, 7, 7});
    for (bool IsPalette : {false, true}) {
        SCommonFormat Image = MakeImage(16, 16, IsPalette, true, TRandomBytes(5));
        Image.MapsCount = 9; // runs out of maps as well: the message still comes
        // 1379 bytes with a palette and 1378 for RGBA: five maps of 16 x 16 down to 1 x 1,
        // although nine are asked for.
        const size_t Full = IsPalette ? 1038 + 256 + 64 + 16 + 4 + 1 : 14 + 4 * (256 + 64 + 16 + 4 + 1);
        // Writing breaks off at once, inside the header, right behind it, one byte before the end
        // of the palette, and one byte before the end of the file.
        for (int64_t Budget : {int64_t(0), int64_t(5), int64_t(14), int64_t(1037), int64_t(Full - 1)}) {
            TMessageRecorder Recorder;
            // Ends with each pass, so the save after the loop runs without a fault and has to
            // succeed on the same target.
            TWriteFault Fault(Budget);
            EXPECT_EQ(SaveTex(Path, Image), teFileError) << Budget;
            EXPECT_EQ(Recorder.Messages.size(), 1u);
        }
        EXPECT_EQ(ReadFile(Path), (TBytes{7, 7, 7}));
        EXPECT_EQ(Dir.Entries(), (std::vector<std::string>{"target.tex"}));
        TMessageRecorder Recorder;
        EXPECT_EQ(SaveTex(Path, Image), teOk);
        EXPECT_EQ(ReadFile(Path).size(), Full);
        // Puts the old content back for the second layout, whose failed saves are checked against
        // it.
        WriteFile(Path, TBytes{7, 7, 7});
    }
}

TEST_F(TexWriter, TheMessageComesBeforeTheFileIsClosed) {
    SCommonFormat Image = MakeImage(2, 2, false, false, TRandomBytes(6));
    Image.MapsCount = 3;
    const std::string Path = Dir.Path("new.tex");
    // Starts as true, so the check below also fails if the handler was not called at all.
    bool ExistedDuringMessage = true;
    const auto Previous =
        platform::SetShowMessageHandler([&](const std::string&) { ExistedDuringMessage = platform::FileExists(Path); });
    EXPECT_EQ(SaveTex(Path, Image), teOk);
    // The handler refers to local variables of this test, so it must not stay installed after the
    // test returns.
    platform::SetShowMessageHandler(Previous);
    EXPECT_FALSE(ExistedDuringMessage);
    // Map 1 has 12 bytes and map 2 has 3. Step 4 is then larger than the 2 x 2 picture, which
    // brings the message while the third map is left out.
    EXPECT_EQ(ReadFile(Path).size(), 14u + 12 + 3);
}

} // namespace
