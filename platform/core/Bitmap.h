// A display bitmap: 24 bits per pixel, rows of blue, green, red, row 0 at the top, with direct row access.
// The rows live in image memory of the program's own (huge pages for large bitmaps, blocks kept for reuse,
// claimed from the image budget); Qt paints them through a QImage over that memory, which needs no
// display.
//
// A size change fills nothing at once: each row is made what the change leaves it (its pixels that stay
// inside, the rest white) the first time it is asked for, so a row that is then written whole costs no
// pass of its own over memory, and a row nobody asks for (an alpha bitmap that is never shown) is never
// touched.
#pragma once

#include "Memory.h"

#include <QImage>
#include <cstdint>
#include <vector>

class QPainter;
class QRect;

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
    uint8_t* ScanLine(int Y) { return Ready(Y); }
    const uint8_t* ScanLine(int Y) const { return Ready(Y); }
    // The same row for a caller that writes all of its Width * 3 bytes before anything reads them: what
    // the row held is not made up first.
    uint8_t* ScanLineForOverwrite(int Y);
    // Tells the bitmap that every row is about to be written whole: the pages of a large bitmap are then
    // faulted in beside the writing.
    void WillOverwriteAll() { FaultInAhead(FRows.Data(), FRows.Length()); }

    // Paints the rectangle (clipped to the bitmap) in one colour.
    void FillRect(int Left, int Top, int Width, int Height, uint8_t Red, uint8_t Green, uint8_t Blue);

    bool Empty() const { return FRows.Empty(); }
    // The whole picture, every row made up; valid until the size changes or a row is written.
    const QImage& Image() const;
    // Draws the part of the picture that Area (in the bitmap's coordinates) covers at the same place, so
    // only the rows that show are made up.
    void Draw(QPainter& Painter, const QRect& Area) const;

private:
    // What a row holds until it is first asked for.
    enum TRowState : uint8_t {
        rsReady,      // its bytes are the row
        rsWhite,      // white
        rsPartial,    // its first FPartialWidth pixels are in place, the rest white
        rsFromSource, // its first FSourceWidth pixels are those of the row before the size change, the rest white
    };
    uint8_t* Ready(int Y) const;
    uint8_t* Row(int Y) const { return FRows.Data() + uint64_t(Y) * FStride; }
    void RowDone(int Y) const;
    void ReleaseSource() const;

    TPixelFormat FPixelFormat = pfDevice;
    int FWidth = 0;
    int FHeight = 0;
    uint64_t FStride = 0; // rows are padded to four bytes
    mutable TDynArray<uint8_t> FRows;
    mutable std::vector<TRowState> FStates;
    int FPartialWidth = 0;
    // The rows from before the last size change, while rows still wait for their pixels.
    mutable TDynArray<uint8_t> FSource;
    uint64_t FSourceStride = 0;
    int FSourceWidth = 0;
    mutable uint64_t FWaiting = 0;
    mutable QImage FImage; // over FRows; null until asked for
};

} // namespace platform
