// Pictures large enough for the fast paths: buffers that come back dirty from earlier pictures, TGA rows
// that cross the reader's chunks, and map chains long enough for their sums to reach the widest types.
#include "FormatTestSupport.h"

#include "MyTGA.h"
#include "MyTex.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace formattest;
using namespace testsupport;

namespace {

TBytes RandomBody(uint64_t Bytes, uint64_t Seed) {
    TRandomBytes Random(Seed);
    TBytes Out(Bytes);
    for (auto& B : Out)
        B = uint8_t(Random() | 1); // never 0, so a byte left over from anything else shows
    return Out;
}

// The record's pixel bytes (palette indices, or red-first pixels) and palette.
TBytes PixelBytes(const SCommonFormat& I) {
    return I.IsPalette ? BytesOf(I.Indices) : I.HasAlpha ? BytesOf(I.RGBA) : BytesOf(I.RGB);
}

// What a TGA file of W x H must read as, from its bytes alone: rows bottom first, blue first, bytes the
// file lacks 0.
TBytes ExpectedTgaPixels(const TBytes& File, uint64_t W, uint64_t H, unsigned Bpp, uint64_t PixelStart) {
    TBytes Out(W * H * Bpp);
    for (uint64_t Y = 0; Y < H; ++Y)
        for (uint64_t X = 0; X < W; ++X)
            for (unsigned C = 0; C < Bpp; ++C) {
                const unsigned FileC = Bpp == 1 ? 0 : C == 0 ? 2 : C == 2 ? 0 : C;
                const uint64_t At = PixelStart + ((H - 1 - Y) * W + X) * Bpp + FileC;
                Out[(Y * W + X) * Bpp + C] = At < File.size() ? File[At] : 0;
            }
    return Out;
}

struct TReadCase {
    const char* Name;
    bool Tex;
    unsigned Bpp; // 1 palette, 3, 4
    uint16_t W, H;
};
inline void PrintTo(const TReadCase& C, std::ostream* Out) {
    *Out << C.Name;
}
class ReadsIntoReusedMemory : public ::testing::TestWithParam<TReadCase> {
protected:
    TScratchDir Dir;
};

// A full picture is read, then short files of the same size into the same record: its buffers come back
// from the first picture full of bytes, and what the short file lacks must still read 0.
TEST_P(ReadsIntoReusedMemory, BytesTheFileLacksReadZero) {
    const TReadCase C = GetParam();
    const uint64_t PixelBytesTotal = uint64_t(C.W) * C.H * C.Bpp;
    TBytes Header;
    uint64_t PixelStart = 0;
    if (C.Tex) {
        Header = MakeTexHeader(C.W, C.H, C.Bpp == 1 ? 1 : C.Bpp == 3 ? 17 : 18);
        if (C.Bpp == 1)
            Append(Header, RandomBody(1024, 3));
    } else {
        Header = MakeTgaHeader(C.Bpp == 1 ? TgaPaletteFields(C.W, C.H) : TgaTrueColorFields(C.W, C.H, C.Bpp == 4));
        if (C.Bpp == 1)
            Append(Header, RandomBody(768, 3));
    }
    PixelStart = Header.size();
    TBytes Full = Header;
    Append(Full, RandomBody(PixelBytesTotal, C.W));
    const std::string FullPath = Dir.Path("full"), ShortPath = Dir.Path("short");
    WriteFile(FullPath, Full);

    const uint64_t RowBytes = uint64_t(C.W) * C.Bpp;
    // No pixels; one byte; inside a pixel a few rows in; a whole number of rows; one byte short.
    for (uint64_t Have : {uint64_t(0), uint64_t(1), 5 * RowBytes + C.Bpp * 7 + (C.Bpp > 1 ? 2 : 0),
                          (C.H / 2) * RowBytes, PixelBytesTotal - 1}) {
        SCOPED_TRACE(Have);
        SCommonFormat Image;
        auto Load = [&](const std::string& Path) {
            return C.Tex ? LoadTex(Path, Image, 1) == teOk : LoadTGA(Path, Image);
        };
        ASSERT_TRUE(Load(FullPath));
        ASSERT_EQ(PixelBytes(Image), C.Tex ? TBytes(Full.begin() + int64_t(PixelStart), Full.end())
                                           : ExpectedTgaPixels(Full, C.W, C.H, C.Bpp, PixelStart));
        const TBytes Short = Truncated(Full, PixelStart + Have);
        WriteFile(ShortPath, Short);
        ASSERT_TRUE(Load(ShortPath));
        TBytes Expected;
        if (C.Tex) {
            Expected.assign(Short.begin() + int64_t(PixelStart), Short.end());
            Expected.resize(PixelBytesTotal, 0);
        } else {
            Expected = ExpectedTgaPixels(Short, C.W, C.H, C.Bpp, PixelStart);
        }
        ASSERT_TRUE(PixelBytes(Image) == Expected);
    }
}

// Sizes past the point where buffers are mapped from the kernel, and rows that fill the chunk exactly
// (65,535 x 4 bytes is the widest row there is).
const TReadCase ReadCases[] = {
    {"TgaRgb", false, 3, 1201, 999},      {"TgaRgba", false, 4, 1024, 1025}, {"TgaPalette", false, 1, 1531, 1009},
    {"TgaWidestRow", false, 4, 65535, 7}, {"TexRgb", true, 3, 1201, 999},    {"TexRgba", true, 4, 1024, 1025},
    {"TexPalette", true, 1, 1531, 1009},
};
INSTANTIATE_TEST_SUITE_P(Layouts, ReadsIntoReusedMemory, ::testing::ValuesIn(ReadCases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// Written back, a TGA read across many chunks is the same file again; a record holding fewer pixels than
// its size writes its missing ones (the top rows, which the file holds last) as 0.
class TgaWrites : public ReadsIntoReusedMemory {};

TEST_P(TgaWrites, AcrossChunksGiveTheFileBack) {
    const TReadCase C = GetParam();
    TBytes File = MakeTgaHeader(C.Bpp == 1 ? TgaPaletteFields(C.W, C.H) : TgaTrueColorFields(C.W, C.H, C.Bpp == 4));
    if (C.Bpp == 1)
        Append(File, RandomBody(768, 5));
    const uint64_t PixelStart = File.size(), Bytes = uint64_t(C.W) * C.H * C.Bpp;
    Append(File, RandomBody(Bytes, C.H));
    WriteFile(Dir.Path("in.tga"), File);
    SCommonFormat Image;
    ASSERT_TRUE(LoadTGA(Dir.Path("in.tga"), Image));
    ASSERT_TRUE(SaveTGA(Dir.Path("out.tga"), Image));
    EXPECT_TRUE(ReadFile(Dir.Path("out.tga")) == File);

    // A third of a row and two rows short.
    const uint64_t Pixels = uint64_t(C.W) * C.H, Kept = Pixels - C.W / 3 - 2 * uint64_t(C.W);
    if (C.Bpp == 1)
        Image.Indices.SetLength(Kept);
    else if (C.Bpp == 3)
        Image.RGB.SetLength(Kept);
    else
        Image.RGBA.SetLength(Kept);
    ASSERT_TRUE(SaveTGA(Dir.Path("short.tga"), Image));
    TBytes Expected = File;
    for (uint64_t Y = 0; Y < C.H; ++Y)
        for (uint64_t X = 0; X < C.W; ++X)
            if (Y * C.W + X >= Kept)
                std::fill_n(Expected.begin() + int64_t(PixelStart + ((C.H - 1 - Y) * C.W + X) * C.Bpp), C.Bpp, 0);
    EXPECT_TRUE(ReadFile(Dir.Path("short.tga")) == Expected);
}

const TReadCase TgaCases[] = {ReadCases[0], ReadCases[1], ReadCases[2], ReadCases[3]};
INSTANTIATE_TEST_SUITE_P(Layouts, TgaWrites, ::testing::ValuesIn(TgaCases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// Freed large blocks are handed out again; sized for overwriting they hold their old bytes, and growth
// from there reads 0.
TEST(ReusedBlocks, GrowthNeverShowsOldBytes) {
    constexpr uint64_t Size = 3 << 20;
    {
        TDynArray<uint8_t> Dirty;
        Dirty.SetLength(Size);
        std::memset(Dirty.Data(), 0xAB, Size);
    }
    TDynArray<uint8_t> A;
    A.SetLength(Size);
    for (uint64_t I = 0; I < Size; I += 4093)
        ASSERT_EQ(A[I], 0) << I;
    std::memset(A.Data(), 0xCD, Size);
    A.Clear();

    TDynArray<uint8_t> B;
    B.SetLengthForOverwrite(Size);
    ASSERT_EQ(B[Size / 2], 0xCD) << "the block A left behind, as it was";
    std::memset(B.Data(), 0xEE, Size);
    // Growth inside the block's mapping, then beyond it, then shrinking and growing again.
    for (uint64_t Length : {Size + 5000, uint64_t(9) << 20, Size - 7, Size + 1}) {
        const uint64_t Before = B.Length();
        B.SetLength(Length);
        for (uint64_t I = Before; I < Length; ++I)
            ASSERT_EQ(B[I], 0) << Length << " at " << I;
        std::memset(B.Data(), 0xEE, Length);
    }
}

// Maps 2 to 13 of a 4096 x 4096 picture: the last sums hold 255 x 4^12, the top of 32 bits. In each
// channel half of every block is one value and half the next, so every mean is a tie: it rounds to the
// even one of the two, at every level.
TEST(LongMapChains, TiesRoundToEvenUpToTheLastMap) {
    constexpr uint16_t Side = 4096;
    struct TChannel {
        uint8_t Odd, Even, Mean; // Odd on pixels with x + y odd
    };
    const TChannel Channels[4] = {{255, 254, 254}, {253, 254, 254}, {1, 0, 0}, {255, 255, 255}};
    for (bool HasAlpha : {false, true}) {
        SCOPED_TRACE(HasAlpha);
        const unsigned Bpp = HasAlpha ? 4 : 3;
        SCommonFormat Image = MakeImage(Side, Side, false, HasAlpha);
        uint8_t* P = HasAlpha ? &Image.RGBA[0].Red : &Image.RGB[0].Red;
        for (uint64_t Y = 0; Y < Side; ++Y)
            for (uint64_t X = 0; X < Side; ++X, P += Bpp)
                for (unsigned C = 0; C < Bpp; ++C)
                    P[C] = ((X + Y) & 1) ? Channels[C].Odd : Channels[C].Even;
        Image.MapsCount = 13;
        TScratchDir Dir;
        const std::string Path = Dir.Path("big.tex");
        TMessageRecorder Recorder;
        ASSERT_EQ(SaveTex(Path, Image), teOk);
        EXPECT_EQ(Recorder.Messages, std::vector<std::string>{"Too many mipmaps. The image is too small."});
        SCommonFormat Map;
        ASSERT_EQ(LoadTex(Path, Map, 1), teOk);
        ASSERT_EQ(Map.MapsCount, 13);
        ASSERT_TRUE(PixelBytes(Map) == PixelBytes(Image));
        for (uint8_t N = 2; N <= 13; ++N) {
            ASSERT_EQ(LoadTex(Path, Map, N), teOk);
            ASSERT_EQ(Map.Width, Side >> (N - 1));
            const TBytes Got = PixelBytes(Map);
            for (uint64_t I = 0; I < Got.size(); ++I)
                ASSERT_EQ(Got[I], Channels[I % Bpp].Mean) << "map " << int(N) << " byte " << I;
        }
    }
}

// Bitmaps large enough to be written past the cache, with rows on and off 16-byte boundaries.
TEST(LargePreview, EveryRowOfColourAndAlphaIsDrawn) {
    for (auto [W, H] : {std::pair<uint16_t, uint16_t>{4096, 2048}, {4103, 2045}}) {
        SCOPED_TRACE(W);
        SCommonFormat Image = MakeImage(W, H, false, true);
        TRandomBytes Random(W);
        for (auto& P : Image.RGBA)
            P = {Random(), Random(), Random(), Random()};
        platform::TBitmap Color, Alpha;
        CommonFormatToBitmaps(Image, Color, Alpha);
        TBytes WantColor(uint64_t(W) * 3), WantAlpha(uint64_t(W) * 3);
        for (int Y = 0; Y < H; ++Y) {
            for (uint64_t X = 0; X < W; ++X) {
                const SPixelRGBA& P = Image.RGBA[uint64_t(Y) * W + X];
                WantColor[3 * X] = P.Blue, WantColor[3 * X + 1] = P.Green, WantColor[3 * X + 2] = P.Red;
                WantAlpha[3 * X] = WantAlpha[3 * X + 1] = WantAlpha[3 * X + 2] = P.Alpha;
            }
            ASSERT_EQ(std::memcmp(Color.ScanLine(Y), WantColor.data(), WantColor.size()), 0) << Y;
            ASSERT_EQ(std::memcmp(Alpha.ScanLine(Y), WantAlpha.data(), WantAlpha.size()), 0) << Y;
        }
    }
}

} // namespace
