#include "ImageBox.h"

#include <QPaintEvent>
#include <QPainter>

namespace platform {

// No background of its own: wherever the picture does not reach, the parent shows through.
TImage::TImage(QWidget* Parent) : QWidget(Parent) {
    setAutoFillBackground(false);
}

TBitmap& TImage::PictureBitmap() {
    if (!FHasPicture) {
        FBitmap = TBitmap();
        FBitmap.SetPixelFormat(pf24bit);
        FBitmap.SetSize(width(), height()); // white
        FHasPicture = true;
    }
    // The caller is about to draw or resize; the repaint happens once control returns to the loop.
    update();
    return FBitmap;
}

void TImage::ClearPicture() {
    FBitmap = TBitmap();
    FHasPicture = false;
    update();
}

// Only what the box shows is drawn, so only those rows of a large picture are ever made up.
void TImage::paintEvent(QPaintEvent* Event) {
    if (!FHasPicture || FBitmap.Empty())
        return;
    QPainter Painter(this);
    FBitmap.Draw(Painter, Event->rect() & rect());
}

} // namespace platform
