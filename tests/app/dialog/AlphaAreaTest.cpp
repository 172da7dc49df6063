// The dialog's external alpha area: the toggle that widens the dialog, the group that every opening
// disables, and the Browse handling it holds for when the group is enabled (the tests enable it).
#include "DialogTestSupport.h"

#include <array>

using namespace dialogtest;

// Opens the conversion dialog on an image made in memory, operates its controls from a callback
// while it is open, and checks the image and the form once it has closed. Run takes the image by
// reference and returns whether the dialog was confirmed, so changes to the palette or format code
// are read from the caller's own variable. The same Form serves successive openings, which is why
// its width can carry over from one to the next. Answers to nested windows are registered before
// the click that opens them, and control states are copied into locals while the dialog is still
// open.
TEST_F(DialogTest, ToggleWidensAndNarrowsAndIsKeptAcrossOpenings) {
    SCommonFormat Image = MakeImage(64, 64);
    struct TStep {
        int OuterWidth, ClientWidth, Height;
        QPoint Pos;
        QString Caption;
    };
    std::vector<TStep> Steps;
    // Takes a snapshot of the dialog's size, position and button caption, so all comparisons can
    // wait until the dialog is closed.
    const auto Record = [&]() {
        Steps.push_back({Form->OuterWidth(), Form->width(), Form->height(), Form->pos(), Form->btnShow->Caption()});
    };
    // Records the opening state and the state after each of three clicks, then closes the dialog
    // while it is wide.
    Run(Base("a"), Image, [&](QWidget*) {
        Record();
        Click(Form->btnShow);
        Record();
        Click(Form->btnShow);
        Record();
        Click(Form->btnShow);
        Record();
        Click(Form->btnCancel);
    });
    // Another opening with a different file name, recorded before any click; it supplies the fifth
    // step, which must still be wide.
    Run(Base("b"), Image, [&](QWidget*) {
        Record();
        Click(Form->btnCancel);
    });
    ASSERT_EQ(Steps.size(), 5u);
    // The first four entries belong to the first opening and the last to the second. The caption
    // points the way the next click will go: ">>" when narrow, "<<" when wide.
    const int Widths[] = {336, 603, 336, 603, 603};
    const char* Captions[] = {">>", "<<", ">>", "<<", "<<"};
    for (size_t I = 0; I < Steps.size(); ++I) {
        SCOPED_TRACE(I);
        EXPECT_EQ(Steps[I].OuterWidth, Widths[I]);
        // The outer width counts 8 pixels of frame: 336 leaves 328 for the client area and 603
        // leaves 595.
        EXPECT_EQ(Steps[I].ClientWidth, Widths[I] - 8);
        EXPECT_EQ(Steps[I].Height, 357);
        EXPECT_EQ(Steps[I].Caption, Captions[I]);
    }
    // Stops before the fifth step, which comes from a new opening and is not compared for
    // position.
    for (size_t I = 1; I < 4; ++I)
        EXPECT_EQ(Steps[I].Pos, Steps[0].Pos) << "only the width changes";
    // Wide, the panel lies whole inside the client area; narrow, it starts beyond it.
    EXPECT_LE(Form->Panel1->geometry().right(), Steps[1].ClientWidth - 1);
    // The narrow client area is 328 wide, so its last column is 327 and the panel has to begin to
    // the right of that.
    EXPECT_GT(Form->Panel1->x(), Steps[0].ClientWidth - 1);
}

// IsPalette and HasAlpha describe the image; BrowseEnabled is the expected state, true only for a
// palette without alpha.
struct TLayoutCase {
    const char* Name;
    bool IsPalette, HasAlpha;
    bool BrowseEnabled;
};
inline void PrintTo(const TLayoutCase& C, std::ostream* Out) {
    *Out << C.Name;
}

class AlphaGroupAtOpening : public DialogTest, public ::testing::WithParamInterface<TLayoutCase> {};

TEST_P(AlphaGroupAtOpening, BrowseStateFollowsTheImageButNothingInsideResponds) {
    const TLayoutCase& C = GetParam();
    SCommonFormat Image = MakeImage(16, 16, C.IsPalette, C.HasAlpha);
    // Read before the dialog runs, because confirming may write a new format code into Image.
    const uint16_t Format = Image.TexFormat;
    // The variables start at the opposite of what is expected, so the test cannot pass if the
    // callback never runs.
    bool BrowseEnabled = !C.BrowseEnabled, GroupEnabled = true, FileDialogOpened = false, TookFocus = true;
    bool LooksLikeTheDestinationsBrowse = !C.BrowseEnabled;
    QString FieldAfter;
    const bool Confirmed = Run(Base("wall"), Image, [&](QWidget*) {
        BrowseEnabled = Form->btnBrowseAlpha->isEnabled(); // its own state, not the group's
        GroupEnabled = Form->gbAlpha->Enabled();
        // Drawn by its own state: enabled, it looks exactly like the enabled Browse of the destination.
        LooksLikeTheDestinationsBrowse = Form->btnBrowseAlpha->grab().toImage() == Form->btnBrowese->grab().toImage();
        // Either would run before the click returns: the handler opens its dialog at once.
        AnswerNextFileDialog([&](QFileDialog& Dialog) {
            FileDialogOpened = true;
            Dialog.reject();
        });
        // Catches a modal window of another kind, so that one opening unexpectedly is closed and
        // reported and does not block the test.
        AnswerNextModal(
            [&](QWidget* Modal) {
                FileDialogOpened = true;
                Modal->close();
            },
            300);
        // Mouse, keyboard and typing are all tried, since each could reach a control inside the
        // group by a different route.
        Click(Form->btnBrowseAlpha);
        QTest::keyClick(Form->btnBrowseAlpha, Qt::Key_Space);
        QTest::keyClicks(Form->edtAlphaFile, "typed");
        // A widget has the focus only in the active window, so without this the check for refused
        // focus would pass for the wrong reason.
        Form->activateWindow();
        Form->edtAlphaFile->setFocus();
        TookFocus = Form->edtAlphaFile->hasFocus() || Form->btnBrowseAlpha->hasFocus();
        FieldAfter = Form->edtAlphaFile->Text();
        ClickBox(Form->cbLow);
        // Confirms the dialog, because the format code is to be checked after values have been
        // written back and not after a cancel.
        Click(Form->btnCOnvert);
    });
    EXPECT_EQ(BrowseEnabled, C.BrowseEnabled);
    EXPECT_EQ(LooksLikeTheDestinationsBrowse, C.BrowseEnabled);
    EXPECT_FALSE(GroupEnabled);
    EXPECT_FALSE(FileDialogOpened);
    EXPECT_FALSE(TookFocus);
    EXPECT_EQ(FieldAfter, "");
    EXPECT_TRUE(Confirmed);
    EXPECT_EQ(Image.TexFormat, Format) << "an empty alpha field leaves the format code alone";
}

INSTANTIATE_TEST_SUITE_P(Images, AlphaGroupAtOpening,
                         ::testing::Values(TLayoutCase{"PaletteWithoutAlpha", true, false, true},
                                           TLayoutCase{"PaletteWithAlpha", true, true, false},
                                           TLayoutCase{"TrueColour", false, false, false},
                                           TLayoutCase{"TrueColourWithAlpha", false, true, false}),
                         [](const ::testing::TestParamInfo<TLayoutCase>& I) { return std::string(I.param.Name); });

// The Browse handling, with the group enabled by the test

namespace {

constexpr uint16_t SrcW = 3, SrcH = 2;
// Indices of the source, top row first; 5 and 7 are each used twice, so the later pixel decides.
constexpr std::array<uint8_t, 6> SrcIndices = {5, 7, 5, 9, 7, 200};
// The alpha picture, top row first: grey levels 20, 254, 0 / 33, 3, 201 (remainders dropped).
constexpr std::array<std::array<uint8_t, 3>, 6> AlphaPixels = {
    {{10, 20, 30}, {255, 255, 254}, {1, 1, 0}, {100, 0, 0}, {3, 3, 3}, {200, 201, 202}}};
// Differs from opaque 255 and from all the grey levels above, so an entry that was never touched
// can be told from one that was set.
constexpr uint8_t OldAlpha = 17;

// Builds a palette image without alpha whose 256 entries all have different colours, so a moved or
// altered entry shows up when the colours are compared.
SCommonFormat MakePaletteSource() {
    SCommonFormat Image = MakeImage(SrcW, SrcH, true, false);
    Image.Palette.SetLength(256);
    for (int E = 0; E < 256; ++E)
        Image.Palette[uint64_t(E)] = {uint8_t(E), uint8_t(E ^ 0x55), uint8_t(255 - E), OldAlpha};
    Image.Indices.SetLength(SrcIndices.size());
    for (size_t I = 0; I < SrcIndices.size(); ++I)
        Image.Indices[I] = SrcIndices[I];
    return Image;
}

testsupport::TBytes GoodAlphaTga() {
    // Y * SrcW + X turns the position into an index of AlphaPixels, top row first: X 2, Y 1 gives
    // 5, the last pixel.
    return testsupport::MakeTgaTrueColor(SrcW, SrcH, false, [](int X, int Y, int Channel) {
        return AlphaPixels[size_t(Y * SrcW + X)][size_t(Channel)];
    });
}

std::vector<uint8_t> PaletteAlphas(const SCommonFormat& Image) {
    std::vector<uint8_t> A;
    for (const SPaletteEntry& E : Image.Palette)
        A.push_back(E.Alpha);
    return A;
}

// Builds the 256 expected alphas: the listed entries get their own value and all others get Rest.
std::vector<uint8_t> AlphasWith(std::initializer_list<std::pair<int, uint8_t>> Set, uint8_t Rest) {
    std::vector<uint8_t> A(256, Rest);
    for (auto [Entry, Alpha] : Set)
        A[size_t(Entry)] = Alpha;
    return A;
}

// Grey levels of a 24-bit picture, row by row; blue, green and red must agree.
std::vector<int> Greys(const platform::TBitmap& Picture) {
    std::vector<int> G;
    for (int Y = 0; Y < Picture.Height(); ++Y) {
        const uint8_t* Row = Picture.ScanLine(Y);
        // Three bytes are read per pixel. A pixel whose bytes differ yields -1, which no expected
        // grey level can equal.
        for (int X = 0; X < Picture.Width(); ++X)
            G.push_back(Row[3 * X] == Row[3 * X + 1] && Row[3 * X] == Row[3 * X + 2] ? Row[3 * X] : -1);
    }
    return G;
}

} // namespace

class AlphaBrowse : public DialogTest {
protected:
    // Enables the group as no opening does, then browses for Name through the open dialog.
    void Browse(const std::string& Name) {
        // Must come before the click: in a disabled group the button would not respond and no file
        // dialog would open.
        Form->gbAlpha->SetEnabled(true);
        // Registered ahead of the click because the button's handler opens the file dialog at
        // once. The folder is noted first, before the typed name can change anything.
        AnswerNextFileDialog([this, Name](QFileDialog& FileDialog) {
            DialogFolder = FileDialog.directory().absolutePath();
            TypeFileName(FileDialog, QString::fromStdString(Name));
        });
        Click(Form->btnBrowseAlpha);
    }
    QString DialogFolder;
};

TEST_F(AlphaBrowse, MatchingPictureSetsThePaletteAlphaAndShowsIt) {
    testsupport::WriteFile(Base("alpha.tga"), GoodAlphaTga());
    SCommonFormat Image = MakePaletteSource();
    const auto ColoursBefore = Image.Palette;
    QString Field, Caption;
    std::vector<int> Shown;
    int Outer = 0;
    const bool Confirmed = Run(Base("wall"), Image, [&](QWidget*) {
        Browse("alpha.tga");
        Field = Form->edtAlphaFile->Text();
        Caption = Form->btnShow->Caption();
        Outer = Form->OuterWidth();
        // The picture is only read if there is one; otherwise Shown stays empty and the comparison
        // after the run fails.
        if (Form->imgResult->HasPicture()) {
            const platform::TBitmap& P = Form->imgResult->PictureBitmap();
            EXPECT_EQ(P.Width(), SrcW);
            EXPECT_EQ(P.Height(), SrcH);
            Shown = Greys(P);
        }
        ClickBox(Form->cbLow);
        Click(Form->btnCOnvert);
    });
    EXPECT_TRUE(Messages.empty());
    EXPECT_EQ(DialogFolder, QString::fromStdString(Dir.Path()));
    EXPECT_EQ(Form->odDIalog->Filter, "TGA Files|*.tga");
    EXPECT_EQ(Field, QBase("alpha.tga"));
    EXPECT_EQ(Caption, "<<") << "the dialog widens to show the result";
    EXPECT_EQ(Outer, 603);
    // Entry 5 is set to 20 by the first pixel and to 0 by the third; entry 7 gets 254 and then 3.
    // Entries 9 and 200 are used once, and entries no pixel uses become opaque.
    EXPECT_EQ(PaletteAlphas(Image), AlphasWith({{5, 0}, {7, 3}, {9, 33}, {200, 201}}, 255));
    // Only the alpha may change, so blue, green and red of each entry are compared with their
    // values before the dialog.
    for (int E = 0; E < 256; ++E) {
        const SPaletteEntry &A = Image.Palette[uint64_t(E)], &B = ColoursBefore[uint64_t(E)];
        ASSERT_TRUE(A.Blue == B.Blue && A.Green == B.Green && A.Red == B.Red) << "entry " << E;
    }
    // The box shows the palette's alpha looked up through the indices, not the file itself: the
    // first pixel uses entry 5 and appears as 0, though its own level was 20.
    EXPECT_EQ(Shown, (std::vector<int>{0, 3, 0, 33, 3, 201}));
    EXPECT_EQ(Form->AlphaImage().Width, SrcW);
    EXPECT_TRUE(Confirmed);
    // A filled alpha field at confirmation turns the format code into the palette format with
    // alpha.
    EXPECT_EQ(Image.TexFormat, tfPA);
}

// A toggle already wide stays wide.
TEST_F(AlphaBrowse, WideDialogIsNotToggledBack) {
    testsupport::WriteFile(Base("alpha.tga"), GoodAlphaTga());
    SCommonFormat Image = MakePaletteSource();
    QString Caption;
    Run(Base("wall"), Image, [&](QWidget*) {
        // Widens the dialog by hand first. If Browse simply pressed the toggle, the dialog would
        // shrink to 336 and show ">>".
        Click(Form->btnShow);
        Browse("alpha.tga");
        Caption = Form->btnShow->Caption();
        Click(Form->btnCancel);
    });
    EXPECT_EQ(Caption, "<<");
    EXPECT_EQ(Form->OuterWidth(), 603);
}

// File produces the contents of the refused picture when the test runs, and Message is the exact
// text the dialog must show for it.
struct TRefusedCase {
    const char* Name;
    std::function<testsupport::TBytes()> File;
    const char* Message;
};
inline void PrintTo(const TRefusedCase& C, std::ostream* Out) {
    *Out << C.Name;
}

class AlphaRefused : public AlphaBrowse, public ::testing::WithParamInterface<TRefusedCase> {};

// Each refusal comes after the palette was made opaque and the field emptied, so it also undoes an
// earlier good choice.
TEST_P(AlphaRefused, LeavesThePaletteOpaqueTheFieldEmptyAndTheBoxWhite) {
    const TRefusedCase& C = GetParam();
    testsupport::WriteFile(Base("alpha.tga"), GoodAlphaTga());
    testsupport::WriteFile(Base("bad.tga"), C.File());
    SCommonFormat Image = MakePaletteSource();
    QString FieldAfterGood, Field;
    std::vector<int> Shown;
    int PictureWidth = 0, PictureHeight = 0;
    const bool Confirmed = Run(Base("wall"), Image, [&](QWidget*) {
        // A good file is applied first, so the palette, field and picture hold something that the
        // refusal has to clear.
        Browse("alpha.tga");
        FieldAfterGood = Form->edtAlphaFile->Text();
        Browse("bad.tga");
        Field = Form->edtAlphaFile->Text();
        const platform::TBitmap& P = Form->imgResult->PictureBitmap();
        PictureWidth = P.Width();
        PictureHeight = P.Height();
        Shown = Greys(P);
        ClickBox(Form->cbLow);
        Click(Form->btnCOnvert);
    });
    EXPECT_EQ(FieldAfterGood, QBase("alpha.tga"));
    // Exactly one message for two browses, so the good file raised none.
    EXPECT_EQ(Messages, std::vector<std::string>{C.Message});
    EXPECT_EQ(Field, "");
    // All 255 means that neither the alphas of the good file nor the original 17 survive.
    EXPECT_EQ(PaletteAlphas(Image), std::vector<uint8_t>(256, 255));
    EXPECT_EQ(PictureWidth, 256);
    EXPECT_EQ(PictureHeight, 256);
    // The white box is a 256 by 256 picture of its own, not the 3 by 2 result of the good file.
    EXPECT_EQ(Shown, std::vector<int>(256 * 256, 255));
    EXPECT_TRUE(Confirmed);
    EXPECT_EQ(Image.TexFormat, tfP) << "no alpha file, so the format code stays";
}

// Each case breaks one condition. The two size cases are 4 by 2 and 3 by 1 against a source of 3
// by 2, so width and height are tested separately.
INSTANTIATE_TEST_SUITE_P(
    Files, AlphaRefused,
    ::testing::Values(TRefusedCase{"RunLengthEncoded",
                                   [] {
                                       auto F = testsupport::TgaTrueColorFields(SrcW, SrcH, false);
                                       // Type 10 marks run-length encoded true colour in the TGA
                                       // format. The other fields stay those of a plain picture,
                                       // and the 18 bytes are what 6 pixels of 3 bytes would take.
                                       F.ImageType = 10;
                                       return testsupport::MakeTga(F, testsupport::TBytes(18, 0));
                                   },
                                   "Error during read"},
                      TRefusedCase{"WithAlpha", [] { return testsupport::MakeTgaTrueColor(SrcW, SrcH, true); },
                                   "Invalid color format. Must be 24 bits RGB without alpha channel"},
                      TRefusedCase{"ColourMapped", [] { return testsupport::MakeTgaPalette(SrcW, SrcH); },
                                   "Invalid color format. Must be 24 bits RGB without alpha channel"},
                      TRefusedCase{"WrongWidth", [] { return testsupport::MakeTgaTrueColor(SrcW + 1, SrcH, false); },
                                   "Not the same dimensions"},
                      TRefusedCase{"WrongHeight", [] { return testsupport::MakeTgaTrueColor(SrcW, SrcH - 1, false); },
                                   "Not the same dimensions"}),
    [](const ::testing::TestParamInfo<TRefusedCase>& I) { return std::string(I.param.Name); });

TEST_F(AlphaBrowse, CancelledOpenDialogChangesNothing) {
    SCommonFormat Image = MakePaletteSource();
    QString Field;
    bool HasPicture = true;
    Run(Base("wall"), Image, [&](QWidget*) {
        // Enabled here directly because Browse would also type a file name, while this test leaves
        // the file dialog with Escape.
        Form->gbAlpha->SetEnabled(true);
        AnswerNextFileDialog([](QFileDialog& FileDialog) { QTest::keyClick(&FileDialog, Qt::Key_Escape); });
        Click(Form->btnBrowseAlpha);
        Field = Form->edtAlphaFile->Text();
        HasPicture = Form->imgResult->HasPicture();
        Click(Form->btnCancel);
    });
    EXPECT_EQ(Field, "");
    EXPECT_FALSE(HasPicture);
    // The old 17 everywhere shows that the palette is made opaque only after a file has been
    // chosen, not when the button is pressed.
    EXPECT_EQ(PaletteAlphas(Image), std::vector<uint8_t>(256, OldAlpha));
}

// The alpha goes into the caller's palette at once; cancelling the dialog does not take it back, but
// writes nothing else and the next opening empties the field.
TEST_F(AlphaBrowse, CancelKeepsTheAppliedAlphaOnly) {
    testsupport::WriteFile(Base("alpha.tga"), GoodAlphaTga());
    SCommonFormat Image = MakePaletteSource();
    const THeaderValues Before = ValuesOf(Image);
    const bool Confirmed = Run(Base("wall"), Image, [&](QWidget*) {
        Browse("alpha.tga");
        Click(Form->btnCancel);
    });
    EXPECT_FALSE(Confirmed);
    // These values stay equal although the palette's alpha has changed, so they do not cover it;
    // the alphas are checked separately below.
    EXPECT_EQ(ValuesOf(Image), Before);
    EXPECT_EQ(PaletteAlphas(Image), AlphasWith({{5, 0}, {7, 3}, {9, 33}, {200, 201}}, 255));

    // Starts with a text the field never holds, so the empty string found later must have been
    // read from the dialog.
    QString Field = "not read";
    const bool Again = Run(Base("wall"), Image, [&](QWidget*) {
        Field = Form->edtAlphaFile->Text();
        ClickBox(Form->cbLow);
        Click(Form->btnCOnvert);
    });
    EXPECT_EQ(Field, "");
    EXPECT_TRUE(Again);
    // The format follows the alpha field and not the palette: the entries still carry the applied
    // alphas, but with the field empty the code stays tfP.
    EXPECT_EQ(Image.TexFormat, tfP);
}
