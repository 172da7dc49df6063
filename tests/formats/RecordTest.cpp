// The image record: sizing, emptying, channel swaps and palette expansion.
#include "FormatTestSupport.h"

#include "MyTex.h"

#include <gtest/gtest.h>

using namespace formattest;

namespace {

// Runs the record's operations on small pictures and compares buffer lengths, fields and bytes
// with values worked out by hand or taken before the call. The parameterised tests go through the
// four combinations of the palette and alpha flags, which decide the buffers a record uses:
// Palette with Indices, RGBA alone, or RGB alone. MakeImage builds a sized record, Snapshot
// captures one for before-and-after comparisons, and TMemoryLimit makes a sizing fail. The last
// tests use failed or partial sizings to pin down what a record still holds afterwards and how the
// operations treat it.
struct TLayout {
    const char* Name;
    bool IsPalette, HasAlpha;
};
// googletest finds this by argument-dependent lookup, so a failing case is shown by its name
// instead of a dump of its bytes.
inline void PrintTo(const TLayout& C, std::ostream* Out) {
    *Out << C.Name;
}
// The names become test name suffixes, so they must stay unique and hold only letters, digits and
// underscores.
const TLayout Layouts[] = {
    {"Palette", true, false}, {"PaletteAlpha", true, true}, {"RGBA", false, true}, {"RGB", false, false}};

class RecordLayout : public ::testing::TestWithParam<TLayout> {};

// Lengths count elements, not bytes: 3 x 2 pixels give 6 indices or 6 pixels, while a palette has
// 256 entries whatever the picture size. The buffers the layout does not use must stay empty.
TEST_P(RecordLayout, AllocSizesOnlyTheLayoutsBuffersWithZeros) {
    const TLayout L = GetParam();
    SCommonFormat Image;
    InitCommonFormat(Image);
    Image.Width = 3;
    Image.Height = 2;
    Image.IsPalette = L.IsPalette;
    Image.HasAlpha = L.HasAlpha;
    ASSERT_TRUE(AllocCommonFormat(Image));
    EXPECT_EQ(Image.Palette.Length(), L.IsPalette ? 256u : 0u);
    EXPECT_EQ(Image.Indices.Length(), L.IsPalette ? 6u : 0u);
    EXPECT_EQ(Image.RGBA.Length(), !L.IsPalette && L.HasAlpha ? 6u : 0u);
    EXPECT_EQ(Image.RGB.Length(), !L.IsPalette && !L.HasAlpha ? 6u : 0u);
    // Unused buffers are empty and add no bytes here, so one loop serves the four layouts.
    for (const TBytes& B : {BytesOf(Image.Palette), BytesOf(Image.Indices), BytesOf(Image.RGB), BytesOf(Image.RGBA)})
        for (uint8_t V : B)
            ASSERT_EQ(V, 0);
}

TEST_P(RecordLayout, FreeEmptiesEverything) {
    const TLayout L = GetParam();
    SCommonFormat Image = MakeImage(5, 7, L.IsPalette, L.HasAlpha, [](uint64_t I) { return uint8_t(I + 1); });
    // These fields get nonzero values first, so that a field left alone by FreeCommonFormat shows
    // up against the fresh record.
    Image.TexFormat = 14;
    Image.MipmapFlags = 9;
    Image.Unknown = 7;
    Image.FlagBits = 0xFFFFFFFF;
    Image.MapsCount = 4;
    FreeCommonFormat(Image);
    SCommonFormat Fresh;
    EXPECT_TRUE(Snapshot(Image) == Snapshot(Fresh));
    EXPECT_TRUE(Image.Palette.Empty() && Image.Indices.Empty() && Image.RGB.Empty() && Image.RGBA.Empty());
}

// With no pixels the palette still gets its 256 entries, and the conversion must still clear
// IsPalette and release the palette. HasAlpha survives, since it tells the true colour layout
// apart.
TEST_P(RecordLayout, ZeroSizedImageIsHandledByEveryOperation) {
    const TLayout L = GetParam();
    for (auto [W, H] : {std::pair<uint16_t, uint16_t>{0, 5}, {5, 0}, {0, 0}}) {
        SCommonFormat Image = MakeImage(W, H, L.IsPalette, L.HasAlpha);
        EXPECT_EQ(Image.Palette.Length(), L.IsPalette ? 256u : 0u);
        EXPECT_TRUE(Image.Indices.Empty() && Image.RGB.Empty() && Image.RGBA.Empty());
        SwapRedBlue(Image);
        SetPaletteOpaque(Image);
        PaletteToTrueColor(Image);
        EXPECT_FALSE(Image.IsPalette);
        EXPECT_EQ(Image.HasAlpha, L.HasAlpha);
        EXPECT_TRUE(Image.Palette.Empty() && Image.Indices.Empty() && Image.RGB.Empty() && Image.RGBA.Empty());
        FreeCommonFormat(Image);
    }
}

// Sized records hold their picture, also at a zero size; one pixel or palette entry short, or memory run
// out while sizing, and they do not. Buffers of the other layouts never stand in for the layout's own.
TEST_P(RecordLayout, BuffersHoldThePictureOnlyWhenTheLayoutsBuffersAreWhole) {
    const TLayout L = GetParam();
    // 4 x 3 needs 12 elements, so a length of 11 below is one short.
    SCommonFormat Image = MakeImage(4, 3, L.IsPalette, L.HasAlpha);
    EXPECT_TRUE(BuffersHoldPicture(Image));
    if (L.IsPalette)
        Image.Indices.SetLength(11);
    else if (L.HasAlpha)
        Image.RGBA.SetLength(11);
    else
        Image.RGB.SetLength(11);
    EXPECT_FALSE(BuffersHoldPicture(Image));
    // Gives the other true colour buffers the full 12 pixels while the layout's own buffer stays
    // at 11. For a palette image both RGB and RGBA are whole here and Indices is still short.
    Image.RGB.SetLength(!L.IsPalette && !L.HasAlpha ? 11 : 12);
    Image.RGBA.SetLength(!L.IsPalette && L.HasAlpha ? 11 : 12);
    EXPECT_FALSE(BuffersHoldPicture(Image)) << "another layout's buffer";
    if (L.IsPalette) {
        // Indices are whole again, so only the missing palette entry can cause the refusal.
        Image.Indices.SetLength(12);
        Image.Palette.SetLength(255);
        EXPECT_FALSE(BuffersHoldPicture(Image)) << "a palette of 255 entries";
    }

    for (auto [W, H] : {std::pair<uint16_t, uint16_t>{0, 5}, {5, 0}}) {
        SCommonFormat Empty = MakeImage(W, H, L.IsPalette, L.HasAlpha);
        EXPECT_TRUE(BuffersHoldPicture(Empty));
    }

    // 65535 x 65535 is 4294836225 pixels, far beyond the limit of 1 MiB in each layout. The 1024
    // bytes of a palette are small beside it, so in the palette layouts it is the indices that
    // cannot fit.
    SCommonFormat Huge;
    Huge.Width = Huge.Height = 65535;
    Huge.IsPalette = L.IsPalette;
    Huge.HasAlpha = L.HasAlpha;
    TMemoryLimit Limit(1 << 20);
    ASSERT_FALSE(AllocCommonFormat(Huge));
    EXPECT_FALSE(BuffersHoldPicture(Huge));
}

INSTANTIATE_TEST_SUITE_P(Layouts, RecordLayout, ::testing::ValuesIn(Layouts),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// Growing keeps elements by their position in the buffer, not by row and column. 2 x 2 RGB pixels
// are 12 bytes and 4 x 2 are 24, so bytes 0 to 11 keep 1 to 12 and the rest are 0. The old second
// row thereby ends up in columns 2 and 3 of the first.
TEST(Record, AllocKeepsExistingElementsAndZeroesNewOnes) {
    SCommonFormat Image = MakeImage(2, 2, false, false, [](uint64_t I) { return uint8_t(I + 1); });
    Image.Width = 4;
    ASSERT_TRUE(AllocCommonFormat(Image));
    const TBytes B = BytesOf(Image.RGB);
    ASSERT_EQ(B.size(), 24u);
    for (size_t I = 0; I < B.size(); ++I)
        EXPECT_EQ(B[I], I < 12 ? uint8_t(I + 1) : 0) << I;
}

TEST(Record, SwapRedBlueExchangesFirstAndThirdChannel) {
    SCommonFormat Rgb = MakeImage(1, 1, false, false);
    // RGB and RGBA pixels are initialised red first, unlike palette entries, which start with
    // blue.
    Rgb.RGB[0] = {10, 20, 30};
    SwapRedBlue(Rgb);
    EXPECT_EQ(Rgb.RGB[0].Red, 30);
    EXPECT_EQ(Rgb.RGB[0].Green, 20);
    EXPECT_EQ(Rgb.RGB[0].Blue, 10);

    SCommonFormat Rgba = MakeImage(1, 1, false, true);
    Rgba.RGBA[0] = {10, 20, 30, 40};
    SwapRedBlue(Rgba);
    EXPECT_EQ(Rgba.RGBA[0].Red, 30);
    EXPECT_EQ(Rgba.RGBA[0].Green, 20);
    EXPECT_EQ(Rgba.RGBA[0].Blue, 10);
    EXPECT_EQ(Rgba.RGBA[0].Alpha, 40);

    // 113 x 157 is 17741 pixels, an odd count, so a swap that works in groups of pixels also has a
    // remainder to handle. The first comparison is needed because a swap that does nothing would
    // pass the round trip as well.
    SCommonFormat Big = MakeImage(113, 157, false, true, TRandomBytes(3));
    const auto Before = Snapshot(Big);
    SwapRedBlue(Big);
    EXPECT_FALSE(Snapshot(Big) == Before);
    SwapRedBlue(Big);
    EXPECT_TRUE(Snapshot(Big) == Before);

    // For a palette image the swap is a no-op: neither the entries nor the indices may change.
    SCommonFormat Pal = MakeImage(3, 3, true, true, TRandomBytes(4));
    const auto PalBefore = Snapshot(Pal);
    SwapRedBlue(Pal);
    EXPECT_TRUE(Snapshot(Pal) == PalBefore);
}

// Opaque alpha values do not turn the image into one with alpha, so HasAlpha must stay false.
TEST(Record, SetPaletteOpaqueTouchesOnlyPaletteAlpha) {
    SCommonFormat Pal = MakeImage(2, 2, true, false, TRandomBytes(5));
    const auto Before = BytesOf(Pal.Palette);
    SetPaletteOpaque(Pal);
    EXPECT_FALSE(Pal.HasAlpha);
    for (int E = 0; E < 256; ++E) {
        EXPECT_EQ(Pal.Palette[E].Alpha, 255);
        // An entry takes four bytes in the order blue, green, red, alpha; the fourth is left out
        // of the comparison because it is the one that changes.
        EXPECT_EQ(Pal.Palette[E].Blue, Before[E * 4]);
        EXPECT_EQ(Pal.Palette[E].Green, Before[E * 4 + 1]);
        EXPECT_EQ(Pal.Palette[E].Red, Before[E * 4 + 2]);
    }

    SCommonFormat Rgba = MakeImage(2, 2, false, true, TRandomBytes(6));
    const auto RgbaBefore = Snapshot(Rgba);
    SetPaletteOpaque(Rgba);
    EXPECT_TRUE(Snapshot(Rgba) == RgbaBefore);

    // A record marked as palette image but never sized has no entries to write to, and the call
    // must not create them.
    SCommonFormat NoPalette;
    NoPalette.IsPalette = true;
    SetPaletteOpaque(NoPalette);
    EXPECT_TRUE(NoPalette.Palette.Empty());
}

// HasAlpha picks the target buffer: RGBA when set, RGB with the entries' alpha dropped when not.
// The format and the map fields are left as they were, so TexFormat still names a palette format
// after the conversion.
TEST(Record, PaletteToTrueColorMovesEachChannelToItsPlace) {
    for (bool Alpha : {true, false}) {
        SCommonFormat Image = MakeImage(3, 2, true, Alpha);
        Image.TexFormat = Alpha ? tfPA : tfP;
        Image.MipmapFlags = 5;
        Image.MapsCount = 3;
        // Entries are initialised blue first: this one is blue 10, green 20, red 30, alpha 40,
        // which is why index 5 is expected to give red 30 below.
        Image.Palette[5] = {10, 20, 30, 40};
        Image.Palette[200] = {1, 2, 3, 4};
        // Pixel 3 uses entry 0, which was not set above and so must give zeros.
        const uint8_t Idx[6] = {5, 200, 5, 0, 5, 200};
        for (int I = 0; I < 6; ++I)
            Image.Indices[I] = Idx[I];
        PaletteToTrueColor(Image);
        EXPECT_FALSE(Image.IsPalette);
        EXPECT_EQ(Image.HasAlpha, Alpha);
        EXPECT_EQ(Image.TexFormat, Alpha ? tfPA : tfP);
        EXPECT_EQ(Image.MipmapFlags, 5);
        EXPECT_EQ(Image.MapsCount, 3);
        EXPECT_TRUE(Image.Palette.Empty() && Image.Indices.Empty());
        for (int I = 0; I < 6; ++I) {
            const uint8_t R = Idx[I] == 5 ? 30 : Idx[I] == 200 ? 3 : 0;
            const uint8_t G = Idx[I] == 5 ? 20 : Idx[I] == 200 ? 2 : 0;
            const uint8_t B = Idx[I] == 5 ? 10 : Idx[I] == 200 ? 1 : 0;
            const uint8_t A = Idx[I] == 5 ? 40 : Idx[I] == 200 ? 4 : 0;
            if (Alpha) {
                ASSERT_EQ(Image.RGBA.Length(), 6u);
                EXPECT_TRUE(Image.RGB.Empty());
                EXPECT_EQ(Image.RGBA[I].Red, R);
                EXPECT_EQ(Image.RGBA[I].Green, G);
                EXPECT_EQ(Image.RGBA[I].Blue, B);
                EXPECT_EQ(Image.RGBA[I].Alpha, A);
            } else {
                ASSERT_EQ(Image.RGB.Length(), 6u);
                EXPECT_TRUE(Image.RGBA.Empty());
                EXPECT_EQ(Image.RGB[I].Red, R);
                EXPECT_EQ(Image.RGB[I].Green, G);
                EXPECT_EQ(Image.RGB[I].Blue, B);
            }
        }
        // The image is no longer a palette image, so a second call must change nothing.
        const auto After = Snapshot(Image);
        PaletteToTrueColor(Image);
        EXPECT_TRUE(Snapshot(Image) == After);
    }
}

// AllocCommonFormat tells of failure through its result alone, and showing a message is left to
// the caller. A failure part way does not undo the buffers sized before it.
TEST(Record, OutOfMemoryIsReportedWithoutMessageAndKeepsEarlierBuffers) {
    TMessageRecorder Recorder;
    SCommonFormat Image;
    Image.IsPalette = true;
    Image.Width = 100;
    Image.Height = 100;
    {
        // The palette takes 256 x 4 = 1024 bytes and the indices 100 x 100 = 10000, so the order
        // of sizing shows: palette first, then indices.
        TMemoryLimit Limit(4096); // the palette fits, the indices don't
        EXPECT_FALSE(AllocCommonFormat(Image));
    }
    EXPECT_EQ(Image.Palette.Length(), 256u);
    EXPECT_TRUE(Image.Indices.Empty());

    SCommonFormat Huge;
    Huge.Width = 65535;
    Huge.Height = 65535;
    Huge.HasAlpha = true;
    {
        TMemoryLimit Limit(1 << 20);
        EXPECT_FALSE(AllocCommonFormat(Huge));
    }
    EXPECT_TRUE(Huge.RGBA.Empty());
    EXPECT_TRUE(Recorder.Messages.empty());
}

// The conversion returns nothing, so a caller learns of the failure from IsPalette still being
// set. That requires the new pixels to be obtained before the palette and indices are given up.
TEST(Record, PaletteToTrueColorOutOfMemoryLeavesThePaletteImage) {
    SCommonFormat Image = MakeImage(64, 64, true, true, TRandomBytes(8));
    const auto Before = Snapshot(Image);
    {
        // The limit is 8192 bytes; the indices are 4096, the RGBA pixels would be 16384.
        TMemoryLimit Limit(64 * 64 * 2); // indices fit, RGBA pixels don't
        PaletteToTrueColor(Image);
    }
    EXPECT_TRUE(Snapshot(Image) == Before);
}

// A record whose sizing failed holds fewer pixels than its size says; nothing may read past them.
TEST(Record, OperationsStayInsideBuffersThatAreTooSmall) {
    // 10 indices stand for 90000 pixels. The result must still have its full size, with zeros for
    // the pixels that have no index or no palette entry.
    SCommonFormat Image;
    Image.IsPalette = true;
    Image.HasAlpha = true;
    Image.Width = 300;
    Image.Height = 300;
    Image.Indices.SetLength(10);
    for (int I = 0; I < 10; ++I)
        Image.Indices[I] = uint8_t(I * 20);
    PaletteToTrueColor(Image); // no palette at all: entries read as 0
    ASSERT_FALSE(Image.IsPalette);
    ASSERT_EQ(Image.RGBA.Length(), 90000u);
    // The OR of the four channels is 0 only when each of them is 0.
    for (uint64_t I = 0; I < Image.RGBA.Length(); ++I)
        ASSERT_EQ(Image.RGBA[I].Red | Image.RGBA[I].Green | Image.RGBA[I].Blue | Image.RGBA[I].Alpha, 0);

    SCommonFormat Short;
    Short.Width = 300;
    Short.Height = 300;
    Short.RGB.SetLength(5);
    // Index 4 is the last pixel held, so it must still be swapped although the loop has to stop
    // right after it.
    Short.RGB[4] = {1, 2, 3};
    SwapRedBlue(Short);
    EXPECT_EQ(Short.RGB[4].Red, 3);
}

} // namespace
