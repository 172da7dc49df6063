#include "MyFileFormats.h"

#include <algorithm>
#include <cstring>

namespace {

// A record whose sizing ran out of memory holds fewer pixels than Width x Height, or no palette. Every
// loop here runs over what the buffers really hold and reads missing palette entries as zero.
uint64_t AvailablePixels(const SCommonFormat& Image, uint64_t BufferLength) {
    return std::min(PixelCount(Image.Width, Image.Height), BufferLength);
}

void FullPalette(const SCommonFormat& Image, SPaletteEntry (&Table)[256]) {
    std::memset(Table, 0, sizeof(Table));
    const uint64_t N = std::min<uint64_t>(Image.Palette.Length(), 256);
    if (N)
        std::memcpy(Table, Image.Palette.Data(), N * sizeof(SPaletteEntry));
}

} // namespace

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
    Image.IsPalette = false;
    Image.Palette.Clear();
    Image.Indices.Clear();
}

void CommonFormatToBitmaps(const SCommonFormat& Image, platform::TBitmap& Color, platform::TBitmap& Alpha) {
    Color.SetPixelFormat(platform::pf24bit);
    Alpha.SetPixelFormat(platform::pf24bit);
    // Width and height in one step: sizing one side first could ask for a huge intermediate bitmap.
    Color.SetSize(Image.Width, Image.Height);
    Alpha.SetSize(Image.Width, Image.Height);

    if (Image.Width == 0 || Image.Height == 0)
        return; // nothing to draw, and an empty bitmap has no rows
    const uint64_t W = Image.Width;
    const bool DrawAlpha = Image.HasAlpha;
    SPaletteEntry Table[256];
    if (Image.IsPalette)
        FullPalette(Image, Table);

    for (uint64_t Y = 0; Y < Image.Height; ++Y) {
        uint8_t* C = Color.ScanLine(int(Y));
        uint8_t* A = DrawAlpha ? Alpha.ScanLine(int(Y)) : nullptr;
        const uint64_t RowStart = Y * W;
        uint64_t Have = 0; // pixels of this row that the buffer really holds
        if (Image.IsPalette) {
            const uint64_t Len = Image.Indices.Length();
            Have = Len > RowStart ? std::min(W, Len - RowStart) : 0;
            const uint8_t* In = Image.Indices.Data() + (Have ? RowStart : 0);
            for (uint64_t X = 0; X < Have; ++X) {
                const SPaletteEntry& E = Table[In[X]];
                C[3 * X] = E.Blue;
                C[3 * X + 1] = E.Green;
                C[3 * X + 2] = E.Red;
                if (A)
                    std::memset(A + 3 * X, E.Alpha, 3);
            }
        } else if (Image.HasAlpha) {
            const uint64_t Len = Image.RGBA.Length();
            Have = Len > RowStart ? std::min(W, Len - RowStart) : 0;
            const SPixelRGBA* In = Image.RGBA.Data() + (Have ? RowStart : 0);
            for (uint64_t X = 0; X < Have; ++X) {
                C[3 * X] = In[X].Blue;
                C[3 * X + 1] = In[X].Green;
                C[3 * X + 2] = In[X].Red;
                A[3 * X] = A[3 * X + 1] = A[3 * X + 2] = In[X].Alpha;
            }
        } else {
            const uint64_t Len = Image.RGB.Length();
            Have = Len > RowStart ? std::min(W, Len - RowStart) : 0;
            const SPixelRGB* In = Image.RGB.Data() + (Have ? RowStart : 0);
            for (uint64_t X = 0; X < Have; ++X) {
                C[3 * X] = In[X].Blue;
                C[3 * X + 1] = In[X].Green;
                C[3 * X + 2] = In[X].Red;
            }
        }
        // Pixels the buffers lack draw black (and fully transparent).
        if (Have < W) {
            std::memset(C + 3 * Have, 0, 3 * (W - Have));
            if (A)
                std::memset(A + 3 * Have, 0, 3 * (W - Have));
        }
    }
}
