// The single conversions of the file on display, through the real window: the list item clicked, the
// button pressed, the save dialog, the question and the conversion dialog answered as a user would.
#include "MainWindowDriver.h"
#include "Memory.h"
#include "MyTex.h"

#include <QStringList>

using namespace testsupport;

namespace {

// Converts one previewed picture at a time, TEX to TGA or TGA to TEX, and compares the written
// file with the expected bytes. A test writes a generated fixture into the test folder, lists the
// folder and clicks the item, so the convert button works on the image the main window holds. The
// answers are queued in a TModalScript before the button is pressed, because the windows open and
// close inside that click. Afterwards the script tells which windows appeared, while the folder
// and the window's current image show what the conversion left behind.
const QString PaletteAlphaText =
    "TGA doesn't support indexed color with alpha channel. Image can be wrriten as two TGA files in color-mapped "
    "(palette) mode or as one TGA file in 32 bit RGBA mode.\r\nDo you want to save in RGBA mode?";

class SingleConversion : public TMainWindowTest {
protected:
    // Puts a TEX fixture in the folder and previews it.
    void PreviewTex(const std::string& Name, uint16_t Width, uint16_t Height, uint16_t Format, int Maps = 3) {
        // The fixture has three maps unless a test asks otherwise, so a conversion that wrote more
        // than the displayed map would not match the expected bytes.
        Write(Name, MakeTex(Width, Height, Format, 3, 0x1A, 0x1F, Maps));
        // The file has to exist before the folder is shown, and the folder has to be shown before
        // the item can be clicked by name.
        ShowFolder();
        ClickItem(Name);
        ASSERT_TRUE(Main->btnConvertToTga->isEnabled()) << "the preview did not take " << Name;
    }
    void PreviewTga(const std::string& Name, TTgaSource Source, uint16_t Width, uint16_t Height) {
        Write(Name, MakeTgaFixture(Source, Width, Height));
        ShowFolder();
        ClickItem(Name);
        // A TGA preview is recognised by the other button: PreviewTex waits for the conversion to
        // TGA, this one for the conversion to TEX.
        ASSERT_TRUE(Main->btnConvertToTex->isEnabled()) << "the preview did not take " << Name;
    }
};

// Runs for the formats that convert without a question; tfPA is absent because it adds a second
// window and has its own tests below.
class SingleTexToTrueColor : public SingleConversion, public ::testing::WithParamInterface<uint16_t> {};

TEST_P(SingleTexToTrueColor, AsksNothingAndLeavesThePreviewAlone) {
    const uint16_t Format = GetParam();
    PreviewTex("pic.tex", 7, 5, Format);
    const TPreviewState Before = PreviewOf(Main);
    // Held by value, so it still describes the image as it was before the conversion when it is
    // compared at the end.
    const SCommonFormat ImageBefore = Main->CurrentImage();

    TFileDialogSeen Seen;
    TModalScript Script;
    // An empty name accepts the one the dialog proposes, here pic.tga; std::nullopt, used further
    // down, cancels instead.
    Script.Then(AnswerFileDialog(QString(), &Seen));
    Click(Main->btnConvertToTga);

    // One window seen and no step left over together mean that the save dialog appeared and
    // nothing followed it.
    EXPECT_EQ(Script.Seen().size(), 1u) << "only the save dialog opens: " << Script.Texts().join(" / ").toStdString();
    EXPECT_EQ(Script.StepsLeft(), 0u);
    EXPECT_EQ(Seen.Directory, QString::fromStdString(Dir.Path()));
    EXPECT_EQ(Seen.ProposedName, "pic.tga");
    EXPECT_TRUE(Seen.NameFilters.join(";").contains("*.tga")) << Seen.NameFilters.join(";").toStdString();
    // The 1 is the number of the map on display. The test that moves to the second map passes 2 in
    // the same place.
    EXPECT_TRUE(HoldsBytes(Path("pic.tga"), ExpectedTgaOfTex(7, 5, Format, 1, TTgaKind::TrueColor)));
    // Comparing the whole folder also catches a stray companion file, which a check of pic.tga
    // alone would miss.
    EXPECT_EQ(Dir.Entries(), (std::vector<std::string>{"pic.tex", "pic.tga"}));

    EXPECT_TRUE(SameImage(Main->CurrentImage(), ImageBefore));
    EXPECT_TRUE(PreviewOf(Main) == Before);
}

// The suffix is built from the format's number because googletest accepts only letters, digits and
// underscores in test names.
INSTANTIATE_TEST_SUITE_P(Formats, SingleTexToTrueColor, ::testing::Values(tfP, tfRGB, tfRGBA),
                         [](const auto& Info) { return "Format" + std::to_string(Info.param); });

// Answer is a function that makes the step, so the step is built inside the running test and not
// when the parameters are registered.
struct TAlphaAnswer {
    const char* Name;
    std::function<TModalScript::TStep()> Answer;
    bool Split; // two colour-mapped files rather than one 32-bit file
};
// Gives failure messages a readable case name; without it googletest would fall back to printing
// the bytes of the struct.
inline void PrintTo(const TAlphaAnswer& C, std::ostream* Out) {
    *Out << C.Name;
}

class SinglePaletteAlpha : public SingleConversion, public ::testing::WithParamInterface<TAlphaAnswer> {};

TEST_P(SinglePaletteAlpha, TheAnswerChoosesTheFiles) {
    PreviewTex("pa.tex", 9, 6, tfPA);
    const SCommonFormat ImageBefore = Main->CurrentImage();

    TModalScript Script;
    // The steps follow the order of the windows: the file name is chosen first, then the question
    // about the alpha channel comes up.
    Script.Then(AnswerFileDialog(QString())).Then(GetParam().Answer());
    Click(Main->btnConvertToTga);

    ASSERT_EQ(Script.Seen().size(), 2u);
    // Index 0 is the save dialog, so the size check above must stop the test before index 1 is
    // read.
    const TModalSeen& Question = Script.Seen()[1];
    EXPECT_EQ(Question.Text, PaletteAlphaText);
    EXPECT_EQ(Question.Title, "Confirm");
    // The ampersands belong to the captions, and Press is given the same full text, as in "&Yes".
    EXPECT_EQ(Question.Buttons, (QStringList{"&Yes", "&No"}));
    // No gives two files, the colours in pa.tga and the alpha in pa_alpha.tga; otherwise there is
    // one 32-bit file and no companion may exist.
    if (GetParam().Split) {
        EXPECT_TRUE(HoldsBytes(Path("pa.tga"), ExpectedTgaOfTex(9, 6, tfPA, 1, TTgaKind::ColorMapped)));
        EXPECT_TRUE(HoldsBytes(Path("pa_alpha.tga"), ExpectedTgaOfTex(9, 6, tfPA, 1, TTgaKind::Companion)));
    } else {
        EXPECT_TRUE(HoldsBytes(Path("pa.tga"), ExpectedTgaOfTex(9, 6, tfPA, 1, TTgaKind::TrueColor)));
        EXPECT_FALSE(FileThere(Path("pa_alpha.tga")));
    }
    EXPECT_TRUE(SameImage(Main->CurrentImage(), ImageBefore));
}

// Closing the box counts as Yes: Split is false for both, so a dismissed question still writes the
// RGBA file.
INSTANTIATE_TEST_SUITE_P(Answers, SinglePaletteAlpha,
                         ::testing::Values(TAlphaAnswer{"Yes", [] { return Press("&Yes"); }, false},
                                           TAlphaAnswer{"No", [] { return Press("&No"); }, true},
                                           TAlphaAnswer{"BoxClosed", [] { return CloseBox(); }, false}),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// Guards against the first conversion altering the image in memory: if Yes turned it into true
// colour, the second press would neither ask again nor find a palette to write.
TEST_F(SingleConversion, TheSamePreviewAnsweredYesThenNoWritesWhatAFirstNoWould) {
    PreviewTex("pa.tex", 8, 8, tfPA);

    {
        // The inner block ends this script before the second one is created, so each click is
        // answered by its own script.
        TModalScript First;
        First.Then(AnswerFileDialog(QPath("first.tga"))).Then(Press("&Yes"));
        Click(Main->btnConvertToTga);
        ASSERT_EQ(First.Seen().size(), 2u);
        EXPECT_TRUE(HoldsBytes(Path("first.tga"), ExpectedTgaOfTex(8, 8, tfPA, 1, TTgaKind::TrueColor)));
    }

    TModalScript Second;
    Second.Then(AnswerFileDialog(QPath("second.tga"))).Then(Press("&No"));
    Click(Main->btnConvertToTga);
    ASSERT_EQ(Second.Seen().size(), 2u) << "the question is asked again";
    EXPECT_EQ(Second.Seen()[1].Text, PaletteAlphaText);
    EXPECT_TRUE(HoldsBytes(Path("second.tga"), ExpectedTgaOfTex(8, 8, tfPA, 1, TTgaKind::ColorMapped)));
    EXPECT_TRUE(HoldsBytes(Path("second_alpha.tga"), ExpectedTgaOfTex(8, 8, tfPA, 1, TTgaKind::Companion)));
    EXPECT_TRUE(Main->CurrentImage().IsPalette);
    EXPECT_TRUE(Main->CurrentImage().HasAlpha);
}

TEST_F(SingleConversion, AnExistingCompanionIsReplacedWithoutAQuestionOfItsOwn) {
    PreviewTex("pa.tex", 8, 4, tfPA);
    // At 5000 bytes the old file is far longer than a colour-mapped 8 by 4 picture, so writing
    // over it without shortening it would leave a tail of 0xEE.
    WriteFile(Path("pa_alpha.tga"), TBytes(5000, 0xEE));

    TModalScript Script;
    Script.Then(AnswerFileDialog(QString())).Then(Press("&No"));
    Click(Main->btnConvertToTga);

    // Two windows are the save dialog and the alpha question; a third would be a prompt about
    // overwriting the companion.
    EXPECT_EQ(Script.Seen().size(), 2u) << Script.Texts().join(" / ").toStdString();
    EXPECT_TRUE(HoldsBytes(Path("pa_alpha.tga"), ExpectedTgaOfTex(8, 4, tfPA, 1, TTgaKind::Companion)));
}

TEST_F(SingleConversion, TheMapOnDisplayIsTheOneWritten) {
    PreviewTex("rgba.tex", 9, 7, tfRGBA, 3);
    // One step up moves from map 1 to map 2. Each side is halved and rounded down, so 9 x 7
    // becomes the 4 x 3 checked below.
    QTest::keyClick(Main->seNumber, Qt::Key_Up);
    ASSERT_EQ(Main->seNumber->Value(), 2);
    ASSERT_EQ(Main->lblDimension->Caption(), "4 x 3");

    TModalScript Script;
    Script.Then(AnswerFileDialog(QString()));
    Click(Main->btnConvertToTga);

    EXPECT_TRUE(HoldsBytes(Path("rgba.tga"), ExpectedTgaOfTex(9, 7, tfRGBA, 2, TTgaKind::TrueColor)));
}

TEST_F(SingleConversion, CancellingTheSaveDialogWritesNothing) {
    // A tfPA picture is used because it would normally raise the question, which makes its absence
    // after the cancel meaningful.
    PreviewTex("pa.tex", 4, 4, tfPA);
    TModalScript Script;
    Script.Then(AnswerFileDialog(std::nullopt));
    Click(Main->btnConvertToTga);

    EXPECT_EQ(Script.Seen().size(), 1u) << "no question after a cancel";
    EXPECT_EQ(Dir.Entries(), (std::vector<std::string>{"pa.tex"}));
}

// The chosen name loses its last four characters only when they are an extension; a name without one
// keeps all of it (a deliberate mend: cutting blindly would eat into the name or climb out of a folder).
struct TChosenName {
    // Chosen is what is typed in the save dialog; Output and Companion are the two names that must
    // result, relative to the test folder.
    const char* Chosen;
    const char* Output;
    const char* Companion;
};
inline void PrintTo(const TChosenName& C, std::ostream* Out) {
    *Out << '"' << C.Chosen << '"';
}

class SingleChosenName : public SingleConversion, public ::testing::WithParamInterface<TChosenName> {};

TEST_P(SingleChosenName, GivesTheOutputNames) {
    // The folder has a dot in its name on purpose. The last four characters of "sub.d/x" are
    // ".d/x", so looking only for a dot in that place would cut the path to "sub" and write
    // outside the folder.
    std::filesystem::create_directory(Path("sub.d"));
    PreviewTex("pa.tex", 4, 2, tfPA, 1);

    TModalScript Script;
    // Answering No produces both files, so one run checks the main name and the companion name
    // derived from it.
    Script.Then(AnswerFileDialog(QPath(GetParam().Chosen))).Then(Press("&No"));
    Click(Main->btnConvertToTga);

    EXPECT_TRUE(HoldsBytes(Path(GetParam().Output), ExpectedTgaOfTex(4, 2, tfPA, 1, TTgaKind::ColorMapped)));
    EXPECT_TRUE(HoldsBytes(Path(GetParam().Companion), ExpectedTgaOfTex(4, 2, tfPA, 1, TTgaKind::Companion)));
}

// "out" is shorter than four characters, "OUT.TGA" gets a lower-case extension, "pic.xyz" loses a
// foreign one, and "a.b.tga" loses only its last part.
INSTANTIATE_TEST_SUITE_P(Names, SingleChosenName,
                         ::testing::Values(TChosenName{"out", "out.tga", "out_alpha.tga"},
                                           TChosenName{"OUT.TGA", "OUT.tga", "OUT_alpha.tga"},
                                           TChosenName{"pic.xyz", "pic.tga", "pic_alpha.tga"},
                                           TChosenName{"a.b.tga", "a.b.tga", "a.b_alpha.tga"},
                                           TChosenName{"sub.d/x", "sub.d/x.tga", "sub.d/x_alpha.tga"}),
                         [](const auto& Info) { return "Case" + std::to_string(Info.index); });

TEST_F(SingleConversion, ACompanionWithoutMemoryIsLeftOutAndTheMainFileStillWritten) {
    PreviewTex("pa.tex", 40, 40, tfPA, 1);
    // The destructor puts the limit back to 0 however the test ends, so the small limit cannot
    // reach later tests. The preview is made earlier because it needs image memory itself.
    struct TRestoreLimit {
        ~TRestoreLimit() { platform::SetImageMemoryLimitForTesting(0); }
    } Restore;
    // Room for a palette, not for 1600 indices.
    platform::SetImageMemoryLimitForTesting(1500);

    TModalScript Script;
    Script.Then(AnswerFileDialog(QString())).Then(Press("&No"));
    Click(Main->btnConvertToTga);

    // The companion is dropped silently: no window beyond the save dialog and the question may
    // appear.
    EXPECT_EQ(Script.Unexpected(), 0) << Script.Texts().join(" / ").toStdString();
    EXPECT_FALSE(FileThere(Path("pa_alpha.tga")));
    EXPECT_TRUE(HoldsBytes(Path("pa.tga"), ExpectedTgaOfTex(40, 40, tfPA, 1, TTgaKind::ColorMapped)));
}

struct TTgaCase {
    const char* Name;
    TTgaSource Source;
    // One number can serve both purposes for the values used here: 1 gives one map, 2 gives two,
    // and 1 and 2 checked together give 3 and three maps.
    int Flags; // the level-of-detail boxes checked, by value; also the number of maps written
};
inline void PrintTo(const TTgaCase& C, std::ostream* Out) {
    *Out << C.Name;
}

class SingleTgaToTex : public SingleConversion, public ::testing::WithParamInterface<TTgaCase> {};

TEST_P(SingleTgaToTex, WritesTheDialogsChoiceToTheProposedDestination) {
    const TTgaCase& Case = GetParam();
    PreviewTga("pic.tga", Case.Source, 9, 8);
    const TPreviewState Before = PreviewOf(Main);

    QString Proposed;
    TModalScript Script;
    // Here std::nullopt keeps the destination the dialog proposes, unlike in AnswerFileDialog,
    // where it cancels. The proposal is stored in Proposed.
    Script.Then(ConfirmConvertDialog(std::nullopt, &Proposed, Case.Flags));
    Click(Main->btnConvertToTex);

    EXPECT_EQ(Script.Unexpected(), 0) << Script.Texts().join(" / ").toStdString();
    EXPECT_EQ(Proposed, QPath("pic.tex"));
    EXPECT_TRUE(
        HoldsBytes(Path("pic.tex"), ExpectedTexOfTga(Case.Source, 9, 8, uint16_t(Case.Flags), 0, 0, Case.Flags)));
    // The dialog's choice is written into the window's current image, while the preview the user
    // sees stays as it was.
    EXPECT_EQ(Main->CurrentImage().MipmapFlags, Case.Flags);
    EXPECT_EQ(Main->CurrentImage().MapsCount, Case.Flags);
    EXPECT_TRUE(PreviewOf(Main) == Before);
}

INSTANTIATE_TEST_SUITE_P(Sources, SingleTgaToTex,
                         ::testing::Values(TTgaCase{"RGB", TTgaSource::RGB, 1}, TTgaCase{"RGBA", TTgaSource::RGBA, 3},
                                           TTgaCase{"Palette", TTgaSource::Palette, 2}),
                         [](const auto& Info) { return std::string(Info.param.Name); });

TEST_F(SingleConversion, ADestinationTypedInTheDialogIsTheOneWritten) {
    PreviewTga("pic.tga", TTgaSource::RGB, 5, 3);
    TModalScript Script;
    Script.Then(ConfirmConvertDialog(QPath("elsewhere.tex")));
    Click(Main->btnConvertToTex);

    // With no flags passed, the expected file has flag value 1 and a single map.
    EXPECT_TRUE(HoldsBytes(Path("elsewhere.tex"), ExpectedTexOfTga(TTgaSource::RGB, 5, 3, 1, 0, 0, 1)));
    EXPECT_FALSE(FileThere(Path("pic.tex")));
}

TEST_F(SingleConversion, ADestinationThatCannotBeCreatedIsNamedInTheMessage) {
    PreviewTga("pic.tga", TTgaSource::RGBA, 4, 4);
    // The folder "missing" is never created, so opening the destination for writing fails after
    // the dialog has been confirmed.
    const QString Destination = QPath("missing/pic.tex");
    TModalScript Script;
    Script.Then(ConfirmConvertDialog(Destination)).Then(Press("OK"));
    Click(Main->btnConvertToTex);

    ASSERT_EQ(Script.Seen().size(), 2u) << Script.Texts().join(" / ").toStdString();
    EXPECT_EQ(Script.Seen()[1].Text, "File " + Destination + " cannot be created");
    EXPECT_EQ(Script.Unexpected(), 0);
    // The failure leaves no partial file and does not create the folder either.
    EXPECT_EQ(Dir.Entries(), (std::vector<std::string>{"pic.tga"}));
    EXPECT_EQ(Main->CurrentImage().MipmapFlags, 1) << "the image keeps the dialog's values";
}

TEST_F(SingleConversion, CancellingTheDialogWritesNeitherFileNorImage) {
    PreviewTga("pic.tga", TTgaSource::Palette, 6, 6);
    // The counterpart of the failed write above: there the confirmed values stay in the image,
    // here a cancelled dialog must leave the image untouched.
    const SCommonFormat ImageBefore = Main->CurrentImage();
    TModalScript Script;
    Script.Then(CancelConvertDialog());
    Click(Main->btnConvertToTex);

    EXPECT_EQ(Script.Seen().size(), 1u);
    EXPECT_EQ(Dir.Entries(), (std::vector<std::string>{"pic.tga"}));
    EXPECT_TRUE(SameImage(Main->CurrentImage(), ImageBefore));
}

} // namespace
