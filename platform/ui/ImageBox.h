// The image box: shows its picture at the picture's own size from its top-left corner, neither stretched
// nor centred; where the picture does not reach, the parent (a panel) shows through.
#pragma once

#include "Bitmap.h"

#include <QWidget>

namespace platform {

class TImage : public QWidget {
public:
    explicit TImage(QWidget* Parent);

    bool HasPicture() const { return FHasPicture; }
    // The picture as a bitmap; a box without a picture first gets a white bitmap of its own size.
    TBitmap& PictureBitmap();
    // Drops the picture: the box shows nothing of its own again.
    void ClearPicture();
    // To be called after writing into the bitmap's rows, so the box repaints.
    void Changed() { update(); }

protected:
    void paintEvent(QPaintEvent* Event) override;

private:
    TBitmap FBitmap;
    bool FHasPicture = false;
};

} // namespace platform
