#include "ImageBox.h"

#include "Controls.h"
#include "UiTestHelpers.h"

#include <QtTest/QTest>
#include <gtest/gtest.h>

using namespace platform;

namespace {

// The main window's image area: a lowered panel with a caption, the box filling it inside the bevel.
struct ImageArea : ::testing::Test {
    QWidget Window;
    TPanel* Panel = new TPanel(&Window);
    TImage* Box = new TImage(Panel);
    QRgb Face = 0;

    void SetUp() override {
        Window.resize(712, 534);
        SetBounds(Panel, 448, 8, 258, 258);
        Panel->SetBevelOuter(bvLowered);
        Panel->SetCaption("Image");
        SetBounds(Box, 1, 1, 256, 256);
        SetAlign(Box, alClient);
        Window.show();
        Face = Panel->palette().color(QPalette::Window).rgb();
    }

    // The panel as it shows on screen, box included, in the box's coordinates.
    QRgb At(const QImage& Shot, int X, int Y) const { return Shot.pixel(X + 1, Y + 1); }
    QImage Shot() const { return Panel->grab().toImage(); }

    // Writes straight into the bitmap's rows, so Changed has to tell the box afterwards. Blue
    // holds X and green Y, both modulo 256: in a picture 300 wide, column 256 looks like column 0,
    // so the tests sample below that.
    void Paint(int Width, int Height) {
        TBitmap& Bitmap = Box->PictureBitmap();
        Bitmap.SetPixelFormat(pf24bit);
        Bitmap.SetSize(Width, Height);
        for (int Y = 0; Y < Height; ++Y)
            for (int X = 0; X < Width; ++X) {
                uint8_t* P = Bitmap.ScanLine(Y) + X * 3;
                P[0] = uint8_t(X); // blue
                P[1] = uint8_t(Y); // green
                P[2] = 200;        // red
            }
        Box->Changed();
    }

    // Counts pixels unlike Face in an 80 by 40 patch round the panel's middle, in panel
    // coordinates without At's shift by one. The glyphs depend on the font, so callers just ask
    // for more than 0.
    int CaptionInk(const QImage& S) const {
        int Ink = 0;
        for (int Y = 110; Y < 150; ++Y)
            for (int X = 90; X < 170; ++X)
                Ink += S.pixel(X, Y) != Face;
        return Ink;
    }
};

TEST_F(ImageArea, WithoutAPictureThePanelAndItsCaptionShowThrough) {
    EXPECT_FALSE(Box->HasPicture());
    const QImage S = Shot();
    EXPECT_GT(CaptionInk(S), 0);
    EXPECT_EQ(At(S, 5, 5), Face);
}

TEST_F(ImageArea, APictureShowsUnscaledFromTheTopLeftAndThePanelElsewhere) {
    Paint(113, 57);
    const QImage S = Shot();
    EXPECT_EQ(At(S, 0, 0), qRgb(200, 0, 0));
    EXPECT_EQ(At(S, 112, 56), qRgb(200, 56, 112));
    EXPECT_EQ(At(S, 50, 20), qRgb(200, 20, 50));
    EXPECT_EQ(At(S, 113, 10), Face);
    EXPECT_EQ(At(S, 10, 57), Face);
    EXPECT_EQ(At(S, 255, 255), Face);
}

TEST_F(ImageArea, ALargerPictureIsCutAtTheBoxsEdges) {
    Paint(300, 280);
    const QImage S = Shot();
    EXPECT_EQ(At(S, 255, 255), qRgb(200, 255, 255));
    EXPECT_EQ(At(S, 200, 100), qRgb(200, 100, 200));
    // The bevel is still the panel's.
    EXPECT_EQ(S.pixel(257, 100), Panel->palette().color(QPalette::Light).rgb());
}

// Size changes with nothing drawn after them: on screen the pixels that stay inside keep theirs and those
// the change adds are white, although no row was asked for before the box painted.
TEST_F(ImageArea, APictureSizedAgainShowsWhatItKeptAndWhiteWhereItGrew) {
    Paint(300, 280);
    TBitmap& Bitmap = Box->PictureBitmap();
    Bitmap.SetSize(200, 4000);
    Box->Changed();
    QImage S = Shot();
    EXPECT_EQ(At(S, 199, 255), qRgb(200, 255, 199));
    EXPECT_EQ(At(S, 200, 10), Face);
    Bitmap.SetSize(4000, 250);
    Box->Changed();
    S = Shot();
    EXPECT_EQ(At(S, 150, 200), qRgb(200, 200, 150));
    EXPECT_EQ(At(S, 200, 10), qRgb(255, 255, 255));
    EXPECT_EQ(At(S, 255, 249), qRgb(255, 255, 255));
    EXPECT_EQ(At(S, 10, 250), Face);
    // The rows below the box were never drawn; asked for now, they are as the changes left them.
    EXPECT_EQ(Bitmap.ScanLine(249)[3 * 3999], 255);
    EXPECT_EQ(Bitmap.ScanLine(249)[3 * 199 + 2], 200);
}

TEST_F(ImageArea, TheFirstDrawingGetsAWhiteBitmapOfTheBoxsSize) {
    TBitmap& Bitmap = Box->PictureBitmap();
    EXPECT_TRUE(Box->HasPicture());
    EXPECT_EQ(Bitmap.Width(), 256);
    EXPECT_EQ(Bitmap.Height(), 256);
    EXPECT_EQ(At(Shot(), 128, 128), qRgb(255, 255, 255));
    // Asking again hands over the same picture, not a fresh one.
    Bitmap.FillRect(0, 0, 1, 1, 1, 2, 3);
    // FillRect took red 1, green 2, blue 3, and red is the third byte; a fresh white bitmap would
    // give 255.
    EXPECT_EQ(Box->PictureBitmap().ScanLine(0)[2], 1);
}

TEST_F(ImageArea, AnEmptyOrDroppedPictureLetsThePanelShowAgain) {
    // A picture of 0 by 0 still counts for HasPicture, though it covers nothing.
    Paint(0, 0);
    EXPECT_TRUE(Box->HasPicture());
    EXPECT_GT(CaptionInk(Shot()), 0);
    Paint(256, 256);
    EXPECT_EQ(At(Shot(), 128, 130), qRgb(200, 130, 128));
    Box->ClearPicture();
    EXPECT_FALSE(Box->HasPicture());
    EXPECT_GT(CaptionInk(Shot()), 0);
}

} // namespace
