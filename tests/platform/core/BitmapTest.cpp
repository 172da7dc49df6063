// Display bitmaps: rows of blue, green, red, sized without losing what stays inside.
#include "Bitmap.h"
#include "Memory.h"

#include <gtest/gtest.h>

using namespace platform;

namespace {

// Checks the display bitmap through two views of the same pixels: writes go in by ScanLine or
// FillRect, and results are read back as colours from Image(). Each test builds its own bitmap,
// but the memory limit is set outside it and has to be put back.
TEST(Bitmap, RowsAreBlueGreenRedTopRowFirst) {
    TBitmap B;
    B.SetPixelFormat(pf24bit);
    B.SetSize(3, 2);
    EXPECT_EQ(B.PixelFormat(), pf24bit);
    uint8_t* Row = B.ScanLine(1);
    Row[0] = 10; // blue
    Row[1] = 20; // green
    Row[2] = 30; // red
    EXPECT_EQ(B.Image().pixelColor(0, 1), QColor(30, 20, 10));
    EXPECT_EQ(B.Image().pixelColor(0, 0), QColor(255, 255, 255));
}

TEST(Bitmap, ResizingKeepsPixelsInsideAndPaintsNewOnesWhite) {
    TBitmap B;
    B.SetSize(4, 4);
    B.FillRect(0, 0, 4, 4, 1, 2, 3);
    B.SetWidth(6);
    B.SetHeight(2);
    EXPECT_EQ(B.Width(), 6);
    EXPECT_EQ(B.Height(), 2);
    // Column 3 survives both resizes, while column 4 exists only since the width grew to 6.
    EXPECT_EQ(B.Image().pixelColor(3, 1), QColor(1, 2, 3));
    EXPECT_EQ(B.Image().pixelColor(4, 0), QColor(255, 255, 255));
}

TEST(Bitmap, ZeroSidesGiveAnEmptyBitmapOfThatSize) {
    for (auto [W, H] : {std::pair{0, 5}, {5, 0}, {0, 0}}) {
        TBitmap B;
        // Starts from a filled size, so the old sides cannot pass for the new ones.
        B.SetSize(7, 7);
        B.SetSize(W, H);
        EXPECT_EQ(B.Width(), W);
        EXPECT_EQ(B.Height(), H);
        EXPECT_TRUE(B.Empty());
        B.FillRect(0, 0, 10, 10, 1, 1, 1); // nothing to paint
    }
}

TEST(Bitmap, SizesBeyondTheMemoryLimitRaiseOutOfMemory) {
    SetImageMemoryLimitForTesting(1 << 20);
    TBitmap B;
    B.SetSize(10, 10);
    EXPECT_THROW(B.SetSize(65535, 65535), EOutOfMemory);
    // The limit outlives the bitmap, so it is reset before the next test.
    SetImageMemoryLimitForTesting(0);
    EXPECT_EQ(B.Width(), 10);
    EXPECT_EQ(B.Height(), 10);
}

TEST(Bitmap, FillRectIsClippedToTheBitmap) {
    TBitmap B;
    B.SetSize(3, 3);
    // Just the bottom row, y = 2, lies inside both the rectangle and the bitmap.
    B.FillRect(-5, 2, 100, 100, 9, 8, 7);
    EXPECT_EQ(B.Image().pixelColor(2, 2), QColor(9, 8, 7));
    EXPECT_EQ(B.Image().pixelColor(2, 1), QColor(255, 255, 255));
}

} // namespace
