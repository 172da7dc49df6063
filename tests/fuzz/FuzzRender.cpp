// The preview's rendering of any record: CommonFormatToBitmaps into bitmaps that held another picture,
// and PaletteToTrueColor, on records of every layout, including ones whose buffers are short as after
// running out of memory, and under a budget that may refuse the bitmaps or the expansion.
//
// Input: layout byte (bit 0 IsPalette, bit 1 HasAlpha, bit 2 short buffers, bit 3 a tight budget), width
// and height (one byte each), the bitmaps' previous sides (one byte each), how many pixels the short
// buffers keep (two bytes), then the palette and pixel bytes (0 past the end).
#include "RoundTrip.h"

#include "Bitmap.h"
#include "MemoryBudget.h"

#include <optional>
#include <vector>

namespace {

// What the bitmap's pixel (X, Y) holds after a size change from OldW x OldH holding Fill: the pixels that
// stay inside keep theirs, the pixels it adds are white.
FUZZ_ORACLE bool KeptOrWhite(const platform::TBitmap& B, int OldW, int OldH, uint8_t Fill) {
    for (int Y = 0; Y < B.Height(); ++Y) {
        const uint8_t* Row = B.ScanLine(Y);
        for (int X = 0; X < B.Width(); ++X) {
            const uint8_t Want = X < OldW && Y < OldH ? Fill : 255;
            if (Row[3 * X] != Want || Row[3 * X + 1] != Want || Row[3 * X + 2] != Want)
                return false;
        }
    }
    return true;
}

struct TExpected {
    uint8_t Blue, Green, Red, Alpha;
};

// The picture's pixel P as the preview must draw it: from the layout's buffer, 0 where the buffer ends.
FUZZ_ORACLE TExpected PixelOf(const SCommonFormat& Image, uint64_t P) {
    if (Image.IsPalette) {
        if (P >= Image.Indices.Length())
            return {0, 0, 0, 0};
        const uint8_t I = Image.Indices[P];
        if (I >= Image.Palette.Length())
            return {0, 0, 0, 0};
        const SPaletteEntry& E = Image.Palette[I];
        return {E.Blue, E.Green, E.Red, E.Alpha};
    }
    if (Image.HasAlpha) {
        if (P >= Image.RGBA.Length())
            return {0, 0, 0, 0};
        const SPixelRGBA& Q = Image.RGBA[P];
        return {Q.Blue, Q.Green, Q.Red, Q.Alpha};
    }
    if (P >= Image.RGB.Length())
        return {0, 0, 0, 0};
    const SPixelRGB& Q = Image.RGB[P];
    return {Q.Blue, Q.Green, Q.Red, 0};
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, std::size_t Size) {
    fuzz::Setup(0);
    const fuzz::TBytes In{Data, Size};
    const uint8_t Flags = In.At(0);
    SCommonFormat Image;
    InitCommonFormat(Image);
    Image.IsPalette = Flags & 1;
    Image.HasAlpha = Flags & 2;
    Image.Width = In.At(1);
    Image.Height = In.At(2);
    Image.TexFormat = Image.IsPalette ? (Image.HasAlpha ? 14 : 1) : 0;
    const int OldW = In.At(3), OldH = In.At(4);
    FUZZ_CHECK(AllocCommonFormat(Image));
    uint64_t At = 7;
    for (auto& E : Image.Palette)
        E = SPaletteEntry{In.At(At++), In.At(At++), In.At(At++), In.At(At++)};
    uint8_t* Bytes = Image.IsPalette  ? Image.Indices.Data()
                     : Image.HasAlpha ? reinterpret_cast<uint8_t*>(Image.RGBA.Data())
                                      : reinterpret_cast<uint8_t*>(Image.RGB.Data());
    const uint64_t Length = Image.IsPalette  ? Image.Indices.Length()
                            : Image.HasAlpha ? Image.RGBA.Length() * 4
                                             : Image.RGB.Length() * 3;
    for (uint64_t I = 0; I < Length; ++I)
        Bytes[I] = In.At(At++);
    // Buffers that memory could not size in full, as a reader that ran out leaves them.
    if (Flags & 4) {
        const uint64_t Keep = In.U16(5) % (PixelCount(Image.Width, Image.Height) + 1);
        if (Image.IsPalette) {
            Image.Indices.SetLength(Keep);
            if (In.At(6) & 1)
                Image.Palette.Clear();
        } else if (Image.HasAlpha) {
            Image.RGBA.SetLength(Keep);
        } else {
            Image.RGB.SetLength(Keep);
        }
    }
    const SCommonFormat Before = fuzz::CopyRecord(Image);

    // Bitmaps that held another picture, as the preview's boxes do: a grey of their own in every pixel.
    platform::TBitmap Color, Alpha;
    Color.SetSize(OldW, OldH);
    Alpha.SetSize(OldW, OldH);
    const uint8_t OldFill = 77;
    Color.FillRect(0, 0, OldW, OldH, OldFill, OldFill, OldFill);
    Alpha.FillRect(0, 0, OldW, OldH, OldFill, OldFill, OldFill);

    bool Drawn = true;
    {
        // A tight budget may refuse the bitmaps: the error goes to the caller, no pixel is drawn wrong.
        const uint64_t Tight = platform::ClaimedImageMemory() + uint64_t(In.At(6)) * 256;
        std::optional<fuzz::TBudget> Budget;
        if (Flags & 8)
            Budget.emplace(Tight);
        try {
            CommonFormatToBitmaps(Image, Color, Alpha);
        } catch (const platform::EOutOfMemory&) {
            Drawn = false;
        }
    }
    FUZZ_CHECK(fuzz::SameRecord(Image, Before));
    if (Drawn) {
        FUZZ_CHECK(Color.Width() == Image.Width && Color.Height() == Image.Height);
        FUZZ_CHECK(Alpha.Width() == Image.Width && Alpha.Height() == Image.Height);
        FUZZ_CHECK(Color.PixelFormat() == platform::pf24bit && Alpha.PixelFormat() == platform::pf24bit);
        for (int Y = 0; Y < Image.Height; ++Y) {
            const uint8_t* C = Color.ScanLine(Y);
            const uint8_t* A = Alpha.ScanLine(Y);
            for (int X = 0; X < Image.Width; ++X) {
                const TExpected E = PixelOf(Image, uint64_t(Y) * Image.Width + X);
                FUZZ_CHECK(C[3 * X] == E.Blue && C[3 * X + 1] == E.Green && C[3 * X + 2] == E.Red);
                if (Image.HasAlpha)
                    FUZZ_CHECK(A[3 * X] == E.Alpha && A[3 * X + 1] == E.Alpha && A[3 * X + 2] == E.Alpha);
            }
        }
        // Without alpha the alpha bitmap is sized and never drawn.
        if (!Image.HasAlpha)
            FUZZ_CHECK(KeptOrWhite(Alpha, OldW, OldH, OldFill));
    }

    // The expansion, on a whole record: each pixel its entry's colours (and alpha), the palette gone, the
    // format code kept; under a budget that refuses it, the record exactly as it was.
    if (Image.IsPalette && fuzz::IsWholePicture(Image)) {
        SCommonFormat Copy = fuzz::CopyRecord(Image);
        bool Refused = false;
        {
            std::optional<fuzz::TBudget> Budget;
            if (Flags & 8)
                Budget.emplace(platform::ClaimedImageMemory() + uint64_t(In.At(6)) * 256);
            PaletteToTrueColor(Copy);
            Refused = Copy.IsPalette;
        }
        if (Refused) {
            FUZZ_CHECK(Flags & 8);
            FUZZ_CHECK(fuzz::SameRecord(Copy, Image));
        } else {
            FUZZ_CHECK(Copy.Palette.Empty() && Copy.Indices.Empty() && Copy.TexFormat == Image.TexFormat);
            FUZZ_CHECK(Copy.HasAlpha == Image.HasAlpha);
            const uint64_t Pixels = PixelCount(Image.Width, Image.Height);
            FUZZ_CHECK((Image.HasAlpha ? Copy.RGBA.Length() : Copy.RGB.Length()) == Pixels);
            FUZZ_CHECK((Image.HasAlpha ? Copy.RGB.Length() : Copy.RGBA.Length()) == 0);
            for (uint64_t P = 0; P < Pixels; ++P) {
                const TExpected E = PixelOf(Image, P);
                if (Image.HasAlpha) {
                    const SPixelRGBA& Q = Copy.RGBA[P];
                    FUZZ_CHECK(Q.Red == E.Red && Q.Green == E.Green && Q.Blue == E.Blue && Q.Alpha == E.Alpha);
                } else {
                    const SPixelRGB& Q = Copy.RGB[P];
                    FUZZ_CHECK(Q.Red == E.Red && Q.Green == E.Green && Q.Blue == E.Blue);
                }
            }
        }
        FreeCommonFormat(Copy);
    }
    FreeCommonFormat(Image);
    return 0;
}
