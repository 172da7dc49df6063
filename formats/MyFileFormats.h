// The in-memory image that every reader fills and every writer and the preview consume.
//
// One picture in one of three buffer layouts, chosen by IsPalette first and HasAlpha second:
// palette (Palette + Indices, HasAlpha saying whether the palette's fourth bytes are alpha), RGBA, RGB.
// Rows top row first. The buffers of the other layouts stay empty.
#pragma once

#include "Bitmap.h"
#include "Memory.h"

#include <cstdint>

struct SPaletteEntry {
    uint8_t Blue, Green, Red, Alpha;
};
struct SPixelRGB {
    uint8_t Red, Green, Blue;
};
struct SPixelRGBA {
    uint8_t Red, Green, Blue, Alpha;
};
static_assert(sizeof(SPaletteEntry) == 4 && sizeof(SPixelRGB) == 3 && sizeof(SPixelRGBA) == 4);

struct SCommonFormat {
    uint16_t Width = 0;
    uint16_t Height = 0;
    bool HasAlpha = false;
    bool IsPalette = false;
    TDynArray<SPaletteEntry> Palette;
    TDynArray<uint8_t> Indices;
    TDynArray<SPixelRGB> RGB;
    TDynArray<SPixelRGBA> RGBA;
    uint16_t TexFormat = 0; // 0: not set, the TEX writer derives it from the layout
    uint16_t MipmapFlags = 0;
    uint16_t Unknown = 0;
    uint32_t FlagBits = 0;
    uint8_t MapsCount = 0;
};

// Width x Height in 64 bits: the one place where a picture's size becomes a count.
inline uint64_t PixelCount(uint64_t Width, uint64_t Height) {
    return Width * Height;
}

// A header whose picture its file cannot come close to supplying: more than 64 MiB claimed over a file
// that holds less than 1/1024 of it. Its reader takes the out-of-memory path rather than inflate a few
// bytes into gigabytes of zeros; shorter files below that bound still read with their missing bytes 0.
inline bool ClaimsFarMoreThanFileHolds(uint64_t PictureBytes, uint64_t FileBytes) {
    return PictureBytes > (uint64_t{64} << 20) && FileBytes < PictureBytes / 1024;
}

// Whether the buffers of the image's layout hold every pixel its size calls for (and the whole palette):
// a reader that ran out of memory leaves them short.
bool BuffersHoldPicture(const SCommonFormat& Image);

void InitCommonFormat(SCommonFormat& Image);
// Sizes the buffers of the current layout for Width x Height, new elements zero. False when memory ran out.
bool AllocCommonFormat(SCommonFormat& Image);
// The same sizing for a reader about to supply the pixels: the pixel buffer is not zero-filled (the
// palette is), so the reader writes every byte of it, zeros where the file has nothing.
bool AllocPictureForReading(SCommonFormat& Image);
void FreeCommonFormat(SCommonFormat& Image);
void SwapRedBlue(SCommonFormat& Image);
void SetPaletteOpaque(SCommonFormat& Image);
// Expands a palette image to RGB or RGBA; out of memory leaves the image as it was.
void PaletteToTrueColor(SCommonFormat& Image);

// Renders the colours into Color and, when the image has alpha, the alpha as grey into Alpha.
void CommonFormatToBitmaps(const SCommonFormat& Image, platform::TBitmap& Color, platform::TBitmap& Alpha);
