// The TGA code against an independent codec: what our writer makes, stb_image decodes to the same
// pixels, and what stb_image_write writes uncompressed, our reader reads to the same pixels.
#include "FormatTestSupport.h"

#include "MyTGA.h"

#include <gtest/gtest.h>
#include <stb/stb_image.h>
#include <stb/stb_image_write.h>

using namespace formattest;
using namespace testsupport;

namespace {

// Carries pictures between SaveTGA and LoadTGA on one side and stb on the other, and compares them
// pixel for pixel. StbDecode and StbEncode keep stb's side in memory, while Expanded flattens a
// record into the layout stb uses, so a single vector comparison settles a case. The parameterized
// test goes from record to file to stb. The plain tests start from bytes made by stb or by a
// helper, and pass them to LoadTGA through a scratch file.
struct TDecoded {
    int Width = 0, Height = 0, Channels = 0;
    TBytes Pixels; // row-major, top row first, red first
};

// The last argument 0 asks stb for the file's own channel count, which lands in Channels. A failed
// decode returns null and leaves Pixels empty.
TDecoded StbDecode(const TBytes& File) {
    TDecoded D;
    stbi_uc* P = stbi_load_from_memory(File.data(), int(File.size()), &D.Width, &D.Height, &D.Channels, 0);
    if (P) {
        D.Pixels.assign(P, P + size_t(D.Width) * size_t(D.Height) * size_t(D.Channels));
        stbi_image_free(P);
    }
    return D;
}

TBytes StbEncode(int Width, int Height, int Channels, const TBytes& Pixels) {
    // A global of stb_image_write that is on by default. Left on, the files would be run-length
    // coded, a kind LoadTGA refuses.
    stbi_write_tga_with_rle = 0;
    TBytes Out;
    // stb hands over the file in several pieces, so the callback appends to Out instead of
    // assigning.
    stbi_write_tga_to_func(
        [](void* Context, void* Data, int Size) {
            auto* Bytes = static_cast<TBytes*>(Context);
            Bytes->insert(Bytes->end(), static_cast<uint8_t*>(Data), static_cast<uint8_t*>(Data) + Size);
        },
        &Out, Width, Height, Channels, Pixels.data());
    return Out;
}

// The record's picture as red-first pixels with Channels channels (palette entries expanded).
TBytes Expanded(const SCommonFormat& I, int Channels) {
    TBytes Out;
    for (uint64_t P = 0; P < uint64_t(I.Width) * I.Height; ++P) {
        // A starts at 255, so a record without alpha counts as opaque when four channels are asked
        // for. With three channels A is dropped, even if the palette has alpha.
        uint8_t R, G, B, A = 255;
        if (I.IsPalette) {
            const SPaletteEntry& E = I.Palette[I.Indices[P]];
            R = E.Red, G = E.Green, B = E.Blue, A = E.Alpha;
        } else if (I.HasAlpha) {
            R = I.RGBA[P].Red, G = I.RGBA[P].Green, B = I.RGBA[P].Blue, A = I.RGBA[P].Alpha;
        } else {
            R = I.RGB[P].Red, G = I.RGB[P].Green, B = I.RGB[P].Blue;
        }
        Append(Out, TBytes{R, G, B});
        if (Channels == 4)
            Out.push_back(A);
    }
    return Out;
}

// StbChannels is the count stb must report for the written file, not what the record holds: a
// palette record with alpha still gives 3, because its entries are written without alpha.
struct TKind {
    const char* Name;
    bool IsPalette, HasAlpha;
    int StbChannels;
};
inline void PrintTo(const TKind& C, std::ostream* Out) {
    *Out << C.Name;
}
const TKind Kinds[] = {{"ColourMapped", true, false, 3},
                       {"ColourMappedFromAlphaRecord", true, true, 3},
                       {"TrueColor24", false, false, 3},
                       {"TrueColor32", false, true, 4}};

class TgaAgainstStb : public ::testing::TestWithParam<TKind> {};

TEST_P(TgaAgainstStb, WhatWeWriteStbDecodesToTheSamePixels) {
    const TKind K = GetParam();
    TScratchDir Dir;
    // 300 does not fit in one byte, so both bytes of the width field matter. The other small sizes
    // cover a single pixel, a single column and rows of odd length.
    for (auto [W, H] : {std::pair<uint16_t, uint16_t>{113, 157}, {1, 1}, {3, 2}, {300, 1}, {1, 77}}) {
        SCommonFormat Image = MakeImage(W, H, K.IsPalette, K.HasAlpha, TRandomBytes(uint64_t(W) * H));
        ASSERT_TRUE(SaveTGA(Dir.Path("o.tga"), Image));
        const TDecoded D = StbDecode(ReadFile(Dir.Path("o.tga")));
        ASSERT_EQ(D.Width, W);
        ASSERT_EQ(D.Height, H);
        ASSERT_EQ(D.Channels, K.StbChannels);
        EXPECT_TRUE(D.Pixels == Expanded(Image, K.StbChannels)) << W << "x" << H;
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, TgaAgainstStb, ::testing::ValuesIn(Kinds),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// A plain TEST can share this suite name, since the parameterized cases are registered under the
// prefix Kinds/.
TEST(TgaAgainstStb, WhatStbWritesUncompressedWeReadToTheSamePixels) {
    TScratchDir Dir;
    for (int Channels : {3, 4})
        for (auto [W, H] : {std::pair<int, int>{113, 157}, {1, 1}, {2, 5}, {256, 3}}) {
            TRandomBytes Random(uint64_t(W * H + Channels));
            TBytes Pixels(size_t(W) * size_t(H) * size_t(Channels));
            for (uint8_t& B : Pixels)
                B = Random();
            const std::string Path = Dir.Path("stb.tga");
            WriteFile(Path, StbEncode(W, H, Channels, Pixels));
            SCommonFormat Image;
            ASSERT_TRUE(LoadTGA(Path, Image)) << Channels << " " << W << "x" << H;
            EXPECT_FALSE(Image.IsPalette);
            EXPECT_EQ(Image.HasAlpha, Channels == 4);
            EXPECT_EQ(Image.Width, W);
            EXPECT_EQ(Image.Height, H);
            // stb stores the bottom row first and blue first, so equality here proves that LoadTGA
            // undoes both the row order and the channel order.
            EXPECT_TRUE(Expanded(Image, Channels) == Pixels) << Channels << " " << W << "x" << H;
        }
}

// Grey images are outside the subset: refused with a blank picture of their size.
TEST(TgaAgainstStb, GreyFilesFromStbAreRefused) {
    TScratchDir Dir;
    for (int Channels : {1, 2}) {
        const std::string Path = Dir.Path("grey.tga");
        // 4 x 3 is 12 pixels, with one byte each for grey and two for grey with alpha.
        WriteFile(Path, StbEncode(4, 3, Channels, TBytes(size_t(12 * Channels), 100)));
        SCommonFormat Image = MakeHeldImage();
        EXPECT_FALSE(LoadTGA(Path, Image));
        EXPECT_EQ(Image.Width, 4);
        EXPECT_EQ(Image.Height, 3);
        EXPECT_FALSE(Image.IsPalette);
    }
}

// Colour-mapped files with 32-bit entries, which our writer never makes: both decoders agree.
TEST(TgaAgainstStb, ThirtyTwoBitColourMapsReadAlike) {
    TScratchDir Dir;
    const TBytes File = MakeTgaPalette(37, 19, 32);
    const std::string Path = Dir.Path("p32.tga");
    WriteFile(Path, File);
    SCommonFormat Image;
    ASSERT_TRUE(LoadTGA(Path, Image));
    // stb gets the same bytes that were written to the file, and reports 4 channels because the
    // map entries are 32 bits wide.
    const TDecoded D = StbDecode(File);
    ASSERT_EQ(D.Channels, 4);
    EXPECT_TRUE(D.Pixels == Expanded(Image, 4));
}

} // namespace
