// LoadTGA on any file, against the reader's rules: which headers leave the record untouched, which
// empty it, and, for the four supported layouts, every pixel (rows bottom first, blue and red swapped).
#include "FuzzBudget.h"
#include "FuzzSupport.h"
#include "MyTGA.h"

#include <algorithm>

namespace {

// Gives the record a value in each scalar that an emptying reader would have to change: MapsCount
// 3 becomes 1, and TexFormat 17 becomes 0. RGB[1] is not written here, yet IsSentinel expects its
// green to be 0, so the pair relies on AllocCommonFormat handing out zeroed pixels. Change both
// functions together.
void FillSentinel(SCommonFormat& Image) {
    InitCommonFormat(Image);
    Image.Width = 3;
    Image.Height = 1;
    FUZZ_CHECK(AllocCommonFormat(Image));
    Image.RGB[0] = {7, 8, 9};
    Image.RGB[2] = {1, 2, 3};
    Image.TexFormat = 17;
    Image.MipmapFlags = 5;
    Image.Unknown = 0x1234;
    Image.FlagBits = 0xCAFEF00D;
    Image.MapsCount = 3;
}

bool IsSentinel(const SCommonFormat& Image) {
    return Image.Width == 3 && Image.Height == 1 && !Image.IsPalette && !Image.HasAlpha && Image.RGB.Length() == 3 &&
           Image.RGB[0].Red == 7 && Image.RGB[0].Blue == 9 && Image.RGB[1].Green == 0 && Image.RGB[2].Red == 1 &&
           Image.RGB[2].Blue == 3 && Image.RGBA.Empty() && Image.Palette.Empty() && Image.Indices.Empty() &&
           Image.TexFormat == 17 && Image.MipmapFlags == 5 && Image.Unknown == 0x1234 && Image.FlagBits == 0xCAFEF00D &&
           Image.MapsCount == 3;
}

// Counts pixels, not bytes, in the buffer the flags select, and stops the run if a buffer of
// another layout still holds data.
uint64_t LayoutLength(const SCommonFormat& Image) {
    if (Image.IsPalette) {
        FUZZ_CHECK(Image.RGB.Empty() && Image.RGBA.Empty());
        return Image.Indices.Length();
    }
    FUZZ_CHECK(Image.Palette.Empty() && Image.Indices.Empty());
    FUZZ_CHECK(Image.HasAlpha ? Image.RGB.Empty() : Image.RGBA.Empty());
    return Image.HasAlpha ? Image.RGBA.Length() : Image.RGB.Length();
}

// The buffers hold the layout their flags name, sized for the picture, or nothing when memory ran out.
void CheckLayout(const SCommonFormat& Image, bool Sized) {
    FUZZ_CHECK(LayoutLength(Image) == (Sized ? PixelCount(Image.Width, Image.Height) : 0));
}

// Where the outcome is the reader's own choice it must still leave a record nothing reads beyond.
void CheckSound(const SCommonFormat& Image) {
    // Accepts both a full buffer and an empty one, unlike CheckLayout, whose caller says which it
    // must be. The 256 palette entries are demanded once there are indices to look up in them.
    const uint64_t Length = LayoutLength(Image);
    FUZZ_CHECK(Length == 0 || Length == PixelCount(Image.Width, Image.Height));
    FUZZ_CHECK(!Image.IsPalette || Length == 0 || Image.Palette.Length() == 256);
}

// Applies even when the pixel buffers did not fit: the header's size and the reset fields are
// expected regardless of memory.
void CheckEmptiedScalars(const SCommonFormat& Image, uint16_t W, uint16_t H) {
    FUZZ_CHECK(Image.Width == W && Image.Height == H);
    FUZZ_CHECK(Image.MapsCount == 1);
    FUZZ_CHECK(Image.TexFormat == 0 && Image.MipmapFlags == 0 && Image.Unknown == 0 && Image.FlagBits == 0);
}

// Rows stored bottom first: file row r is the record's row H - 1 - r; true-colour pixels blue first.
FUZZ_ORACLE bool SameRows(const uint8_t* Base, const fuzz::TBytes& File, uint64_t Start, uint64_t W, uint64_t H,
                          uint64_t Bpp) {
    // With W = 2, H = 2, Bpp = 3 and Start = 18, file row 0 at offset 18 is compared with the
    // record's bytes from 6 on, and file row 1 at offset 24 with those from 0 on.
    for (uint64_t FileRow = 0; FileRow < H; ++FileRow) {
        const uint64_t RowStart = Start + FileRow * W * Bpp;
        // RowStart grows with each row, so all later rows lie at least as far past the file's end.
        // Stopping here bounds the time a huge header over a short file can take.
        if (RowStart >= File.Size + fuzz::ZeroTailChecked)
            break;
        const uint8_t* Row = Base + (H - 1 - FileRow) * W * Bpp;
        for (uint64_t X = 0; X < W; ++X) {
            const uint64_t F = RowStart + X * Bpp;
            if (Bpp == 1) {
                if (Row[X] != File.At(F))
                    return false;
                continue;
            }
            // At gives 0 past the end of the file, so pixels cut off by a short file are expected
            // to be zero, channel by channel.
            if (Row[X * Bpp] != File.At(F + 2) || Row[X * Bpp + 1] != File.At(F + 1) || Row[X * Bpp + 2] != File.At(F))
                return false;
            if (Bpp == 4 && Row[X * Bpp + 3] != File.At(F + 3))
                return false;
        }
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, std::size_t Size) {
    fuzz::Setup(uint64_t{64} << 20);
    const fuzz::TBytes File{Data, Size};
    const std::string Path = fuzz::WriteInput("in.tga", Data, Size);

    SCommonFormat Image;
    FillSentinel(Image);
    // A reader that empties the record makes its memory room for the new picture.
    const uint64_t Room = platform::ImageMemoryLeft() + fuzz::HeldBytes(Image);
    const bool Loaded = LoadTGA(Path, Image);

    if (Size < 18) {
        // What a short header means is open; the record must still be whole.
        if (!IsSentinel(Image))
            CheckSound(Image);
        FreeCommonFormat(Image);
        return 0;
    }

    const uint8_t IDLength = File.At(0), MapType = File.At(1), ImageType = File.At(2);
    const uint16_t MapStart = File.U16(3), MapLength = File.U16(5);
    const uint8_t EntrySize = File.At(7);
    const uint16_t XOrigin = File.U16(8), YOrigin = File.U16(10), W = File.U16(12), H = File.U16(14);
    const uint8_t Depth = File.At(16), Descriptor = File.At(17);

    if (IDLength != 0 || MapStart != 0 || XOrigin != 0 || YOrigin != 0 || (Descriptor != 0 && Descriptor != 8)) {
        FUZZ_CHECK(!Loaded);
        FUZZ_CHECK(IsSentinel(Image));
        FreeCommonFormat(Image);
        return 0;
    }

    const bool TrueColor = MapType == 0 && MapLength == 0 && ImageType == 2 && (Depth == 24 || Depth == 32);
    const bool Palette =
        Depth == 8 && MapType == 1 && MapLength == 256 && ImageType == 1 && (EntrySize == 24 || EntrySize == 32);
    const bool HasAlpha = Palette ? EntrySize == 32 : Descriptor == 8;
    const uint64_t Pixels = PixelCount(W, H);
    const uint64_t Bpp = Palette ? 1 : HasAlpha ? 4 : 3;
    // The colour map is had before the indices; a header that claims far more than the file holds gets
    // no pixel buffer, as when memory runs out.
    const uint64_t PictureAt = 18 + (Palette ? 256 * (EntrySize / 8u) : 0);
    const fuzz::TFit Fit = fuzz::ClaimsFarMore(Pixels * Bpp, File.Size > PictureAt ? File.Size - PictureAt : 0)
                               ? fuzz::TFit::No
                               : fuzz::FitOf(Pixels * Bpp, Palette ? (Room > 1024 ? Room - 1024 : 0) : Room);
    const uint64_t Have = Image.IsPalette  ? Image.Indices.Length()
                          : Image.HasAlpha ? Image.RGBA.Length()
                                           : Image.RGB.Length();
    const bool Fits = Fit == fuzz::TFit::Yes || (Fit == fuzz::TFit::Either && Have == Pixels);

    if (W == 0 || H == 0) {
        // Open: refused or an empty picture; either way nothing outside the buffers is touched.
        if (!IsSentinel(Image))
            CheckSound(Image);
        FreeCommonFormat(Image);
        return 0;
    }

    CheckEmptiedScalars(Image, W, H);
    FUZZ_CHECK(Image.IsPalette == Palette);
    FUZZ_CHECK(Image.HasAlpha == HasAlpha);

    if (!TrueColor && !Palette) {
        FUZZ_CHECK(!Loaded);
        CheckLayout(Image, Fits);
        const uint8_t* P = HasAlpha ? reinterpret_cast<const uint8_t*>(Image.RGBA.Data())
                                    : reinterpret_cast<const uint8_t*>(Image.RGB.Data());
        if (Fits)
            FUZZ_CHECK(fuzz::SameAsFile(P, fuzz::TBytes{nullptr, 0}, 0, Pixels * Bpp));
        FreeCommonFormat(Image);
        return 0;
    }

    const bool Agree = Palette || Depth == Bpp * 8;
    if (!Agree) {
        // Depth and descriptor disagree: what the reader makes of it is its own choice.
        CheckSound(Image);
        FreeCommonFormat(Image);
        return 0;
    }
    FUZZ_CHECK(Loaded == Fits);
    if (!Fits) {
        FreeCommonFormat(Image);
        return 0;
    }
    CheckLayout(Image, true);

    if (Palette) {
        FUZZ_CHECK(Image.Palette.Length() == 256);
        const uint64_t Entry = EntrySize / 8;
        for (uint64_t I = 0; I < 256; ++I) {
            const SPaletteEntry& E = Image.Palette[I];
            FUZZ_CHECK(E.Blue == File.At(18 + I * Entry) && E.Green == File.At(19 + I * Entry) &&
                       E.Red == File.At(20 + I * Entry));
            FUZZ_CHECK(E.Alpha == (Entry == 4 ? File.At(21 + I * Entry) : 0));
        }
        FUZZ_CHECK(SameRows(Image.Indices.Data(), File, 18 + 256 * Entry, W, H, 1));
    } else {
        const uint8_t* Base = HasAlpha ? reinterpret_cast<const uint8_t*>(Image.RGBA.Data())
                                       : reinterpret_cast<const uint8_t*>(Image.RGB.Data());
        FUZZ_CHECK(SameRows(Base, File, 18, W, H, Bpp));
    }
    FreeCommonFormat(Image);
    return 0;
}
