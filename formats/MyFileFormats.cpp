/*
 * Sizes, frees and converts the pixel buffers of an SCommonFormat record, and draws them into a
 * colour and an alpha bitmap. IsPalette and HasAlpha decide which buffers count: Palette with
 * Indices, else RGBA, else RGB. Callers therefore set the flags and the dimensions before
 * allocating, and leave the flags alone until the buffers are freed or converted. Running out of
 * memory is caught here rather than passed on as an exception when buffers are sized.
 */
#include "MyFileFormats.h"

#include "PixelKernels.h"

#include <algorithm>
#include <cstring>

namespace {

// A record whose sizing ran out of memory holds fewer pixels than Width x Height, or no palette. Every
// loop here runs over what the buffers really hold and reads missing palette entries as zero.
uint64_t AvailablePixels(const SCommonFormat& Image, uint64_t BufferLength) {
    return std::min(PixelCount(Image.Width, Image.Height), BufferLength);
}

void FullPalette(const SCommonFormat& Image, SPaletteEntry (&Table)[256]) {
    // Zeroing the whole table lets any index byte, 0 to 255, be looked up without a bounds check,
    // however short the palette is.
    std::memset(Table, 0, sizeof(Table));
    const uint64_t N = std::min<uint64_t>(Image.Palette.Length(), 256);
    if (N)
        std::memcpy(Table, Image.Palette.Data(), N * sizeof(SPaletteEntry));
}

// A palette row: four bytes are stored per pixel, the fourth overwritten by the next pixel, and the last
// pixel stored as three.
void PaletteRow(uint8_t* C, uint8_t* A, const uint8_t* In, uint64_t Count, const uint32_t (&Colors)[256],
                const uint32_t (&Greys)[256]) {
    if (Count == 0)
        return;
    // With Count 3, pixels 0 and 1 write bytes 0-3 and 3-6, and the last writes just 6-8, so the
    // row ends at its ninth byte. Four-byte stores must go left to right, or the spare byte would
    // wipe out the next pixel's first.
    for (uint64_t X = 0; X + 1 < Count; ++X)
        std::memcpy(C + 3 * X, &Colors[In[X]], 4);
    std::memcpy(C + 3 * (Count - 1), &Colors[In[Count - 1]], 3);
    if (!A)
        return;
    for (uint64_t X = 0; X + 1 < Count; ++X)
        std::memcpy(A + 3 * X, &Greys[In[X]], 4);
    std::memcpy(A + 3 * (Count - 1), &Greys[In[Count - 1]], 3);
}

} // namespace

// Stricter than the drawing code: a palette picture needs all 256 entries, because an index can be
// any byte. Buffers longer than the picture pass.
bool BuffersHoldPicture(const SCommonFormat& Image) {
    const uint64_t Pixels = PixelCount(Image.Width, Image.Height);
    if (Image.IsPalette)
        return Image.Palette.Length() >= 256 && Image.Indices.Length() >= Pixels;
    return Image.HasAlpha ? Image.RGBA.Length() >= Pixels : Image.RGB.Length() >= Pixels;
}

// Resets the plain fields only. The buffers are not touched, so a record that still holds pixels
// goes through FreeCommonFormat instead.
void InitCommonFormat(SCommonFormat& Image) {
    Image.Width = 0;
    Image.Height = 0;
    Image.MipmapFlags = 0;
    Image.Unknown = 0;
    Image.FlagBits = 0;
    Image.MapsCount = 0;
    Image.TexFormat = 0;
    Image.HasAlpha = false;
    Image.IsPalette = false;
}

bool AllocCommonFormat(SCommonFormat& Image) {
    const uint64_t Pixels = PixelCount(Image.Width, Image.Height);
    try {
        if (Image.IsPalette) {
            Image.Palette.SetLength(256);
            Image.Indices.SetLength(Pixels);
        } else if (Image.HasAlpha) {
            Image.RGBA.SetLength(Pixels);
        } else {
            Image.RGB.SetLength(Pixels);
        }
    } catch (const platform::EOutOfMemory&) {
        // Buffers sized before the failure are kept: the palette may have its 256 entries while
        // Indices is still short.
        return false;
    }
    return true;
}

// Chooses buffers as AllocCommonFormat does, but the pixel data is sized for overwriting, so the
// caller must fill it before reading it. The palette still uses the plain SetLength.
bool AllocPictureForReading(SCommonFormat& Image) {
    const uint64_t Pixels = PixelCount(Image.Width, Image.Height);
    try {
        if (Image.IsPalette) {
            Image.Palette.SetLength(256);
            Image.Indices.SetLengthForOverwrite(Pixels);
        } else if (Image.HasAlpha) {
            Image.RGBA.SetLengthForOverwrite(Pixels);
        } else {
            Image.RGB.SetLengthForOverwrite(Pixels);
        }
    } catch (const platform::EOutOfMemory&) {
        return false;
    }
    return true;
}

void FreeCommonFormat(SCommonFormat& Image) {
    if (Image.IsPalette) {
        Image.Palette.Clear();
        Image.Indices.Clear();
    } else if (Image.HasAlpha) {
        Image.RGBA.Clear();
    } else {
        Image.RGB.Clear();
    }
    // Comes last, because it resets the flags that chose which buffers to clear.
    InitCommonFormat(Image);
}

void SwapRedBlue(SCommonFormat& Image) {
    if (Image.IsPalette)
        return;
    if (Image.HasAlpha) {
        SPixelRGBA* P = Image.RGBA.Data();
        for (uint64_t I = 0, N = AvailablePixels(Image, Image.RGBA.Length()); I < N; ++I)
            std::swap(P[I].Red, P[I].Blue);
    } else {
        SPixelRGB* P = Image.RGB.Data();
        for (uint64_t I = 0, N = AvailablePixels(Image, Image.RGB.Length()); I < N; ++I)
            std::swap(P[I].Red, P[I].Blue);
    }
}

// HasAlpha keeps its value, so a palette picture flagged as having alpha then draws those entries
// as white in the alpha bitmap.
void SetPaletteOpaque(SCommonFormat& Image) {
    if (!Image.IsPalette || Image.Palette.Empty())
        return;
    for (uint64_t I = 0, N = std::min<uint64_t>(Image.Palette.Length(), 256); I < N; ++I)
        Image.Palette[I].Alpha = 255;
}

void PaletteToTrueColor(SCommonFormat& Image) {
    if (!Image.IsPalette)
        return;
    const uint64_t Pixels = PixelCount(Image.Width, Image.Height);
    SPaletteEntry Table[256];
    FullPalette(Image, Table);
    const uint8_t* Index = Image.Indices.Data();
    const uint64_t N = AvailablePixels(Image, Image.Indices.Length());
    try {
        if (Image.HasAlpha)
            Image.RGBA.SetLength(Pixels);
        else
            Image.RGB.SetLength(Pixels);
    } catch (const platform::EOutOfMemory&) {
        // IsPalette, Palette and Indices are unchanged at this point, so the record still
        // describes the palette picture. With no return value, a caller can tell from IsPalette
        // that the conversion did not happen.
        return;
    }
    if (Image.HasAlpha) {
        SPixelRGBA* Out = Image.RGBA.Data();
        for (uint64_t I = 0; I < N; ++I) {
            const SPaletteEntry& E = Table[Index[I]];
            Out[I] = SPixelRGBA{E.Red, E.Green, E.Blue, E.Alpha};
        }
    } else {
        SPixelRGB* Out = Image.RGB.Data();
        for (uint64_t I = 0; I < N; ++I) {
            const SPaletteEntry& E = Table[Index[I]];
            Out[I] = SPixelRGB{E.Red, E.Green, E.Blue};
        }
    }
    // The flag changes only once the pixels are in place. The palette buffers are cleared here
    // because FreeCommonFormat skips them when IsPalette is false.
    Image.IsPalette = false;
    Image.Palette.Clear();
    Image.Indices.Clear();
}

void CommonFormatToBitmaps(const SCommonFormat& Image, platform::TBitmap& Color, platform::TBitmap& Alpha) {
    Color.SetPixelFormat(platform::pf24bit);
    Alpha.SetPixelFormat(platform::pf24bit);
    // Width and height in one step: sizing one side first could ask for a huge intermediate bitmap.
    Color.SetSize(Image.Width, Image.Height);
    // Alpha gets the picture's size even without HasAlpha, but its rows are then not written here.
    Alpha.SetSize(Image.Width, Image.Height);

    if (Image.Width == 0 || Image.Height == 0)
        return; // nothing to draw, and an empty bitmap has no rows
    const uint64_t W = Image.Width;
    const bool DrawAlpha = Image.HasAlpha;
    Color.WillOverwriteAll();
    if (DrawAlpha)
        Alpha.WillOverwriteAll();
    // Each entry as the bytes it draws, blue, green, red, and its alpha as grey, in 32 bits.
    uint32_t Colors[256], Greys[256];
    if (Image.IsPalette) {
        SPaletteEntry Table[256];
        FullPalette(Image, Table);
        for (unsigned E = 0; E < 256; ++E) {
            // An entry with red 10, green 20, blue 30 and alpha 128 becomes the bytes 30, 20, 10,
            // 0 and the grey 128, 128, 128, 0. Copying from byte arrays keeps that order in memory
            // on any processor.
            const uint8_t Bgr[4] = {Table[E].Blue, Table[E].Green, Table[E].Red, 0};
            const uint8_t Grey[4] = {Table[E].Alpha, Table[E].Alpha, Table[E].Alpha, 0};
            std::memcpy(&Colors[E], Bgr, 4);
            std::memcpy(&Greys[E], Grey, 4);
        }
    }

    // Bitmaps this large (two of 24 MiB and more) leave the cache behind anyway.
    const bool Streamed = PixelCount(Image.Width, Image.Height) * 6 >= (uint64_t{48} << 20);
    // Streamed counts three bytes per pixel for each of two bitmaps, so a 4096 x 2048 picture just
    // reaches the limit.
    for (uint64_t Y = 0; Y < Image.Height; ++Y) {
        // Every byte of both rows is written below.
        uint8_t* C = Color.ScanLineForOverwrite(int(Y));
        uint8_t* A = DrawAlpha ? Alpha.ScanLineForOverwrite(int(Y)) : nullptr;
        const uint64_t RowStart = Y * W;
        uint64_t Have = 0; // pixels of this row that the buffer really holds
        if (Image.IsPalette) {
            const uint64_t Len = Image.Indices.Length();
            // With W 100 and 250 indices, rows 0 and 1 have 100 pixels, row 2 has 50 and row 3
            // none. Comparing before subtracting keeps the unsigned difference from wrapping.
            Have = Len > RowStart ? std::min(W, Len - RowStart) : 0;
            // A row without data takes no offset, so the pointer is not moved past the buffer's
            // end; PaletteRow returns at once for a count of zero.
            const uint8_t* In = Image.Indices.Data() + (Have ? RowStart : 0);
            PaletteRow(C, A, In, Have, Colors, Greys);
        } else if (Image.HasAlpha) {
            // DrawAlpha equals HasAlpha, so A is a real row in this branch.
            const uint64_t Len = Image.RGBA.Length();
            Have = Len > RowStart ? std::min(W, Len - RowStart) : 0;
            if (Have)
                pixels::RgbaToBgrAndGrey(C, A, reinterpret_cast<const uint8_t*>(Image.RGBA.Data() + RowStart), Have,
                                         Streamed);
        } else {
            const uint64_t Len = Image.RGB.Length();
            Have = Len > RowStart ? std::min(W, Len - RowStart) : 0;
            if (Have)
                pixels::SwapCopy3(C, reinterpret_cast<const uint8_t*>(Image.RGB.Data() + RowStart), Have);
        }
        // Pixels the buffers lack draw black (and fully transparent).
        if (Have < W) {
            std::memset(C + 3 * Have, 0, 3 * (W - Have));
            if (A)
                std::memset(A + 3 * Have, 0, 3 * (W - Have));
        }
    }
    // Done once after the last row, since the streaming choice holds for the whole picture.
    if (Streamed)
        pixels::EndStreamedStores();
}
