// Display bitmaps: rows of blue, green, red, sized without losing what stays inside.
#include "Bitmap.h"
#include "Memory.h"

#include <QPainter>
#include <gtest/gtest.h>

#include <vector>

using namespace platform;

namespace {

// What a bitmap must hold, kept the plain way: every pixel, changed at once by every operation.
struct TModel {
    int W = 0, H = 0;
    std::vector<uint8_t> Bytes; // W * 3 per row

    void SetSize(int NewW, int NewH) {
        std::vector<uint8_t> Next(size_t(NewW) * NewH * 3, 0xFF);
        for (int Y = 0; Y < std::min(H, NewH) && std::min(W, NewW) > 0; ++Y)
            std::memcpy(Next.data() + size_t(Y) * NewW * 3, Bytes.data() + size_t(Y) * W * 3,
                        size_t(std::min(W, NewW)) * 3);
        W = NewW;
        H = NewH;
        Bytes = std::move(Next);
    }
    uint8_t* Row(int Y) { return Bytes.data() + size_t(Y) * W * 3; }
};

// Every pixel of the bitmap as ScanLine, Image() and a paint through Draw() give it, against the model.
void ExpectSame(const TBitmap& B, TModel& M, const char* When) {
    ASSERT_EQ(B.Width(), M.W) << When;
    ASSERT_EQ(B.Height(), M.H) << When;
    if (M.W == 0 || M.H == 0) {
        EXPECT_TRUE(B.Empty()) << When;
        return;
    }
    for (int Y = 0; Y < M.H; ++Y)
        ASSERT_EQ(std::memcmp(B.ScanLine(Y), M.Row(Y), size_t(M.W) * 3), 0) << When << ", row " << Y;
    const QImage& Whole = B.Image();
    QImage Painted(M.W, M.H, QImage::Format_RGB32);
    Painted.fill(Qt::black);
    {
        QPainter Painter(&Painted);
        B.Draw(Painter, QRect(0, 0, M.W, M.H));
    }
    for (int Y = 0; Y < M.H; Y += 7)
        for (int X = 0; X < M.W; X += 5) {
            const uint8_t* P = M.Row(Y) + X * 3;
            const QRgb Want = qRgb(P[2], P[1], P[0]);
            ASSERT_EQ(Whole.pixel(X, Y), Want) << When << " at " << X << ", " << Y;
            ASSERT_EQ(Painted.pixel(X, Y), Want) << When << " at " << X << ", " << Y;
        }
}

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

// Size changes of every kind one after the other (growing, shrinking, a small part kept or most of it,
// several before anything is asked for, to nothing and back), between writes of whole rows, of part of a
// row, fills and reads: the pixels that stay inside always keep theirs and the pixels a change adds are
// white, however the rows are reached and whenever they are first asked for.
TEST(Bitmap, SizeChangesKeepWhatStaysInsideAndShowWhatTheyAddWhite) {
    TBitmap B;
    TModel M;
    uint32_t Seed = 12345;
    auto Random = [&](uint32_t N) {
        Seed = Seed * 1664525u + 1013904223u;
        return (Seed >> 8) % N;
    };
    const std::pair<int, int> Sizes[] = {{300, 200}, {299, 200}, {300, 201}, {40, 30},   {301, 199}, {0, 50},
                                         {500, 10},  {10, 500},  {256, 256}, {255, 257}, {600, 400}, {7, 3}};
    for (int Step = 0; Step < 160; ++Step) {
        const std::string When = "step " + std::to_string(Step);
        switch (Random(6)) {
        case 0: { // a size change, sometimes two before anything is asked for
            const auto [W, H] = Sizes[Random(std::size(Sizes))];
            B.SetSize(W, H);
            M.SetSize(W, H);
            if (Random(2)) {
                const auto [W2, H2] = Sizes[Random(std::size(Sizes))];
                B.SetWidth(W2);
                M.SetSize(W2, M.H);
                B.SetHeight(H2);
                M.SetSize(M.W, H2);
            }
            break;
        }
        case 1: // rows written whole, as the rendering writes them
            for (int Y = 0; Y < M.H && M.W > 0; Y += 1 + int(Random(4))) {
                uint8_t* R = B.ScanLineForOverwrite(Y);
                for (int X = 0; X < M.W * 3; ++X)
                    R[X] = M.Row(Y)[X] = uint8_t(Step + X + Y);
            }
            break;
        case 2: // a few bytes of some rows
            for (int Y = int(Random(3)); Y < M.H; Y += 3)
                if (M.W > 0) {
                    const int X = int(Random(uint32_t(M.W)));
                    B.ScanLine(Y)[X * 3 + 1] = M.Row(Y)[X * 3 + 1] = uint8_t(Step * 7);
                }
            break;
        case 3: { // a fill, inside, across an edge, or the whole width
            const int L = int(Random(320)) - 10, T = int(Random(220)) - 10;
            const int W = Random(3) == 0 ? 1000 : int(Random(200)), H = int(Random(200));
            const int L2 = Random(3) == 0 ? -5 : L;
            B.FillRect(L2, T, W, H, uint8_t(Step), 9, uint8_t(Step * 3));
            for (int Y = std::max(T, 0); Y < std::min(T + H, M.H); ++Y)
                for (int X = std::max(L2, 0); X < std::min(L2 + W, M.W); ++X) {
                    M.Row(Y)[X * 3] = uint8_t(Step * 3);
                    M.Row(Y)[X * 3 + 1] = 9;
                    M.Row(Y)[X * 3 + 2] = uint8_t(Step);
                }
            break;
        }
        case 4: // a look at a few rows only, as a paint of part of the picture does
            for (int Y = int(Random(5)); Y < M.H && M.W > 0; Y += 11)
                ASSERT_EQ(std::memcmp(std::as_const(B).ScanLine(Y), M.Row(Y), size_t(M.W) * 3), 0) << When;
            break;
        default:
            break; // nothing asked for before the next change
        }
        if (Step % 10 == 9)
            ExpectSame(B, M, When.c_str());
    }
    ExpectSame(B, M, "the end");
}

// The pixels of the size before are held only while rows still wait for them: once every row has been
// asked for, or when the change keeps only a small part, only the bitmap's own rows stay claimed.
TEST(Bitmap, TheOldRowsAreGivenBackOnceNoRowWaitsForThem) {
    const uint64_t Before = ClaimedImageMemory();
    const uint64_t Big = 1000 * 3 * 1000, Narrower = 1000 * 3000; // rows are padded to four bytes
    TBitmap B;
    B.SetSize(1000, 1000);
    B.FillRect(0, 0, 1000, 1000, 1, 2, 3);
    EXPECT_EQ(ClaimedImageMemory() - Before, Big);
    B.SetSize(999, 1000); // nearly every pixel stays: the old rows wait to be asked for
    EXPECT_EQ(ClaimedImageMemory() - Before, Big + Narrower);
    for (int Y = 0; Y < 999; ++Y)
        std::memset(B.ScanLineForOverwrite(Y), 7, 999 * 3);
    EXPECT_EQ(ClaimedImageMemory() - Before, Big + Narrower);
    EXPECT_EQ(B.ScanLine(999)[998 * 3], 3);
    EXPECT_EQ(ClaimedImageMemory() - Before, Narrower);

    B.SetSize(100, 100); // a small part stays: copied at once
    EXPECT_EQ(ClaimedImageMemory() - Before, 100 * 100 * 3);
    EXPECT_EQ(B.ScanLine(99)[0], 7);
    EXPECT_EQ(B.ScanLine(99)[99 * 3 + 2], 7);
    B.SetSize(0, 0);
    EXPECT_EQ(ClaimedImageMemory(), Before);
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
