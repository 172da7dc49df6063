/*
 * Checks the JPEG picture class by encoding pictures in memory with libjpeg and decoding them back
 * through TJPEGImage, so the expected pixels come from the formulas that made them. Gradient feeds
 * Encode, and the tests load the result and compare what Draw put on a TBitmap, with tolerances
 * for JPEG's loss. Most broken inputs are cut or altered from such an encoding. The two memory
 * tests lower a limit that the other tests share, so both set it back to 0 before they end.
 */
#include "Jpeg.h"

#include "FileStream.h"
#include "Memory.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <vector>

#include <jpeglib.h>

using namespace platform;

namespace {

using TBytes = std::vector<uint8_t>;

// Pixels given as red, green, blue per pixel (or one grey byte), encoded by libjpeg's compressor.
TBytes Encode(int Width, int Height, J_COLOR_SPACE Space, int Components, const TBytes& Pixels, int Quality = 95,
              bool Progressive = false) {
    jpeg_compress_struct Info;
    jpeg_error_mgr Err;
    // The error manager must be in place before jpeg_create_compress, which already reports
    // through it. The standard one ends the process on a fatal error, so Encode has no failure
    // result.
    Info.err = jpeg_std_error(&Err);
    jpeg_create_compress(&Info);
    unsigned char* Out = nullptr;
    unsigned long OutSize = 0;
    // With a null buffer and size 0 libjpeg allocates the output itself and enlarges it as needed.
    // Out and OutSize are final only after jpeg_finish_compress.
    jpeg_mem_dest(&Info, &Out, &OutSize);
    Info.image_width = JDIMENSION(Width);
    Info.image_height = JDIMENSION(Height);
    Info.input_components = Components;
    Info.in_color_space = Space;
    // The defaults depend on in_color_space, so that is set first; quality and progression change
    // the defaults and so come after.
    jpeg_set_defaults(&Info);
    jpeg_set_quality(&Info, Quality, TRUE);
    if (Progressive)
        jpeg_simple_progression(&Info);
    jpeg_start_compress(&Info, TRUE);
    while (Info.next_scanline < Info.image_height) {
        // jpeg_write_scanlines advances next_scanline, which ends the loop. The cast is needed
        // because libjpeg's row type is not const, though the compressor only reads the row.
        JSAMPROW Row = const_cast<JSAMPROW>(Pixels.data() + std::size_t(Info.next_scanline) * Width * Components);
        jpeg_write_scanlines(&Info, &Row, 1);
    }
    jpeg_finish_compress(&Info);
    jpeg_destroy_compress(&Info);
    // The output buffer belongs to the caller and outlives jpeg_destroy_compress; it came from
    // malloc, hence the free after the copy.
    TBytes Result(Out, Out + OutSize);
    std::free(Out);
    return Result;
}

// A smooth picture: red grows to the right, green downwards, blue stays; JPEG keeps such a picture close.
uint8_t Red(int X, int W) {
    // Dividing by W - 1 lets the last column reach 255: for W = 800, X = 400 gives 127 and X = 799
    // gives 255. A width of 1 divides by 1 and gives 0.
    return uint8_t(X * 255 / std::max(1, W - 1));
}
uint8_t Green(int Y, int H) {
    return uint8_t(Y * 255 / std::max(1, H - 1));
}
constexpr uint8_t Blue = 60;

TBytes Gradient(int W, int H) {
    TBytes Pixels(std::size_t(W) * H * 3);
    for (int Y = 0; Y < H; ++Y)
        for (int X = 0; X < W; ++X) {
            uint8_t* P = &Pixels[(std::size_t(Y) * W + X) * 3];
            P[0] = Red(X, W);
            P[1] = Green(Y, H);
            P[2] = Blue;
        }
    return Pixels;
}

TBytes GradientJpeg(int W, int H) {
    return Encode(W, H, JCS_RGB, 3, Gradient(W, H));
}

TEST(Jpeg, DecodesAtFullSizeIntoBlueGreenRedRows) {
    const int W = 800, H = 600;
    const TBytes Data = GradientJpeg(W, H);
    TJPEGImage Jpeg;
    Jpeg.LoadFromMemory(Data.data(), Data.size());
    ASSERT_EQ(Jpeg.Width(), W);
    ASSERT_EQ(Jpeg.Height(), H);

    TBitmap Target;
    Target.SetPixelFormat(pf24bit);
    Target.SetSize(W, H);
    Jpeg.Draw(Target, 0, 0);
    int MaxError = 0;
    long long Sum = 0;
    for (int Y = 0; Y < H; ++Y) {
        const uint8_t* Row = Target.ScanLine(Y);
        for (int X = 0; X < W; ++X) {
            // Bitmap rows hold blue first. Swapped channels would show at once: in the last column
            // red is 255 and blue 60, an error of 195.
            const int Expected[3] = {Blue, Green(Y, H), Red(X, W)};
            for (int C = 0; C < 3; ++C) {
                const int E = std::abs(Row[X * 3 + C] - Expected[C]);
                MaxError = std::max(MaxError, E);
                Sum += E;
            }
        }
    }
    // The largest error catches a few wrong pixels, the mean below catches a slight shift of the
    // whole picture.
    EXPECT_LE(MaxError, 12);
    EXPECT_LT(double(Sum) / (double(W) * H * 3), 2.0);
}

// Neither side is a multiple of JPEG's 8-pixel block: 113 leaves one column in the last block, 157
// leaves five rows.
TEST(Jpeg, OddSizesAndGreyPicturesDecodeToo) {
    const int W = 113, H = 157;
    TBytes Grey(std::size_t(W) * H);
    for (int Y = 0; Y < H; ++Y)
        for (int X = 0; X < W; ++X)
            Grey[std::size_t(Y) * W + X] = uint8_t((X + Y) * 255 / (W + H - 2));
    const TBytes Data = Encode(W, H, JCS_GRAYSCALE, 1, Grey);
    TJPEGImage Jpeg;
    Jpeg.LoadFromMemory(Data.data(), Data.size());
    ASSERT_EQ(Jpeg.Width(), W);
    ASSERT_EQ(Jpeg.Height(), H);
    TBitmap Target;
    Target.SetSize(W, H);
    Jpeg.Draw(Target, 0, 0);
    // Two corners and the middle, where the source grey is 0, 127 and 255. A grey picture must
    // fill all three channels alike.
    for (const auto& [X, Y] : {std::pair{0, 0}, {56, 78}, {112, 156}}) {
        const uint8_t* P = Target.ScanLine(Y) + X * 3;
        EXPECT_EQ(P[0], P[1]);
        EXPECT_EQ(P[1], P[2]);
        EXPECT_NEAR(P[0], Grey[std::size_t(Y) * W + X], 6);
    }
}

// The encoding itself is sound, so the refusal rests on its four-component colour space.
TEST(Jpeg, CmykPicturesAreRefused) {
    const int W = 16, H = 16;
    const TBytes Cmyk(std::size_t(W) * H * 4, 100);
    const TBytes Data = Encode(W, H, JCS_CMYK, 4, Cmyk);
    TJPEGImage Jpeg;
    EXPECT_THROW(Jpeg.LoadFromMemory(Data.data(), Data.size()), EJPEGError);
}

// Broken inputs, each refused with EJPEGError; the process stays up and nothing reaches standard error.
struct BrokenCase {
    // Also becomes part of the test's name, so it must be unique and use only letters, digits and
    // underscores.
    const char* Name;
    std::function<TBytes(const TBytes& Good)> Make;
};
// GoogleTest finds this by argument-dependent lookup; without it a failure would print the raw
// bytes of the struct.
inline void PrintTo(const BrokenCase& C, std::ostream* Out) {
    *Out << C.Name;
}

class BrokenJpeg : public ::testing::TestWithParam<BrokenCase> {};

TEST_P(BrokenJpeg, IsRefusedAndKeepsThePreviousPicture) {
    const TBytes Good = GradientJpeg(64, 48);
    TJPEGImage Jpeg;
    Jpeg.LoadFromMemory(Good.data(), Good.size());
    // The sizes differ on purpose: had the failed load replaced the picture, the width below could
    // be 200 instead of 64.
    const TBytes Bad = GetParam().Make(GradientJpeg(200, 120));
    // libjpeg's standard error manager prints its messages to standard error, so the capture must
    // begin before the load.
    testing::internal::CaptureStderr();
    EXPECT_THROW(Jpeg.LoadFromMemory(Bad.data(), Bad.size()), EJPEGError) << GetParam().Name;
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(Jpeg.Width(), 64);
    EXPECT_EQ(Jpeg.Height(), 48);
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, BrokenJpeg,
    ::testing::Values(
        BrokenCase{"empty", [](const TBytes&) { return TBytes{}; }},
        BrokenCase{"not_a_jpeg", [](const TBytes&) { return TBytes{0x89, 'P', 'N', 'G', 13, 10, 26, 10, 0, 0}; }},
        BrokenCase{"only_the_start_marker",
                   [](const TBytes&) {
                       return TBytes{0xFF, 0xD8};
                   }},
        BrokenCase{"truncated_in_the_header", [](const TBytes& G) { return TBytes(G.begin(), G.begin() + 100); }},
        BrokenCase{"truncated_in_the_data",
                   [](const TBytes& G) { return TBytes(G.begin(), G.begin() + long(G.size() / 2)); }},
        BrokenCase{"frame_header_garbled",
                   [](const TBytes& G) {
                       TBytes B = G;
                       // The frame header (SOF0) gets a precision of 3 bits, which no decoder takes.
                       for (std::size_t I = 0; I + 4 < B.size(); ++I)
                           if (B[I] == 0xFF && B[I + 1] == 0xC0) {
                               // Two marker bytes and two length bytes come before the precision,
                               // hence offset 4; the loop's bound keeps that index inside the
                               // data.
                               B[I + 4] = 3;
                               break;
                           }
                       return B;
                   }}),
    [](const auto& Info) { return std::string(Info.param.Name); });

TEST(Jpeg, APictureBeyondTheMemoryBudgetIsRefusedBeforeDecoding) {
    const TBytes Data = GradientJpeg(400, 300);
    // The decoded picture and the bitmap it is drawn onto: one byte short of both.
    SetImageMemoryLimitForTesting(ClaimedImageMemory() + 2 * 400 * 300 * 3 - 1);
    TJPEGImage Jpeg;
    try {
        Jpeg.LoadFromMemory(Data.data(), Data.size());
        // Records the failure without leaving the test, so the limit is still reset below.
        ADD_FAILURE() << "decoded beyond the budget";
    } catch (const EJPEGError& E) {
        // The exact text tells a refusal for size from any other EJPEGError, which EXPECT_THROW
        // could not do.
        EXPECT_STREQ(E.what(), "JPEG error: the picture is too large for the memory available");
    }
    EXPECT_EQ(Jpeg.Width(), 0);
    SetImageMemoryLimitForTesting(0);
    Jpeg.LoadFromMemory(Data.data(), Data.size());
    EXPECT_EQ(Jpeg.Width(), 400);
}

// A progressive picture is decoded from the coefficients of the whole picture, held by the decoder
// beside the two bitmaps: without room for them libjpeg stops with its own error.
TEST(Jpeg, AProgressivePictureWhoseDecodingDoesNotFitIsAJpegError) {
    const TBytes Data = Encode(400, 300, JCS_RGB, 3, Gradient(400, 300), 95, true);
    // The two bitmaps take 720000 bytes. The brightness coefficients alone need 400 * 300 * 2 =
    // 240000 more, far beyond the 4096 left.
    SetImageMemoryLimitForTesting(ClaimedImageMemory() + 2 * 400 * 300 * 3 + 4096);
    TJPEGImage Jpeg;
    EXPECT_THROW(Jpeg.LoadFromMemory(Data.data(), Data.size()), EJPEGError);
    EXPECT_EQ(Jpeg.Width(), 0);
    SetImageMemoryLimitForTesting(0);
    Jpeg.LoadFromMemory(Data.data(), Data.size());
    EXPECT_EQ(Jpeg.Width(), 400);
}

TEST(Jpeg, LoadsFromAFileAndRaisesTheOpenErrorForAMissingOne) {
    QTemporaryDir Dir;
    const TBytes Data = GradientJpeg(32, 24);
    const QString Path = Dir.filePath("photo.JPG");
    {
        // The inner block closes the file, so its bytes are written out before LoadFromFile reads
        // them.
        QFile F(Path);
        ASSERT_TRUE(F.open(QIODevice::WriteOnly));
        F.write(reinterpret_cast<const char*>(Data.data()), qint64(Data.size()));
    }
    TJPEGImage Jpeg;
    Jpeg.LoadFromFile(Path.toStdString());
    EXPECT_EQ(Jpeg.Width(), 32);
    EXPECT_EQ(Jpeg.Height(), 24);
    EXPECT_THROW(Jpeg.LoadFromFile(Dir.filePath("missing.jpg").toStdString()), EFOpenError);
}

struct DrawCase {
    int X, Y;
};
inline void PrintTo(const DrawCase& C, std::ostream* Out) {
    *Out << "at " << C.X << ", " << C.Y;
}

class JpegDraw : public ::testing::TestWithParam<DrawCase> {};

TEST_P(JpegDraw, CopiesClippedToTheTargetAndLeavesTheRest) {
    const int W = 40, H = 30;
    const TBytes Data = GradientJpeg(W, H);
    TJPEGImage Jpeg;
    Jpeg.LoadFromMemory(Data.data(), Data.size());
    TBitmap Source;
    Source.SetSize(W, H);
    // An unclipped copy serves as the reference. Both sides come from the same decoded picture, so
    // the comparison can be exact despite JPEG's loss.
    Jpeg.Draw(Source, 0, 0);

    TBitmap Target;
    Target.SetSize(50, 35);
    // The colour is given as red 1, green 2, blue 3, and so reads back as 3, 2, 1 from a row.
    Target.FillRect(0, 0, 50, 35, 1, 2, 3);
    const int DX = GetParam().X, DY = GetParam().Y;
    Jpeg.Draw(Target, DX, DY);
    for (int Y = 0; Y < 35; ++Y)
        for (int X = 0; X < 50; ++X) {
            const uint8_t* P = Target.ScanLine(Y) + X * 3;
            // Maps a target pixel back to the picture: at offset -10, -20 target pixel 0, 0 must
            // show picture pixel 10, 20.
            const int SX = X - DX, SY = Y - DY;
            if (SX >= 0 && SX < W && SY >= 0 && SY < H) {
                const uint8_t* S = Source.ScanLine(SY) + SX * 3;
                ASSERT_TRUE(P[0] == S[0] && P[1] == S[1] && P[2] == S[2]) << X << "," << Y;
            } else {
                ASSERT_TRUE(P[0] == 3 && P[1] == 2 && P[2] == 1) << X << "," << Y;
            }
        }
}

// In order: wholly inside, cut at left and top, cut at right and bottom, just outside at the left,
// just beyond the far corner, and five pixels of the picture's last row along the target's top
// edge.
INSTANTIATE_TEST_SUITE_P(Offsets, JpegDraw,
                         ::testing::Values(DrawCase{0, 0}, DrawCase{-10, -20}, DrawCase{30, 20}, DrawCase{-40, 0},
                                           DrawCase{50, 35}, DrawCase{45, -29}),
                         [](const auto& Info) {
                             // Test names cannot hold a minus sign, so -10, -20 becomes Atm10_m20.
                             auto N = [](int V) { return (V < 0 ? "m" : "") + std::to_string(std::abs(V)); };
                             return "At" + N(Info.param.X) + "_" + N(Info.param.Y);
                         });

} // namespace
