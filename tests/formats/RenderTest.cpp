// Rendering a record into the colour and alpha bitmaps of the preview.
#include "FormatTestSupport.h"

#include <gtest/gtest.h>

using namespace formattest;

namespace {

// Blue, green, red of bitmap pixel (X, Y).
std::array<uint8_t, 3> At(const platform::TBitmap& B, int X, int Y) {
    // Pixels are three bytes wide, so column 2 starts at byte 6. This holds only for 24-bit
    // bitmaps, and X and Y must lie inside the bitmap.
    const uint8_t* P = B.ScanLine(Y) + 3 * X;
    return {P[0], P[1], P[2]};
}

// A bitmap that already holds a picture, to see what rendering leaves of it.
platform::TBitmap Painted(int W, int H, uint8_t R, uint8_t G, uint8_t B) {
    platform::TBitmap Bitmap;
    Bitmap.SetSize(W, H);
    // FillRect takes red first while At returns blue first: a bitmap painted 9, 8, 7 reads back as
    // {7, 8, 9}.
    Bitmap.FillRect(0, 0, W, H, R, G, B);
    return Bitmap;
}

// Sits in this file's unnamed namespace, so it cannot clash with the type of the same name in the
// record tests.
struct TLayout {
    const char* Name;
    bool IsPalette, HasAlpha;
};
inline void PrintTo(const TLayout& C, std::ostream* Out) {
    *Out << C.Name;
}
class RenderLayouts : public ::testing::TestWithParam<TLayout> {};

// Compares each bitmap pixel with the record's own pixel, looked up through the palette where
// there is one. It also checks that rendering leaves the record as it was.
TEST_P(RenderLayouts, EveryPixelGoesToItsRowAndColumn) {
    const TLayout L = GetParam();
    // Widths on both sides of the step of the row shuffles (four pixels, with six in reach).
    for (auto [W, H] :
         {std::pair<uint16_t, uint16_t>{113, 157}, {1, 1}, {7, 1}, {1, 5}, {5, 2}, {6, 2}, {9, 3}, {10, 1}}) {
        SCommonFormat Image = MakeImage(W, H, L.IsPalette, L.HasAlpha, TRandomBytes(W * 3 + H));
        const auto Before = Snapshot(Image);
        // 3 x 3 matches none of the sizes above, so the colour bitmap has to be resized each time.
        platform::TBitmap Color = Painted(3, 3, 1, 2, 3);
        // Already has the picture's size, so that for layouts without alpha its painted content
        // can be checked afterwards.
        platform::TBitmap Alpha = Painted(W, H, 9, 8, 7);
        CommonFormatToBitmaps(Image, Color, Alpha);
        EXPECT_TRUE(Snapshot(Image) == Before);
        ASSERT_EQ(Color.PixelFormat(), platform::pf24bit);
        ASSERT_EQ(Alpha.PixelFormat(), platform::pf24bit);
        ASSERT_EQ(Color.Width(), W);
        ASSERT_EQ(Color.Height(), H);
        ASSERT_EQ(Alpha.Width(), W);
        ASSERT_EQ(Alpha.Height(), H);
        for (int Y = 0; Y < H; ++Y)
            for (int X = 0; X < W; ++X) {
                // Record rows follow each other without padding, top row first: in the 9 x 3 case
                // pixel (2, 1) is element 11.
                const uint64_t P = uint64_t(Y) * W + uint64_t(X);
                // Alpha starts at 0 because the RGB branch sets none; it is compared only for
                // layouts with alpha.
                uint8_t R, G, B, A = 0;
                if (L.IsPalette) {
                    const SPaletteEntry& E = Image.Palette[Image.Indices[P]];
                    R = E.Red, G = E.Green, B = E.Blue, A = E.Alpha;
                } else if (L.HasAlpha) {
                    R = Image.RGBA[P].Red, G = Image.RGBA[P].Green, B = Image.RGBA[P].Blue, A = Image.RGBA[P].Alpha;
                } else {
                    R = Image.RGB[P].Red, G = Image.RGB[P].Green, B = Image.RGB[P].Blue;
                }
                ASSERT_EQ(At(Color, X, Y), (std::array<uint8_t, 3>{B, G, R})) << X << "," << Y;
                // Without alpha the alpha bitmap keeps what it held.
                const std::array<uint8_t, 3> Grey =
                    L.HasAlpha ? std::array<uint8_t, 3>{A, A, A} : std::array<uint8_t, 3>{7, 8, 9};
                ASSERT_EQ(At(Alpha, X, Y), Grey) << X << "," << Y;
            }
    }
}

const TLayout Layouts[] = {
    {"Palette", true, false}, {"PaletteAlpha", true, true}, {"RGBA", false, true}, {"RGB", false, false}};
INSTANTIATE_TEST_SUITE_P(Layouts, RenderLayouts, ::testing::ValuesIn(Layouts),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// The bitmaps start out unsized, and rendering must size them itself. Colour arrives blue first,
// and the alpha value 128 is repeated in the three channels as a grey.
TEST(Render, RgbaPixelGivesColourAndGrey) {
    SCommonFormat Image = MakeImage(1, 1, false, true);
    Image.RGBA[0] = {200, 100, 50, 128};
    platform::TBitmap Color, Alpha;
    CommonFormatToBitmaps(Image, Color, Alpha);
    EXPECT_EQ(At(Color, 0, 0), (std::array<uint8_t, 3>{50, 100, 200}));
    EXPECT_EQ(At(Alpha, 0, 0), (std::array<uint8_t, 3>{128, 128, 128}));
}

// Colour and alpha are drawn independently. White with alpha 0 stays 255 in the colour bitmap,
// neither blended nor multiplied by its alpha, and black with alpha 255 gives white in the alpha
// bitmap.
TEST(Render, TransparentPaletteEntryDrawsBlackAlphaWhateverItsColour) {
    SCommonFormat Image = MakeImage(2, 1, true, true);
    Image.Palette[3] = {255, 255, 255, 0};
    Image.Palette[4] = {0, 0, 0, 255};
    Image.Indices[0] = 3;
    Image.Indices[1] = 4;
    platform::TBitmap Color, Alpha;
    CommonFormatToBitmaps(Image, Color, Alpha);
    EXPECT_EQ(At(Color, 0, 0), (std::array<uint8_t, 3>{255, 255, 255}));
    EXPECT_EQ(At(Alpha, 0, 0), (std::array<uint8_t, 3>{0, 0, 0}));
    EXPECT_EQ(At(Alpha, 1, 0), (std::array<uint8_t, 3>{255, 255, 255}));
}

// Each dimension is taken over even when the other is 0, so a 0 x 4 image leaves a height of 4.
// The alpha bitmap is resized for images without alpha too.
TEST(Render, ZeroSizedImagesSizeBothBitmapsAndDrawNothing) {
    for (auto [W, H] : {std::pair<uint16_t, uint16_t>{0, 4}, {4, 0}, {0, 0}})
        for (bool Alpha : {false, true}) {
            SCommonFormat Image = MakeImage(W, H, false, Alpha);
            // Both start at sizes that differ from the image's, so a bitmap that was skipped would
            // be noticed.
            platform::TBitmap Color = Painted(5, 5, 1, 1, 1), AlphaBitmap = Painted(6, 6, 2, 2, 2);
            CommonFormatToBitmaps(Image, Color, AlphaBitmap);
            EXPECT_EQ(Color.Width(), W);
            EXPECT_EQ(Color.Height(), H);
            EXPECT_EQ(AlphaBitmap.Width(), W);
            EXPECT_EQ(AlphaBitmap.Height(), H);
            EXPECT_EQ(AlphaBitmap.PixelFormat(), platform::pf24bit);
        }
}

// A record whose buffers could not be sized (LoadTex after memory ran out) renders black, never
// reading past what it holds.
TEST(Render, ShortBuffersRenderTheirMissingPixelsBlack) {
    SCommonFormat Image;
    Image.Width = 30;
    Image.Height = 20;
    Image.HasAlpha = true;
    // 45 pixels fill row 0 (30) and the first 15 of row 1. Element 1 x 30 + 14 = 44 at (14, 1) is
    // therefore the last one held, and (15, 1) is the first missing one.
    Image.RGBA.SetLength(45);
    for (uint64_t I = 0; I < 45; ++I)
        Image.RGBA[I] = {10, 20, 30, 40};
    platform::TBitmap Color, Alpha;
    CommonFormatToBitmaps(Image, Color, Alpha);
    EXPECT_EQ(At(Color, 14, 1), (std::array<uint8_t, 3>{30, 20, 10}));
    EXPECT_EQ(At(Color, 15, 1), (std::array<uint8_t, 3>{0, 0, 0}));
    EXPECT_EQ(At(Alpha, 14, 1), (std::array<uint8_t, 3>{40, 40, 40}));
    // The last pixel of the picture, element 599; missing pixels read as alpha 0 as well, not as
    // opaque black.
    EXPECT_EQ(At(Alpha, 29, 19), (std::array<uint8_t, 3>{0, 0, 0}));

    // The opposite shortage: the 64 indices are complete, but each points at entry 200 of a
    // palette with no entries.
    SCommonFormat Palette;
    Palette.Width = 8;
    Palette.Height = 8;
    Palette.IsPalette = true;
    Palette.HasAlpha = true;
    Palette.Indices.SetLength(64);
    for (uint64_t I = 0; I < 64; ++I)
        Palette.Indices[I] = 200;
    CommonFormatToBitmaps(Palette, Color, Alpha); // no palette: every entry reads as black, transparent
    // (7, 7) is the last of the 8 x 8 pixels, element 63.
    EXPECT_EQ(At(Color, 7, 7), (std::array<uint8_t, 3>{0, 0, 0}));
    EXPECT_EQ(At(Alpha, 7, 7), (std::array<uint8_t, 3>{0, 0, 0}));
}

} // namespace
