// The preview as the user sees it: list items clicked in a folder of fixture files, the map number's
// arrows, and every message box answered as it comes up.
#include "FileStream.h"
#include "MainWindowTestSupport.h"
#include "Memory.h"
#include "OpenWatch.h"

#include <QImage>
#include <QLineEdit>
#include <QToolButton>

#include <unistd.h>

namespace maintest {
namespace {

using testsupport::MakeTex;
using testsupport::TBytes;

TBytes Tex(uint16_t W, uint16_t H, uint16_t Format, uint16_t Flags, uint16_t Unknown, uint32_t Bits, int Maps,
           size_t Extra = 0) {
    TBytes Bytes = MakeTex(W, H, Format, Flags, Unknown, Bits, Maps);
    Bytes.resize(Bytes.size() + Extra, 0);
    return Bytes;
}

struct TTexCase {
    const char* What;
    TBytes File;
    QStringList Labels;
    bool AlphaShown;
    bool Red;
    int MaxValue;
};
inline void PrintTo(const TTexCase& C, std::ostream* Out) {
    *Out << C.What;
}

class TexPreview : public MainWindowTest, public ::testing::WithParamInterface<TTexCase> {};

// The labels, the alpha box, the maps-count colour and the new map-number limits of one TEX file.
TEST_P(TexPreview, ShowsTheHeaderValues) {
    const TTexCase& C = GetParam();
    Write("t.tex", C.File);
    Open();
    ClickItem("t.tex");
    EXPECT_EQ(Labels(), C.Labels);
    EXPECT_EQ(!Form->imgAlpha->isHidden(), C.AlphaShown);
    EXPECT_EQ(NumberColor(), C.Red ? QColor(255, 0, 0) : WindowText());
    EXPECT_EQ(Form->lblBits->palette().color(QPalette::WindowText), WindowText());
    EXPECT_EQ(Form->seNumber->MinValue(), 1);
    EXPECT_EQ(Form->seNumber->MaxValue(), C.MaxValue);
    EXPECT_EQ(Buttons(), "1000");
    EXPECT_EQ(Form->CurrentFile(), PathOf("t.tex"));
    EXPECT_TRUE(Boxes.Texts.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Files, TexPreview,
    ::testing::Values(TTexCase{"rgba",
                               Tex(8, 4, 18, 3, 0, 31, 3),
                               {"8 x 4", "RGBA (32 bits)", "Low Medium ", "00", "0000001F", "3"},
                               true,
                               false,
                               3},
                      TTexCase{"rgb_four_maps_flags_15",
                               Tex(16, 16, 17, 15, 26, 0x80000000u, 4),
                               {"16 x 16", "RGB (24 bits)", "Low Medium High Very High", "1A", "80000000",
                                "4 but should be 15"},
                               false,
                               true,
                               4},
                      TTexCase{"palette_no_flags",
                               Tex(4, 4, 1, 0, 4660, 0xDEADBEEFu, 1),
                               {"4 x 4", "P (palette 256 colors)", "", "1234", "DEADBEEF", "1 but should be 0"},
                               true,
                               true,
                               1},
                      TTexCase{"palette_alpha",
                               Tex(4, 4, 14, 2, 0xFFFF, 0, 2),
                               {"4 x 4", "PA (palette 256 colors)", "Medium ", "FFFF", "00000000", "2"},
                               true,
                               false,
                               2},
                      TTexCase{"three_maps_flags_3",
                               Tex(8, 8, 17, 3, 0, 0, 3),
                               {"8 x 8", "RGB (24 bits)", "Low Medium ", "00", "00000000", "3"},
                               false,
                               false,
                               3},
                      // No dimension, one counted map without pixels.
                      TTexCase{"zero_width",
                               Tex(0, 8, 17, 1, 0, 0, 1, 1),
                               {"0 x 8", "RGB (24 bits)", "Low ", "00", "00000000", "1"},
                               false,
                               false,
                               1},
                      // Only the header: no map at all, the maximum drops below the minimum.
                      TTexCase{"no_maps",
                               Tex(4, 4, 17, 0, 0, 0, 0),
                               {"4 x 4", "RGB (24 bits)", "", "00", "00000000", "0"},
                               false,
                               false,
                               0}),
    [](const ::testing::TestParamInfo<TTexCase>& Info) { return std::string(Info.param.What); });

// The colour box shows the colours, the alpha box the alpha as grey; a palette texture without alpha
// shows its alpha box white over the image's size, after an image whose alpha was drawn there.
TEST_F(MainWindowTest, DrawsColourAndAlphaIntoTheirBoxes) {
    const auto Pixel = [](int, int X, int Y, int Channel) {
        const uint8_t Bytes[] = {uint8_t(10 + X), uint8_t(20 + Y), 30, uint8_t(40 * X + Y)};
        return Bytes[Channel];
    };
    const auto Entry = [](int E, int Channel) {
        const uint8_t Bytes[] = {uint8_t(E), uint8_t(E + 1), uint8_t(E + 2), uint8_t(255 - E)};
        return Bytes[Channel];
    };
    Write("1_rgba.tex", MakeTex(3, 2, 18, 1, 0, 0, 1, Pixel));
    Write("2_p.tex", MakeTex(3, 2, 1, 1, 0, 0, 1, Pixel, Entry));
    Write("3_pa.tex", MakeTex(3, 2, 14, 1, 0, 0, 1, Pixel, Entry));
    Write("4_rgb.tex", MakeTex(3, 2, 17, 1, 0, 0, 1, Pixel));
    Open();

    ClickItem("1_rgba.tex");
    ASSERT_EQ(Form->imgImage->PictureBitmap().Width(), 3);
    ASSERT_EQ(Form->imgImage->PictureBitmap().Height(), 2);
    EXPECT_EQ(PixelOf(Form->imgImage, 2, 1), (std::array<int, 3>{30, 21, 12}));
    EXPECT_EQ(PixelOf(Form->imgAlpha, 2, 1), (std::array<int, 3>{81, 81, 81}));
    EXPECT_FALSE(Form->imgAlpha->isHidden());

    // Index of pixel (2, 1) is its first byte, 12.
    ClickItem("2_p.tex");
    EXPECT_EQ(PixelOf(Form->imgImage, 2, 1), (std::array<int, 3>{12, 13, 14}));
    EXPECT_FALSE(Form->imgAlpha->isHidden());
    EXPECT_EQ(Form->imgAlpha->PictureBitmap().Width(), 3);
    EXPECT_EQ(Form->imgAlpha->PictureBitmap().Height(), 2);
    EXPECT_TRUE(ShowsWhite(Form->imgAlpha));

    ClickItem("3_pa.tex");
    EXPECT_EQ(PixelOf(Form->imgImage, 2, 1), (std::array<int, 3>{12, 13, 14}));
    EXPECT_EQ(PixelOf(Form->imgAlpha, 2, 1), (std::array<int, 3>{243, 243, 243}));

    ClickItem("4_rgb.tex");
    EXPECT_EQ(PixelOf(Form->imgImage, 0, 0), (std::array<int, 3>{30, 20, 10}));
    EXPECT_TRUE(Form->imgAlpha->isHidden());
    EXPECT_TRUE(Boxes.Texts.empty());
}

// Pictures larger than the boxes, one after the other in sizes that change, as the boxes paint them: the
// colours and the grey of the alpha from the corner on, and the alpha box of a palette texture without
// alpha white over all it shows, after an alpha that covered it.
TEST_F(MainWindowTest, LargePicturesPaintAsDrawnAndTheUndrawnAlphaWhite) {
    const auto Pixel = [](int, int X, int Y, int Channel) {
        const uint8_t Bytes[] = {uint8_t(X), uint8_t(Y), 77, uint8_t(X + Y)};
        return Bytes[Channel];
    };
    const auto Entry = [](int E, int Channel) {
        const uint8_t Bytes[] = {uint8_t(E), 100, 200, 10};
        return Bytes[Channel];
    };
    Write("1_rgba.tex", MakeTex(300, 290, 18, 1, 0, 0, 1, Pixel));
    Write("2_p.tex", MakeTex(280, 1000, 1, 1, 0, 0, 1, Pixel, Entry));
    Write("3_rgba.tex", MakeTex(1000, 260, 18, 1, 0, 0, 1, Pixel));
    Open();
    const auto Shown = [](platform::TImage* Box, int X, int Y) {
        const QColor C = Box->grab().toImage().pixelColor(X, Y);
        return std::array<int, 3>{C.red(), C.green(), C.blue()};
    };

    ClickItem("1_rgba.tex");
    EXPECT_EQ(Shown(Form->imgImage, 200, 100), (std::array<int, 3>{200, 100, 77}));
    EXPECT_EQ(Shown(Form->imgAlpha, 200, 10), (std::array<int, 3>{210, 210, 210}));

    // The index of pixel (x, y) is its first byte, x.
    ClickItem("2_p.tex");
    EXPECT_FALSE(Form->imgAlpha->isHidden());
    EXPECT_EQ(Shown(Form->imgImage, 250, 255), (std::array<int, 3>{200, 100, 250}));
    const QImage Alpha = Form->imgAlpha->grab().toImage();
    for (int Y = 0; Y < 256; Y += 5)
        for (int X = 0; X < 256; X += 3)
            ASSERT_EQ(Alpha.pixel(X, Y), qRgb(255, 255, 255)) << X << ", " << Y;

    ClickItem("3_rgba.tex");
    EXPECT_EQ(Shown(Form->imgImage, 255, 255), (std::array<int, 3>{255, 255, 77}));
    EXPECT_EQ(Shown(Form->imgAlpha, 5, 200), (std::array<int, 3>{205, 205, 205}));
    EXPECT_TRUE(Boxes.Texts.empty());
}

// Both batch buttons with two items; the preview is of the first in list order, whichever came last.
TEST_F(MainWindowTest, TwoSelectedItemsPreviewTheFirstInListOrder) {
    Write("a.tex", Tex(4, 4, 17, 1, 0, 0, 1));
    Write("b.tex", Tex(8, 8, 17, 1, 0, 0, 1));
    Open();
    ClickItem("b.tex");
    EXPECT_EQ(Form->lblDimension->Caption(), "8 x 8");
    EXPECT_EQ(Buttons(), "1000");
    ClickItem("a.tex", Qt::ControlModifier);
    EXPECT_EQ(Form->slvList->SelCount(), 2);
    EXPECT_EQ(Form->lblDimension->Caption(), "4 x 4");
    EXPECT_EQ(Form->CurrentFile(), PathOf("a.tex"));
    EXPECT_EQ(Buttons(), "0011");

    ClickItem("a.tex");
    ClickItem("b.tex", Qt::ControlModifier);
    EXPECT_EQ(Form->lblDimension->Caption(), "4 x 4");
    EXPECT_EQ(Form->CurrentFile(), PathOf("a.tex"));
    EXPECT_EQ(Buttons(), "0011");
}

// Map 5 asked of a file with three maps: the reader gives map 3, and the number follows the new limits.
TEST_F(MainWindowTest, MapNumberAboveTheMapsCountDropsToTheLastMap) {
    Write("three.tex", Tex(16, 16, 17, 3, 0, 0, 3));
    Open();
    for (int I = 0; I < 4; ++I)
        PressSpin(Qt::Key_Up);
    ASSERT_EQ(Form->seNumber->Text(), "5");
    ClickItem("three.tex");
    EXPECT_EQ(Form->seNumber->Text(), "3");
    EXPECT_EQ(Form->seNumber->MaxValue(), 3);
    EXPECT_EQ(Form->lblDimension->Caption(), "4 x 4");
    EXPECT_EQ(Form->imgImage->PictureBitmap().Width(), 4);
    EXPECT_EQ(Form->CurrentImage().MapsCount, 3);
    // Down a map: the file is read again with the new number.
    PressSpin(Qt::Key_Down);
    EXPECT_EQ(Form->lblDimension->Caption(), "8 x 8");
    // The limits hold the arrows.
    PressSpin(Qt::Key_Up);
    PressSpin(Qt::Key_Up);
    EXPECT_EQ(Form->seNumber->Text(), "3");
    EXPECT_EQ(Form->lblDimension->Caption(), "4 x 4");
    EXPECT_TRUE(Boxes.Texts.empty());
}

// With one map the limits are equal and the spin edit does not clamp: the handler sets 2 back to 1 and
// reads the file again (its changed header shows that it did).
TEST_F(MainWindowTest, OneMapFileTakesTheUpArrowBackToOne) {
    Write("one.tex", Tex(4, 4, 17, 1, 1, 0, 1));
    Open();
    ClickItem("one.tex");
    ASSERT_EQ(Form->seNumber->MaxValue(), 1);
    ASSERT_EQ(Form->lblUnkown->Caption(), "01");
    Write("one.tex", Tex(4, 4, 17, 1, 2, 0, 1));
    PressSpin(Qt::Key_Up);
    EXPECT_EQ(Form->seNumber->Text(), "1");
    EXPECT_EQ(Form->lblUnkown->Caption(), "02");
    EXPECT_EQ(Form->lblDimension->Caption(), "4 x 4");
    EXPECT_TRUE(Boxes.Texts.empty());
}

// No number lies within 1 to 0: the arrows preview nothing until another TEX file sets new limits.
TEST_F(MainWindowTest, NoMapsLeavesNoNumberWithinTheLimits) {
    Write("empty.tex", Tex(4, 4, 17, 0, 5, 0, 0));
    Write("other.tex", Tex(8, 8, 17, 2, 0, 0, 2));
    Open();
    ClickItem("empty.tex");
    ASSERT_EQ(Form->seNumber->MaxValue(), 0);
    ASSERT_EQ(Form->lblUnkown->Caption(), "05");
    Write("empty.tex", Tex(4, 4, 17, 0, 6, 0, 0));
    for (Qt::Key Key : {Qt::Key_Up, Qt::Key_Up, Qt::Key_Down, Qt::Key_Down})
        PressSpin(Key);
    EXPECT_EQ(Form->lblUnkown->Caption(), "05");
    ClickItem("other.tex");
    EXPECT_EQ(Form->lblDimension->Caption(), "8 x 8");
    EXPECT_EQ(Form->seNumber->MaxValue(), 2);
    EXPECT_TRUE(Boxes.Texts.empty());
}

// A counted map without pixels: nothing is drawn and the preview completes.
TEST_F(MainWindowTest, MapWithoutPixelsCompletesThePreview) {
    Write("tail.tex", Tex(4, 4, 17, 0, 0, 7, 3, 1)); // one byte more than three maps: a fourth, 0 x 0
    Open();
    ClickItem("tail.tex");
    ASSERT_EQ(Form->seNumber->MaxValue(), 4);
    for (int I = 0; I < 3; ++I)
        PressSpin(Qt::Key_Up);
    EXPECT_EQ(Form->seNumber->Text(), "4");
    EXPECT_EQ(Form->lblDimension->Caption(), "0 x 0");
    EXPECT_EQ(Form->lblBits->Caption(), "00000007");
    EXPECT_EQ(Form->lblNumber->Caption(), "4 but should be 0");
    EXPECT_TRUE(Form->imgImage->PictureBitmap().Empty());
    EXPECT_TRUE(Form->imgAlpha->isHidden());
    EXPECT_TRUE(Boxes.Texts.empty());
}

TEST_F(MainWindowTest, UnsupportedFormatShowsABlackPictureWithTheHeaderValues) {
    Write("five.tex", Tex(4, 2, 5, 1, 26, 1, 1));
    Open();
    ClickItem("five.tex");
    EXPECT_EQ(Boxes.Texts, std::vector<std::string>{"Not supported format"});
    EXPECT_EQ(Labels(), QStringList({"4 x 2", "Unknown format (5)", "Low ", "1A", "00000001", "1"}));
    EXPECT_TRUE(Form->imgAlpha->isHidden());
    EXPECT_EQ(Buttons(), "0000");
    const platform::TBitmap& Picture = Form->imgImage->PictureBitmap();
    ASSERT_EQ(Picture.Width(), 4);
    ASSERT_EQ(Picture.Height(), 2);
    for (int Y = 0; Y < 2; ++Y)
        for (int X = 0; X < 4; ++X)
            EXPECT_EQ(PixelOf(Form->imgImage, X, Y), (std::array<int, 3>{0, 0, 0}));
}

struct TTgaCase {
    const char* Name;
    TBytes File;
    const char* Color;
    bool AlphaShown;
};

// TGA files by their layout, whatever the letter case of their extension; the TEX values read "ND" and the
// maps count leaves the red of a TEX file before it.
TEST_F(MainWindowTest, TgaFilesShowTheirLayout) {
    const TTgaCase Cases[] = {
        {"rgb.tga", testsupport::MakeTgaTrueColor(5, 3, false), "24 bits RGB", false},
        {"rgba.Tga", testsupport::MakeTgaTrueColor(5, 3, true), "32 bits RGB with alpha", true},
        {"pal.tGA", testsupport::MakeTgaPalette(5, 3, 24), "palette 256 colors", false},
        {"pal32.TGA", testsupport::MakeTgaPalette(5, 3, 32), "palette 256 colors with alpha", true},
    };
    for (const TTgaCase& C : Cases)
        Write(C.Name, C.File);
    Write("red.tex", Tex(4, 4, 17, 15, 0, 0, 1));
    Open();
    for (const TTgaCase& C : Cases) {
        ClickItem("red.tex");
        ASSERT_EQ(NumberColor(), QColor(255, 0, 0));
        ASSERT_EQ(Form->seNumber->MaxValue(), 1);
        ClickItem(C.Name);
        EXPECT_EQ(Labels(), QStringList({"5 x 3", C.Color, "ND", "ND", "ND", "ND"})) << C.Name;
        EXPECT_EQ(NumberColor(), WindowText()) << C.Name;
        EXPECT_EQ(!Form->imgAlpha->isHidden(), C.AlphaShown) << C.Name;
        EXPECT_EQ(Buttons(), "0100") << C.Name;
        EXPECT_EQ(Form->seNumber->MaxValue(), 1) << "a TGA preview leaves the limits";
        EXPECT_EQ(Form->imgImage->PictureBitmap().Width(), 5);
    }
    // The top-left pixel of the true-colour file: red 3, green 74, blue 145 in the fixture's pattern.
    ClickItem("rgb.tga");
    EXPECT_EQ(PixelOf(Form->imgImage, 0, 0), (std::array<int, 3>{145, 74, 3}));
    EXPECT_TRUE(Boxes.Texts.empty());
}

// Another extension changes nothing on screen; only the buttons follow the selection.
TEST_F(MainWindowTest, OtherExtensionsChangeNothing) {
    Write("a.tex", Tex(4, 4, 17, 1, 0, 0, 1));
    for (const char* Name : {"b.jpeg", "c.png", "d.tex.bak", "e.tx"})
        Write(Name, {0xFF, 0xD8, 0xFF});
    Open();
    for (const char* Name : {"b.jpeg", "c.png", "d.tex.bak", "e.tx"}) {
        ClickItem("a.tex");
        ASSERT_EQ(Buttons(), "1000");
        const QStringList Before = Labels();
        ClickItem(Name);
        EXPECT_EQ(Labels(), Before) << Name;
        EXPECT_EQ(Buttons(), "0000") << Name;
        EXPECT_EQ(Form->CurrentFile(), PathOf(Name));
        EXPECT_EQ(Form->imgImage->PictureBitmap().Width(), 4) << Name;
    }
    EXPECT_TRUE(Boxes.Texts.empty());
}

// A folder: the previous preview stays, and the map number previews nothing.
TEST_F(MainWindowTest, FolderSelectedKeepsThePreviousPreview) {
    Write("a.tex", Tex(8, 8, 17, 2, 3, 0, 2));
    MakeFolder("sub.tex");
    Open();
    ClickItem("a.tex");
    const QStringList Before = Labels();
    Write("a.tex", Tex(8, 8, 17, 2, 4, 0, 2));
    ClickItem("sub.tex");
    EXPECT_EQ(Form->CurrentFile(), PathOf("sub.tex"));
    EXPECT_EQ(Buttons(), "0000");
    EXPECT_EQ(Labels(), Before);
    PressSpin(Qt::Key_Up);
    EXPECT_EQ(Form->seNumber->Text(), "2");
    EXPECT_EQ(Labels(), Before);
    EXPECT_EQ(Form->imgImage->PictureBitmap().Width(), 8);
    EXPECT_TRUE(Boxes.Texts.empty());
}

// Named pipes named like pictures stand for files whose reading blocks: selecting one is selecting no
// existing file, so nothing is previewed and nothing opens it; the window goes on, and a real file beside
// them is the only one read.
TEST_F(MainWindowTest, PipesNamedLikePicturesAreSelectedWithoutBeingRead) {
    Write("a.tex", Tex(8, 8, 17, 2, 3, 0, 2));
    testsupport::TFifoWatch Pipes({PathOf("p.tex"), PathOf("p.tga"), PathOf("p.jpg")});
    ASSERT_TRUE(Pipes.Made());
    testsupport::TOpenWatch Files(Dir.Path());
    Open();
    ClickItem("a.tex");
    const QStringList Before = Labels();
    for (const char* Pipe : {"p.jpg", "p.tex", "p.tga"}) {
        ClickItem(Pipe);
        EXPECT_EQ(Form->CurrentFile(), PathOf(Pipe));
        EXPECT_EQ(Buttons(), "0000") << Pipe;
        PressSpin(Qt::Key_Up); // previews the current file again, if it were one
    }
    EXPECT_EQ(Labels(), Before);
    EXPECT_TRUE(Boxes.Texts.empty());
    EXPECT_EQ(Pipes.Opened(), std::set<std::string>{});
    EXPECT_EQ(Files.Opened(), (std::set<std::string>{"a.tex"}));
}

// A JPEG larger than its box: the box shows its top-left part, the labels its size and "24 bits".
TEST_F(MainWindowTest, JpegPreviewShowsTheFullPicture) {
    QImage Picture(800, 600, QImage::Format_RGB888);
    Picture.fill(QColor(20, 40, 220));
    for (int Y = 0; Y < 300; ++Y)
        for (int X = 0; X < 400; ++X)
            Picture.setPixelColor(X, Y, QColor(200, 30, 30));
    ASSERT_TRUE(Picture.save(QPathOf("photo.JPG"), "JPG", 95));
    Write("a.tex", Tex(4, 4, 18, 1, 0, 0, 1));
    Open();
    ClickItem("a.tex");
    ASSERT_EQ(Buttons(), "1000");
    ClickItem("photo.JPG");
    EXPECT_TRUE(Boxes.Texts.empty());
    EXPECT_EQ(Labels(), QStringList({"800 x 600", "24 bits", "ND", "ND", "ND", "ND"}));
    EXPECT_TRUE(Form->imgAlpha->isHidden());
    EXPECT_EQ(Buttons(), "0000");
    const platform::TBitmap& Shown = Form->imgImage->PictureBitmap();
    EXPECT_EQ(Shown.Width(), 800);
    EXPECT_EQ(Shown.Height(), 600);
    const auto Near = [](std::array<int, 3> Got, std::array<int, 3> Want) {
        for (int I = 0; I < 3; ++I)
            if (std::abs(Got[I] - Want[I]) > 12)
                return false;
        return true;
    };
    EXPECT_TRUE(Near(PixelOf(Form->imgImage, 10, 10), {30, 30, 200}));
    EXPECT_TRUE(Near(PixelOf(Form->imgImage, 700, 500), {220, 40, 20}));
    // What the box paints is that picture from its corner.
    const QImage Painted = Form->imgImage->grab().toImage();
    EXPECT_EQ(Painted.size(), QSize(256, 256));
    const QColor Corner = Painted.pixelColor(5, 5);
    EXPECT_NEAR(Corner.red(), 200, 12);
    EXPECT_NEAR(Corner.blue(), 30, 12);
}

// A JPEG that does not decode: the default error box, and the program goes on.
TEST_F(MainWindowTest, CorruptJpegReachesTheErrorBoxAndTheWindowGoesOn) {
    TBytes Broken = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 'J', 'F', 'I', 'F', 0};
    Broken.resize(200, 0x5A);
    Write("broken.jpg", Broken);
    Write("z.tex", Tex(4, 4, 17, 1, 0, 0, 1));
    Open();
    ClickItem("z.tex");
    const QStringList Before = Labels();
    ClickItem("broken.jpg");
    ASSERT_EQ(Boxes.Texts.size(), 1u);
    EXPECT_FALSE(Boxes.Texts[0].empty());
    EXPECT_EQ(Labels(), Before);
    EXPECT_TRUE(Form->isVisible());
    ClickItem("z.tex");
    EXPECT_EQ(Form->lblDimension->Caption(), "4 x 4");
    EXPECT_EQ(Buttons(), "1000");
    EXPECT_EQ(Boxes.Texts.size(), 1u);
}

// An unreadable TGA alone: the message, then no selection, no button, white boxes and the old labels.
TEST_F(MainWindowTest, UnreadableTgaAloneEmptiesTheSelection) {
    testsupport::TTgaFields Refused = testsupport::TgaTrueColorFields(4, 4, false);
    Refused.IDLength = 3;
    Write("bad.tga", testsupport::MakeTga(Refused, TBytes(100, 7)));
    Write("a.tex", Tex(8, 8, 18, 1, 0, 0, 1));
    Open();
    ClickItem("a.tex");
    const QStringList Before = Labels();
    ClickItem("bad.tga");
    EXPECT_EQ(Boxes.Texts, std::vector<std::string>{"Error during read"});
    EXPECT_EQ(Form->slvList->SelCount(), 0);
    EXPECT_EQ(Buttons(), "0000");
    EXPECT_TRUE(ShowsWhite(Form->imgImage));
    EXPECT_TRUE(ShowsWhite(Form->imgAlpha));
    EXPECT_EQ(Labels(), Before);
    EXPECT_FALSE(Form->imgAlpha->isHidden());
}

// With a readable TGA still selected, the deselection previews it in turn.
TEST_F(MainWindowTest, UnreadableTgaFirstOfTwoHandsThePreviewOn) {
    testsupport::TTgaFields Refused = testsupport::TgaTrueColorFields(4, 4, false);
    Refused.ImageDescriptor = 32; // top row first: refused
    Write("a_bad.tga", testsupport::MakeTga(Refused, TBytes(48, 7)));
    Write("b_good.tga", testsupport::MakeTgaTrueColor(6, 2, true));
    Open();
    ClickItem("b_good.tga");
    ClickItem("a_bad.tga", Qt::ControlModifier);
    EXPECT_EQ(Boxes.Texts, std::vector<std::string>{"Error during read"});
    EXPECT_EQ(Form->slvList->SelCount(), 1);
    EXPECT_TRUE(Form->slvList->Item(Row("b_good.tga"))->Selected());
    EXPECT_EQ(Form->CurrentFile(), PathOf("b_good.tga"));
    EXPECT_EQ(Form->lblDimension->Caption(), "6 x 2");
    EXPECT_EQ(Buttons(), "0100");
}

// A TEX file that is there but cannot be opened: the message names it; nothing else changes.
TEST_F(MainWindowTest, TexFileThatCannotBeOpenedIsReported) {
    Write("a.tex", Tex(8, 8, 17, 1, 0, 0, 1));
    Write("locked.tex", Tex(4, 4, 17, 1, 0, 0, 1));
    std::filesystem::permissions(PathOf("locked.tex"), std::filesystem::perms::none);
    platform::TFileStream::RefuseOpenForTesting(PathOf("locked.tex")); // root reads it despite its mode
    Open();
    ClickItem("a.tex");
    const QStringList Before = Labels();
    ClickItem("locked.tex");
    EXPECT_EQ(Boxes.Texts, std::vector<std::string>{"File " + PathOf("locked.tex") + " doesn't exists"});
    EXPECT_EQ(Labels(), Before);
    EXPECT_TRUE(ShowsWhite(Form->imgImage));
    EXPECT_EQ(Form->slvList->SelCount(), 1);
    EXPECT_EQ(Buttons(), "0000");
    platform::TFileStream::RefuseOpenForTesting({});
}

// The map number takes no typed or pasted text: only the arrows and the keys change it.
TEST_F(MainWindowTest, MapNumberTakesNoTypedText) {
    Write("a.tex", Tex(8, 8, 17, 2, 0, 0, 2));
    Open();
    ClickItem("a.tex");
    QLineEdit* Editor = Form->seNumber->Editor();
    Editor->setFocus();
    QTest::keyClicks(Editor, "x2");
    QTest::keyClick(Editor, Qt::Key_Backspace);
    EXPECT_EQ(Form->seNumber->Text(), "1");
    EXPECT_EQ(Form->lblDimension->Caption(), "8 x 8");
    QTest::keyClick(Editor, Qt::Key_Up);
    EXPECT_EQ(Form->seNumber->Text(), "2");
    EXPECT_EQ(Form->lblDimension->Caption(), "4 x 4");
    QTest::mouseClick(Form->seNumber->DownButton(), Qt::LeftButton);
    EXPECT_EQ(Form->seNumber->Text(), "1");
    EXPECT_EQ(Form->lblDimension->Caption(), "8 x 8");
    EXPECT_TRUE(Boxes.Texts.empty());
}

// Memory that runs out while a TEX map is read or drawn: no message, the map number goes back to 1.
TEST_F(MainWindowTest, OutOfMemoryWhilePreviewingSetsTheNumberBackToOne) {
    Write("big.tex", Tex(64, 64, 18, 3, 0, 0, 3));
    Open();
    ClickItem("big.tex");
    ASSERT_EQ(Form->lblDimension->Caption(), "64 x 64");
    struct TLimit {
        ~TLimit() { platform::SetImageMemoryLimitForTesting(0); }
    } Restore;

    // The budget covers everything held at once: the record and both bitmaps. One byte less than the
    // full-size preview holds now, and map 1 cannot be shown again while map 2 (a quarter) fits: back at 1
    // the preview fails and stays quiet.
    platform::SetImageMemoryLimitForTesting(platform::ClaimedImageMemory() - 1);
    PressSpin(Qt::Key_Up);
    ASSERT_EQ(Form->lblDimension->Caption(), "32 x 32");
    PressSpin(Qt::Key_Down);
    EXPECT_EQ(Form->seNumber->Text(), "1");
    EXPECT_EQ(Form->lblDimension->Caption(), "32 x 32");
    EXPECT_TRUE(ShowsWhite(Form->imgImage));

    // Nothing fits: map 2 fails, the number is set back to 1, and map 1 fails as quietly.
    platform::SetImageMemoryLimitForTesting(1024);
    PressSpin(Qt::Key_Up);
    EXPECT_EQ(Form->seNumber->Text(), "1");
    EXPECT_EQ(Form->lblDimension->Caption(), "32 x 32");
    EXPECT_TRUE(Boxes.Texts.empty());

    platform::SetImageMemoryLimitForTesting(0);
    PressSpin(Qt::Key_Up);
    EXPECT_EQ(Form->lblDimension->Caption(), "32 x 32");
    EXPECT_EQ(Form->seNumber->Text(), "2");
}

} // namespace
} // namespace maintest
