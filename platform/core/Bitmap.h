// A display bitmap: 24 bits per pixel, rows of blue, green, red, row 0 at the top, with direct row access.
// Held in a QImage, which needs no display.
#pragma once

#include "MemoryBudget.h"

#include <QImage>
#include <cstdint>

namespace platform {

enum TPixelFormat { pfDevice, pf24bit };

class TBitmap {
public:
    TBitmap() = default;
    TBitmap(TBitmap&&) = default;
    TBitmap& operator=(TBitmap&&) = default;

    TPixelFormat PixelFormat() const { return FPixelFormat; }
    void SetPixelFormat(TPixelFormat Format);

    int Width() const { return FWidth; }
    int Height() const { return FHeight; }
    // A size change keeps the pixels that stay inside and paints the pixels it adds white. The pixels
    // are claimed from the image budget: a size it cannot take throws EOutOfMemory, the bitmap unchanged.
    void SetWidth(int Width) { SetSize(Width, Height()); }
    void SetHeight(int Height) { SetSize(Width(), Height); }
    void SetSize(int Width, int Height);

    // Width * 3 bytes: blue, green, red per pixel. Stays valid until the bitmap's size changes.
    uint8_t* ScanLine(int Y) { return FImage.scanLine(Y); }
    const uint8_t* ScanLine(int Y) const { return FImage.constScanLine(Y); }

    // Paints the rectangle (clipped to the bitmap) in one colour.
    void FillRect(int Left, int Top, int Width, int Height, uint8_t Red, uint8_t Green, uint8_t Blue);

    bool Empty() const { return FImage.isNull(); }
    const QImage& Image() const { return FImage; }

private:
    TPixelFormat FPixelFormat = pfDevice;
    int FWidth = 0;
    int FHeight = 0;
    QImage FImage; // null while either side is 0
    TImageMemoryClaim FClaim;
};

} // namespace platform
