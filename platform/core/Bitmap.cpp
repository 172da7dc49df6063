#include "Bitmap.h"

#include <QPainter>
#include <QRect>

#include <algorithm>
#include <cstring>

namespace platform {

void TBitmap::SetPixelFormat(TPixelFormat Format) {
    FPixelFormat = Format;
}

void TBitmap::SetSize(int NewWidth, int NewHeight) {
    NewWidth = std::max(NewWidth, 0);
    NewHeight = std::max(NewHeight, 0);
    if (NewWidth == FWidth && NewHeight == FHeight)
        return;
    TDynArray<uint8_t> Rows;
    std::vector<TRowState> States;
    const uint64_t Stride = (uint64_t(NewWidth) * 3 + 3) & ~uint64_t(3);
    if (NewWidth > 0 && NewHeight > 0) {
        Rows.SetLengthForOverwrite(ImageBytes(Stride, uint64_t(NewHeight)));
        States.assign(size_t(NewHeight), rsWhite);
    }
    // From here nothing fails: the bitmap keeps its old pixels until the new ones stand.
    const int KeptRows = std::min(FHeight, NewHeight), KeptWidth = std::min(FWidth, NewWidth);
    // Rows still waiting for the pixels of an earlier size take them now, so that one source is enough.
    if (FWaiting > 0 && KeptWidth > 0)
        for (int Y = 0; Y < KeptRows; ++Y)
            if (FStates[size_t(Y)] == rsFromSource)
                Ready(Y);
    ReleaseSource();

    uint64_t Carried = 0; // rows whose pixels stay inside
    for (int Y = 0; KeptWidth > 0 && Y < KeptRows; ++Y)
        Carried += FStates[size_t(Y)] != rsWhite;
    // The old block stays as the source of the rows that keep pixels, which take them when first asked
    // for, unless they are a small part of it: those are copied now and the block goes.
    const bool Lazy = Carried * uint64_t(KeptWidth) * 3 * 2 >= FRows.Length();
    for (int Y = 0; KeptWidth > 0 && Y < KeptRows; ++Y) {
        const TRowState Old = FStates[size_t(Y)];
        if (Old == rsWhite)
            continue;
        if (Lazy) {
            States[size_t(Y)] = rsFromSource;
            continue;
        }
        // A partial row of the old size keeps only its own pixels; the rest of it is white anyway.
        const int Have = Old == rsPartial ? std::min(FPartialWidth, KeptWidth) : KeptWidth;
        std::memcpy(Rows.Data() + uint64_t(Y) * Stride, Row(Y), size_t(Have) * 3);
        if (Have < KeptWidth)
            std::memset(Rows.Data() + uint64_t(Y) * Stride + uint64_t(Have) * 3, 0xFF, size_t(KeptWidth - Have) * 3);
        States[size_t(Y)] = rsPartial;
    }
    if (Lazy && Carried > 0) {
        // Rows of the old bitmap that were partial are made whole first, so that the source reads as rows.
        for (int Y = 0; Y < KeptRows; ++Y)
            if (FStates[size_t(Y)] == rsPartial)
                Ready(Y);
        FSource = std::move(FRows);
        FSourceStride = FStride;
        FSourceWidth = KeptWidth;
        FWaiting = Carried;
    }
    FRows = std::move(Rows);
    FStates = std::move(States);
    FPartialWidth = KeptWidth;
    FStride = Stride;
    FWidth = NewWidth;
    FHeight = NewHeight;
    FImage = QImage();
}

uint8_t* TBitmap::Ready(int Y) const {
    if (Empty())
        return nullptr;
    uint8_t* R = Row(Y);
    const TRowState State = FStates[size_t(Y)];
    if (State == rsReady)
        return R;
    const size_t RowBytes = size_t(FWidth) * 3;
    size_t Have = 0;
    if (State == rsPartial)
        Have = size_t(FPartialWidth) * 3;
    else if (State == rsFromSource) {
        Have = size_t(FSourceWidth) * 3;
        std::memcpy(R, FSource.Data() + uint64_t(Y) * FSourceStride, Have);
    }
    std::memset(R + Have, 0xFF, RowBytes - Have);
    RowDone(Y);
    return R;
}

uint8_t* TBitmap::ScanLineForOverwrite(int Y) {
    if (Empty())
        return nullptr;
    RowDone(Y);
    return Row(Y);
}

void TBitmap::RowDone(int Y) const {
    TRowState& State = FStates[size_t(Y)];
    if (State == rsFromSource && --FWaiting == 0)
        ReleaseSource();
    State = rsReady;
}

void TBitmap::ReleaseSource() const {
    FSource.Clear();
    FWaiting = 0;
}

void TBitmap::FillRect(int Left, int Top, int W, int H, uint8_t Red, uint8_t Green, uint8_t Blue) {
    const int X0 = std::max(Left, 0), Y0 = std::max(Top, 0);
    const int X1 = std::min(int64_t(Left) + W, int64_t(Width())), Y1 = std::min(int64_t(Top) + H, int64_t(Height()));
    if (X0 >= X1 || Y0 >= Y1)
        return;
    const uint8_t Pixel[3] = {Blue, Green, Red};
    for (int Y = Y0; Y < Y1; ++Y) {
        uint8_t* R = X0 == 0 && X1 == Width() ? ScanLineForOverwrite(Y) : ScanLine(Y);
        if (Red == Green && Green == Blue) {
            std::memset(R + X0 * 3, Red, size_t(X1 - X0) * 3);
            continue;
        }
        for (int X = X0; X < X1; ++X)
            std::memcpy(R + X * 3, Pixel, 3);
    }
}

const QImage& TBitmap::Image() const {
    for (int Y = 0; Y < FHeight; ++Y)
        Ready(Y);
    if (FImage.isNull() && !Empty())
        FImage = QImage(FRows.Data(), FWidth, FHeight, qsizetype(FStride), QImage::Format_BGR888);
    return FImage;
}

void TBitmap::Draw(QPainter& Painter, const QRect& Area) const {
    const QRect Shown = Area & QRect(0, 0, FWidth, FHeight);
    if (Shown.isEmpty())
        return;
    for (int Y = Shown.top(); Y <= Shown.bottom(); ++Y)
        Ready(Y);
    if (FImage.isNull())
        FImage = QImage(FRows.Data(), FWidth, FHeight, qsizetype(FStride), QImage::Format_BGR888);
    Painter.drawImage(Shown.topLeft(), FImage, Shown);
}

} // namespace platform
