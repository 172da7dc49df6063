#include "Bitmap.h"

#include "Memory.h"

#include <algorithm>
#include <cstring>

namespace platform {

void TBitmap::SetPixelFormat(TPixelFormat Format) { FPixelFormat = Format; }

void TBitmap::SetSize(int NewWidth, int NewHeight) {
    NewWidth = std::max(NewWidth, 0);
    NewHeight = std::max(NewHeight, 0);
    if (NewWidth == FWidth && NewHeight == FHeight)
        return;
    if (NewWidth == 0 || NewHeight == 0) {
        FImage = QImage();
        FClaim = TImageMemoryClaim();
        FWidth = NewWidth;
        FHeight = NewHeight;
        return;
    }
    // Rows are padded to four bytes.
    const uint64_t RowBytes = (uint64_t(NewWidth) * 3 + 3) & ~uint64_t(3);
    TImageMemoryClaim Claim(ImageBytes(RowBytes, uint64_t(NewHeight)));
    QImage Resized(NewWidth, NewHeight, QImage::Format_BGR888);
    if (Resized.isNull())
        throw EOutOfMemory();
    Resized.fill(Qt::white);
    if (!FImage.isNull()) {
        const int W = std::min(NewWidth, FImage.width());
        const int H = std::min(NewHeight, FImage.height());
        for (int Y = 0; Y < H; ++Y)
            std::memcpy(Resized.scanLine(Y), FImage.constScanLine(Y), size_t(W) * 3);
    }
    FImage = std::move(Resized);
    FClaim = std::move(Claim);
    FWidth = NewWidth;
    FHeight = NewHeight;
}

void TBitmap::FillRect(int Left, int Top, int W, int H, uint8_t Red, uint8_t Green, uint8_t Blue) {
    const int X0 = std::max(Left, 0), Y0 = std::max(Top, 0);
    const int X1 = std::min(Left + W, Width()), Y1 = std::min(Top + H, Height());
    for (int Y = Y0; Y < Y1; ++Y) {
        uint8_t* Row = FImage.scanLine(Y);
        for (int X = X0; X < X1; ++X) {
            Row[X * 3] = Blue;
            Row[X * 3 + 1] = Green;
            Row[X * 3 + 2] = Red;
        }
    }
}

} // namespace platform
