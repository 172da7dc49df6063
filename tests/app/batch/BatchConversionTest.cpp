// Batch conversion through the real window: items selected with clicks and Ctrl-clicks, the batch
// buttons pressed, the questions and the dialog answered from a timer, and the window watched at the only
// moments a batch lets messages through.
#include "FileStream.h"
#include "MainWindowDriver.h"
#include "MyTex.h"

#include <QTimer>
#include <sys/stat.h>
#include <unistd.h>

using namespace testsupport;

namespace {

// Compared whole with the text the box shows, line break included, so any change of wording in the
// program must be made here too.
const QString PaletteAlphaText =
    "TGA doesn't support indexed color with alpha channel. Image can be wrriten as two TGA files in color-mapped "
    "(palette) mode or as one TGA file in 32 bit RGBA mode.\r\nDo you want to save in RGBA mode?";
const QString ParametersText =
    "Parametrs for TEX file can be copied from destination file (if exists) or can be set in dialog window?.\r\n"
    "Do you want to use parametrs from destination file?";
// Compared in order and with the mnemonic marks. The tests also press buttons by these captions,
// so "&No" and "N&o to All" must stay distinct.
const QStringList FourButtons{"&Yes", "&No", "N&o to All", "Yes to &All"};

// One snapshot of the info panel's caption and the bar. The defaulted comparison lets a single
// EXPECT_EQ check all three values together.
struct TProgressSeen {
    QString Caption;
    int Position = 0;
    int Maximum = 0;
    bool operator==(const TProgressSeen&) const = default;
};

// Runs whenever the batch lets messages through with no modal box open, which in a batch that asks
// nothing is only its own message processing; records the progress shown and may act, as a user would.
class TProgressWatch {
public:
    explicit TProgressWatch(TfrmMain* Main, std::function<void(const TProgressSeen&)> Act = {})
        : FMain(Main), FAct(std::move(Act)) {
        // An interval of zero makes the timer fire whenever events are processed, so no moment at
        // which the batch does so is missed. The timer is a member, so polling ends with the
        // watch.
        FTimer.setInterval(0);
        QObject::connect(&FTimer, &QTimer::timeout, [this] { Poll(); });
        FTimer.start();
    }
    const std::vector<TProgressSeen>& Seen() const { return FSeen; }
    // One pass of messages may poll more than once, so runs of the same caption are folded into
    // one: "2 of 5", "2 of 5", "4 of 5" gives two entries.
    QStringList Captions() const {
        QStringList Captions;
        for (const auto& S : FSeen)
            if (Captions.isEmpty() || Captions.back() != S.Caption)
                Captions << S.Caption;
        return Captions;
    }

private:
    void Poll() {
        // A hidden info panel means no batch is showing its progress, so what is seen before and
        // after a run is not recorded.
        if (QApplication::activeModalWidget() || FMain->plnInfo->isHidden())
            return;
        const TProgressSeen Now{FMain->plnInfo->Caption(), FMain->pbProgress->Position(), FMain->pbProgress->Max()};
        FSeen.push_back(Now);
        if (FAct)
            FAct(Now);
    }

    TfrmMain* FMain;
    std::function<void(const TProgressSeen&)> FAct;
    QTimer FTimer;
    std::vector<TProgressSeen> FSeen;
};

class BatchConversion : public TMainWindowTest {
protected:
    void Tex(const std::string& Name, uint16_t Width, uint16_t Height, uint16_t Format, int Maps = 1) {
        Write(Name, MakeTex(Width, Height, Format, 0, 0, 0, Maps));
    }
    void Tga(const std::string& Name, TTgaSource Source, uint16_t Width, uint16_t Height) {
        Write(Name, MakeTgaFixture(Source, Width, Height));
    }
    // Builds the bytes expected from a texture that Tex() wrote with the same size and format. Map
    // counts from 1.
    TBytes TgaOf(uint16_t Width, uint16_t Height, uint16_t Format, TTgaKind Kind, int Map = 1) {
        return ExpectedTgaOfTex(Width, Height, Format, Map, Kind);
    }
};

// The progress display moves at every second item only. With three items it changes once, to 2 of
// 3, and the odd last item leaves it there even after the batch has ended.
TEST_F(BatchConversion, ProgressMovesOnlyAtTheSecondOfThreeItems) {
    Tex("a.tex", 3, 5, tfRGB);
    Tex("b.tex", 2, 2, tfP);
    // Of the formats used here only tfPA asks a question. Being last in the list's name order,
    // this file holds the batch open at its third item.
    Tex("c.tex", 4, 4, tfPA);
    ShowFolder();
    SelectItems({"a.tex", "b.tex", "c.tex"});

    // The third item's question shows the window as the run holds it.
    TProgressSeen AtThird;
    bool TreeOff = false, ListOff = false, ButtonsOff = false, PanelsHidden = false, InfoShown = false,
         FilterOn = false;
    TModalScript Script;
    // The answer runs while the box is open, inside the Click() below, and fills the locals by
    // reference. They are declared before Script for that reason, and are checked only once
    // Click() has returned.
    Script.Then([&](QWidget* Modal) {
        AtThird = {Main->plnInfo->Caption(), Main->pbProgress->Position(), Main->pbProgress->Max()};
        TreeOff = !Main->stvFolders->isEnabled();
        ListOff = !Main->slvList->isEnabled();
        ButtonsOff = !Main->plnButtons->isEnabled();
        // isHidden() tells a widget's own state, not that of its parents, so each panel has to be
        // hidden in its own right.
        PanelsHidden = Main->plnButtons->isHidden() && Main->Panel1->isHidden() && Main->Panel2->isHidden();
        InfoShown = !Main->plnInfo->isHidden();
        // The filter edit is the one control expected to stay enabled here; BatchFilterChange
        // below relies on it.
        FilterOn = Main->edtFilter->isEnabled();
        ClickCaption(Modal, "&Yes");
    });
    TProgressWatch Watch(Main);
    Click(Main->btnConvertSelectedToTGA);

    // Before the question, messages went through only once, at the second item.
    ASSERT_FALSE(Watch.Seen().empty()) << "the batch never let messages through";
    for (const auto& Seen : Watch.Seen())
        EXPECT_EQ(Seen, (TProgressSeen{"Files converted: 2 of 3", 2, 3}));
    EXPECT_EQ(AtThird, (TProgressSeen{"Files converted: 2 of 3", 2, 3})) << "the third item changes nothing";
    EXPECT_TRUE(TreeOff && ListOff && ButtonsOff && PanelsHidden && InfoShown && FilterOn);
    EXPECT_EQ(Main->plnInfo->Caption(), "Files converted: 2 of 3");
    EXPECT_EQ(Main->pbProgress->Position(), 2);
    EXPECT_TRUE(WindowRestored());

    EXPECT_TRUE(HoldsBytes(Path("a.tga"), TgaOf(3, 5, tfRGB, TTgaKind::TrueColor)));
    EXPECT_TRUE(HoldsBytes(Path("b.tga"), TgaOf(2, 2, tfP, TTgaKind::TrueColor)));
    EXPECT_TRUE(HoldsBytes(Path("c.tga"), TgaOf(4, 4, tfPA, TTgaKind::TrueColor)));
    EXPECT_EQ(Main->CurrentImage().Width, 0) << "the batch empties the current image at its end";
    EXPECT_EQ(Main->CurrentFile(), Path("c.tex"));
    EXPECT_TRUE(Main->btnConvertSelectedToTGA->isEnabled());
    EXPECT_FALSE(Main->btnConvertToTga->isEnabled());
}

TEST_F(BatchConversion, FoldersAndOtherFilesCountButAreNotConverted) {
    std::filesystem::create_directory(Path("dir.tex"));
    Write("note.png", TBytes(40, 7));
    Tga("pic.tga", TTgaSource::RGB, 2, 2);
    Tex("a.tex", 3, 3, tfRGBA);
    Tex("b.tex", 2, 3, tfRGB);
    Tex("c.tex", 2, 2, tfRGB); // not selected
    ShowFolder();
    SelectItems({"dir.tex", "a.tex", "b.tex", "note.png", "pic.tga"});

    TModalScript Script;
    TProgressWatch Watch(Main);
    Click(Main->btnConvertSelectedToTGA);

    EXPECT_EQ(Script.Seen().size(), 0u);
    // The list puts the folder first, so the order is dir.tex, a.tex, b.tex, note.png, pic.tga.
    // The display moves at a.tex and at note.png, which shows that entries passed over are counted
    // like converted ones.
    EXPECT_EQ(Watch.Captions(), (QStringList{"Files converted: 2 of 5", "Files converted: 4 of 5"}));
    EXPECT_TRUE(HoldsBytes(Path("a.tga"), TgaOf(3, 3, tfRGBA, TTgaKind::TrueColor)));
    EXPECT_TRUE(HoldsBytes(Path("b.tga"), TgaOf(2, 3, tfRGB, TTgaKind::TrueColor)));
    EXPECT_FALSE(FileThere(Path("c.tga")));
    EXPECT_FALSE(std::filesystem::exists(Path("dir.tga")));
    // Six entries made above plus a.tga and b.tga; any stray output would make it more.
    EXPECT_EQ(Dir.Entries().size(), 8u);
    EXPECT_TRUE(WindowRestored());
}

// Name goes into the test's name, Answer is the caption of the button pressed, and Split tells
// whether that answer gives a colour-mapped file with a companion instead of one true-colour file.
struct TToAllCase {
    const char* Name;
    const char* Answer;
    bool Split;
};
// GoogleTest finds this by argument lookup and prints the case by its name instead of as raw
// bytes.
inline void PrintTo(const TToAllCase& C, std::ostream* Out) {
    *Out << C.Name;
}

class BatchToAll : public BatchConversion, public ::testing::WithParamInterface<TToAllCase> {};

// The palette-alpha textures stand first, third and sixth, with other formats between them, so the
// answer must survive files that need none. Only one answer is scripted, and the count of boxes
// shows that no second question came.
TEST_P(BatchToAll, OneAnswerDecidesForEveryLaterPaletteAlphaTexture) {
    Tex("1pa.tex", 4, 3, tfPA);
    Tex("2p.tex", 3, 3, tfP);
    Tex("3pa.tex", 5, 2, tfPA);
    Tex("4rgb.tex", 2, 2, tfRGB);
    Tex("5rgba.tex", 3, 1, tfRGBA);
    Tex("6pa.tex", 1, 4, tfPA);
    ShowFolder();
    SelectItems({"1pa.tex", "2p.tex", "3pa.tex", "4rgb.tex", "5rgba.tex", "6pa.tex"});

    TModalScript Script;
    Script.Then(Press(GetParam().Answer));
    Click(Main->btnConvertSelectedToTGA);

    // An ASSERT, because the lines below index the first box seen.
    ASSERT_EQ(Script.Seen().size(), 1u) << Script.Texts().join(" / ").toStdString();
    EXPECT_EQ(Script.Seen()[0].Text, PaletteAlphaText);
    EXPECT_EQ(Script.Seen()[0].Buttons, FourButtons);
    const struct {
        const char* Base;
        uint16_t W, H;
    } PaletteAlpha[] = {{"1pa", 4, 3}, {"3pa", 5, 2}, {"6pa", 1, 4}};
    for (const auto& T : PaletteAlpha) {
        const std::string Base = T.Base;
        if (GetParam().Split) {
            EXPECT_TRUE(HoldsBytes(Path(Base + ".tga"), TgaOf(T.W, T.H, tfPA, TTgaKind::ColorMapped)));
            EXPECT_TRUE(HoldsBytes(Path(Base + "_alpha.tga"), TgaOf(T.W, T.H, tfPA, TTgaKind::Companion)));
        } else {
            EXPECT_TRUE(HoldsBytes(Path(Base + ".tga"), TgaOf(T.W, T.H, tfPA, TTgaKind::TrueColor)));
            EXPECT_FALSE(FileThere(Path(Base + "_alpha.tga")));
        }
    }
    // A palette without alpha is written in true colour whichever answer was given, and so never
    // gets a companion.
    EXPECT_TRUE(HoldsBytes(Path("2p.tga"), TgaOf(3, 3, tfP, TTgaKind::TrueColor)));
    EXPECT_TRUE(HoldsBytes(Path("4rgb.tga"), TgaOf(2, 2, tfRGB, TTgaKind::TrueColor)));
    EXPECT_TRUE(HoldsBytes(Path("5rgba.tga"), TgaOf(3, 1, tfRGBA, TTgaKind::TrueColor)));
    EXPECT_FALSE(FileThere(Path("2p_alpha.tga")));
    EXPECT_TRUE(WindowRestored());
}

INSTANTIATE_TEST_SUITE_P(Answers, BatchToAll,
                         ::testing::Values(TToAllCase{"YesToAll", "Yes to &All", false},
                                           TToAllCase{"NoToAll", "N&o to All", true}),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// Closing the box is an outcome of its own: colour-mapped like "&No", but without the alpha file.
// It holds for one texture only, so the second one asks again and its "&No" writes both files.
TEST_F(BatchConversion, AClosedQuestionWritesThatTextureColourMappedWithoutCompanion) {
    Tex("1pa.tex", 4, 2, tfPA);
    Tex("2pa.tex", 2, 4, tfPA);
    ShowFolder();
    SelectItems({"1pa.tex", "2pa.tex"});

    TModalScript Script;
    Script.Then(CloseBox()).Then(Press("&No"));
    Click(Main->btnConvertSelectedToTGA);

    EXPECT_EQ(Script.Seen().size(), 2u) << "a closed box sets no to-All flag";
    EXPECT_TRUE(HoldsBytes(Path("1pa.tga"), TgaOf(4, 2, tfPA, TTgaKind::ColorMapped)));
    EXPECT_FALSE(FileThere(Path("1pa_alpha.tga")));
    EXPECT_TRUE(HoldsBytes(Path("2pa.tga"), TgaOf(2, 4, tfPA, TTgaKind::ColorMapped)));
    EXPECT_TRUE(HoldsBytes(Path("2pa_alpha.tga"), TgaOf(2, 4, tfPA, TTgaKind::Companion)));
}

// Each TGA brings two boxes, the parameters question and, after "&No", the dialog. Three files
// make the six boxes counted below, so a question for t4.tga would be the seventh.
TEST_F(BatchConversion, CancellingTheDialogAtTheThirdTgaEndsTheBatch) {
    for (const char* Name : {"t1.tga", "t2.tga", "t3.tga", "t4.tga"})
        Tga(Name, TTgaSource::RGB, 4, 3);
    ShowFolder();
    SelectItems({"t1.tga", "t2.tga", "t3.tga", "t4.tga"});

    QString Proposed1, Proposed2;
    TModalScript Script;
    // With std::nullopt the proposed destination is left as it stands and is handed back for the
    // checks below.
    Script.Then(Press("&No")).Then(ConfirmConvertDialog(std::nullopt, &Proposed1));
    Script.Then(Press("&No")).Then(ConfirmConvertDialog(std::nullopt, &Proposed2));
    Script.Then(Press("&No")).Then(CancelConvertDialog());
    Click(Main->btnConvertSelectedToTEX);

    ASSERT_EQ(Script.Seen().size(), 6u) << "no question after the cancel: " << Script.Texts().join(" / ").toStdString();
    EXPECT_EQ(Script.Seen()[0].Text, ParametersText);
    EXPECT_EQ(Script.Seen()[0].Buttons, FourButtons);
    EXPECT_EQ(Proposed1, QPath("t1.tex"));
    EXPECT_EQ(Proposed2, QPath("t2.tex"));
    // The first of the four closing values is 1 when the parameters come from the dialog as
    // proposed. In the tests that answer yes with no usable destination it is 0.
    EXPECT_TRUE(HoldsBytes(Path("t1.tex"), ExpectedTexOfTga(TTgaSource::RGB, 4, 3, 1, 0, 0, 1)));
    EXPECT_TRUE(HoldsBytes(Path("t2.tex"), ExpectedTexOfTga(TTgaSource::RGB, 4, 3, 1, 0, 0, 1)));
    EXPECT_FALSE(FileThere(Path("t3.tex")));
    EXPECT_FALSE(FileThere(Path("t4.tex")));
    EXPECT_TRUE(WindowRestored());
}

// "N&o to All" settles the question for both files but not the dialog, which still opens for each:
// hence one press and two confirmations. Each file is written beside its source under its own
// name, whatever the first dialog was given.
TEST_F(BatchConversion, ADestinationTypedInTheDialogIsNotUsed) {
    Tga("t1.tga", TTgaSource::RGBA, 2, 2);
    Tga("t2.tga", TTgaSource::RGBA, 2, 2);
    ShowFolder();
    SelectItems({"t1.tga", "t2.tga"});

    TModalScript Script;
    Script.Then(Press("N&o to All")).Then(ConfirmConvertDialog(QPath("other.tex")));
    Script.Then(ConfirmConvertDialog());
    Click(Main->btnConvertSelectedToTEX);

    EXPECT_EQ(Script.Unexpected(), 0) << Script.Texts().join(" / ").toStdString();
    EXPECT_FALSE(FileThere(Path("other.tex")));
    EXPECT_TRUE(HoldsBytes(Path("t1.tex"), ExpectedTexOfTga(TTgaSource::RGBA, 2, 2, 1, 0, 0, 1)));
    EXPECT_TRUE(HoldsBytes(Path("t2.tex"), ExpectedTexOfTga(TTgaSource::RGBA, 2, 2, 1, 0, 0, 1)));
}

TEST_F(BatchConversion, UnsupportedAndUnreadableTexFilesArePassedOver) {
    // The first selected item is the one previewed, so it is a good one.
    Tex("a_pa.tex", 2, 2, tfPA);
    Write("b_bad.tex", MakeTex(2, 2, 5, 0, 0, 0, 1));
    Write("c_short.tex", TBytes{4, 0}); // a header cut short: the format code reads 0
    Tex("d_rgb.tex", 3, 2, tfRGB);
    // File modes do not stop root from reading, so the locked file is made and selected only for
    // other users.
    const bool CanLock = geteuid() != 0;
    if (CanLock) {
        Tex("e_locked.tex", 2, 2, tfRGB);
        // The mode is taken away after writing, as Tex() has to create the file first.
        chmod(Path("e_locked.tex").c_str(), 0);
    }
    ShowFolder();
    SelectItems({"a_pa.tex", "b_bad.tex", "c_short.tex", "d_rgb.tex"});
    // Ctrl adds this item to the four already selected; a plain click would replace them.
    if (CanLock)
        ClickItem("e_locked.tex", Qt::ControlModifier);

    TModalScript Script;
    Script.Then(Press("&Yes"));
    Click(Main->btnConvertSelectedToTGA);

    EXPECT_EQ(Script.Seen().size(), 1u) << "only the palette-alpha texture asks";
    EXPECT_TRUE(HoldsBytes(Path("a_pa.tga"), TgaOf(2, 2, tfPA, TTgaKind::TrueColor)));
    EXPECT_FALSE(FileThere(Path("b_bad.tga")));
    EXPECT_FALSE(FileThere(Path("c_short.tga")));
    EXPECT_TRUE(HoldsBytes(Path("d_rgb.tga"), TgaOf(3, 2, tfRGB, TTgaKind::TrueColor)));
    EXPECT_FALSE(FileThere(Path("e_locked.tga")));
    EXPECT_TRUE(WindowRestored());
}

// The two files take the two branches of a yes. new.tga has no destination to copy from and gets
// zeros and a single map, while old.tga takes over the values found in old.tex.
TEST_F(BatchConversion, YesCopiesTheDestinationsParametersOrKeepsOneMap) {
    Tga("new.tga", TTgaSource::Palette, 5, 4);
    Tga("old.tga", TTgaSource::RGB, 8, 8);
    // An existing destination of another size and format: its flags, word, bits and counted maps are taken.
    Write("old.tex", MakeTex(16, 16, tfRGBA, 3, 0xAB, 0x1234, 2));
    ShowFolder();
    SelectItems({"new.tga", "old.tga"});

    TModalScript Script;
    Script.Then(Press("Yes to &All"));
    Click(Main->btnConvertSelectedToTEX);

    EXPECT_EQ(Script.Seen().size(), 1u) << Script.Texts().join(" / ").toStdString();
    EXPECT_TRUE(HoldsBytes(Path("new.tex"), ExpectedTexOfTga(TTgaSource::Palette, 5, 4, 0, 0, 0, 1)));
    // Only the parameters are copied: the result is built from the 8 by 8 RGB source, not with the
    // 16 by 16 size or the tfRGBA format of the old file.
    EXPECT_TRUE(HoldsBytes(Path("old.tex"), ExpectedTexOfTga(TTgaSource::RGB, 8, 8, 3, 0xAB, 0x1234, 2)));
}

// Answering yes makes the batch read a.tex for its parameters, which fails. The single box counted
// is the question itself, and b.tex shows that the run went on past the failure.
TEST_F(BatchConversion, AnErrorInOneFileIsSwallowedAndTheNextFileConverted) {
    Tga("a.tga", TTgaSource::RGB, 2, 2);
    Tga("b.tga", TTgaSource::RGB, 3, 3);
    Write("a.tex", MakeTex(2, 2, tfRGB, 1, 0, 0, 1));
    chmod(Path("a.tex").c_str(), 0);
    platform::TFileStream::RefuseOpenForTesting(Path("a.tex")); // root reads it despite its mode
    ShowFolder();
    SelectItems({"a.tga", "b.tga"});

    TModalScript Script;
    Script.Then(Press("Yes to &All"));
    Click(Main->btnConvertSelectedToTEX);

    EXPECT_EQ(Script.Seen().size(), 1u) << "no error box: " << Script.Texts().join(" / ").toStdString();
    EXPECT_TRUE(HoldsBytes(Path("b.tex"), ExpectedTexOfTga(TTgaSource::RGB, 3, 3, 0, 0, 0, 1)));
    EXPECT_TRUE(WindowRestored());
    // The refusal is set through a static function and does not belong to the fixture, so it is
    // taken back here. The checks above are EXPECTs, which do not leave the test; a failing ASSERT
    // among them would skip this line.
    platform::TFileStream::RefuseOpenForTesting({});
}

// The base name keeps its letter case and only the ending is replaced: "UP.TEX" gives UP.tga and
// UP_alpha.tga. One answer is enough, as only that texture has palette and alpha.
TEST_F(BatchConversion, AnyLetterCaseOfTexQualifiesAndOutputsEndInLowerCase) {
    Tex("Mixed.Tex", 2, 2, tfRGB);
    Tex("UP.TEX", 3, 2, tfPA);
    ShowFolder();
    SelectItems({"Mixed.Tex", "UP.TEX"});

    TModalScript Script;
    Script.Then(Press("&No"));
    Click(Main->btnConvertSelectedToTGA);

    EXPECT_TRUE(HoldsBytes(Path("Mixed.tga"), TgaOf(2, 2, tfRGB, TTgaKind::TrueColor)));
    EXPECT_TRUE(HoldsBytes(Path("UP.tga"), TgaOf(3, 2, tfPA, TTgaKind::ColorMapped)));
    EXPECT_TRUE(HoldsBytes(Path("UP_alpha.tga"), TgaOf(3, 2, tfPA, TTgaKind::Companion)));
}

TEST_F(BatchConversion, TheMapChosenInShowMapNumberOrTheLastMapIsWritten) {
    Tex("a3.tex", 9, 6, tfRGB, 3);
    Tex("b1.tex", 5, 5, tfRGBA, 1);
    ShowFolder();
    ClickItem("a3.tex");
    QTest::keyClick(Main->seNumber, Qt::Key_Up);
    // The rest of the test means nothing unless map 2 is chosen, so it stops here otherwise.
    ASSERT_EQ(Main->seNumber->Value(), 2);
    ClickItem("b1.tex", Qt::ControlModifier);
    // Adding a texture with a single map to the selection must not pull the number back to 1.
    ASSERT_EQ(Main->seNumber->Value(), 2);

    TModalScript Script;
    Click(Main->btnConvertSelectedToTGA);

    EXPECT_TRUE(HoldsBytes(Path("a3.tga"), TgaOf(9, 6, tfRGB, TTgaKind::TrueColor, 2)));
    // b1.tex has one map, so the chosen number 2 falls back to its last, map 1.
    EXPECT_TRUE(HoldsBytes(Path("b1.tga"), TgaOf(5, 5, tfRGBA, TTgaKind::TrueColor, 1)));
}

TEST_F(BatchConversion, ASecondBatchStartsWithAnEmptyBar) {
    Tex("pa.tex", 2, 2, tfPA);
    for (const char* Name : {"x1.tex", "x2.tex", "x3.tex"})
        Tex(Name, 2, 2, tfRGB);
    ShowFolder();
    SelectItems({"x1.tex", "x2.tex", "x3.tex"});
    {
        TModalScript Script;
        Click(Main->btnConvertSelectedToTGA);
    }
    // The first batch leaves the bar at 2 of 3. Without that remainder the check for an empty bar
    // below would prove nothing.
    ASSERT_EQ(Main->pbProgress->Position(), 2);

    SelectItems({"pa.tex", "x1.tex"});
    TProgressSeen AtStart;
    TModalScript Script;
    // pa.tex comes first in the list, so its question opens before the second item moves the
    // display. What it sees is the state set at the start of the batch.
    Script.Then([&](QWidget* Modal) {
        AtStart = {Main->plnInfo->Caption(), Main->pbProgress->Position(), Main->pbProgress->Max()};
        ClickCaption(Modal, "&Yes");
    });
    Click(Main->btnConvertSelectedToTGA);

    EXPECT_EQ(AtStart, (TProgressSeen{"Files converted: 0 of 2", 0, 2}));
    EXPECT_TRUE(WindowRestored());
}

// A click on Stop can only be taken in when the batch processes messages, here at items 2, 4 and
// 6. Clicked at the fourth, it still lets s4.tex be converted and ends the run before s5.tex.
TEST_F(BatchConversion, StopTakenInAtTheFourthItemEndsTheBatchAfterIt) {
    for (int I = 1; I <= 6; ++I)
        Tex("s" + std::to_string(I) + ".tex", 2, 2, tfRGB);
    ShowFolder();
    SelectItems({"s1.tex", "s2.tex", "s3.tex", "s4.tex", "s5.tex", "s6.tex"});

    TModalScript Script;
    bool Clicked = false;
    TProgressWatch Watch(Main, [&](const TProgressSeen& Seen) {
        if (!Clicked && Seen.Caption == "Files converted: 4 of 6") {
            // Set before the click, since the same caption can be polled again.
            Clicked = true;
            QTest::mouseClick(Main->btnStop, Qt::LeftButton);
        }
    });
    Click(Main->btnConvertSelectedToTGA);

    ASSERT_TRUE(Clicked);
    // The request stays set after the batch has ended.
    EXPECT_TRUE(Main->StopRequested());
    EXPECT_EQ(Watch.Captions(), (QStringList{"Files converted: 2 of 6", "Files converted: 4 of 6"}));
    for (int I = 1; I <= 4; ++I)
        EXPECT_TRUE(FileThere(Path("s" + std::to_string(I) + ".tga"))) << I;
    EXPECT_FALSE(FileThere(Path("s5.tga")));
    EXPECT_FALSE(FileThere(Path("s6.tga")));
    EXPECT_TRUE(WindowRestored());
    EXPECT_EQ(Main->CurrentFile(), Path("s4.tex"));
}

// The filter edit stays usable during a batch and rebuilds the list it walks: the batch ends after the
// item at hand, whatever the new list holds.
class BatchFilterChange : public BatchConversion, public ::testing::WithParamInterface<const char*> {};

// Messages first go through at the second item, so the filter changes while f2.tex is at hand.
// That file is still written, and f3.tex is not, even with a filter such as "*" that goes on
// listing it.
TEST_P(BatchFilterChange, EndsTheBatchAfterTheItemAtHand) {
    for (const char* Name : {"f1.tex", "f2.tex", "f3.tex", "f4.tex"})
        Tex(Name, 2, 2, tfRGB);
    Tga("g.tga", TTgaSource::RGB, 1, 1);
    ShowFolder();
    SelectItems({"f1.tex", "f2.tex", "f3.tex", "f4.tex"});

    const QString Filter = GetParam();
    TModalScript Script;
    bool Typed = false;
    TProgressWatch Watch(Main, [&](const TProgressSeen&) {
        if (Typed)
            return;
        // Set first, so that a poll during the typing does not type again.
        Typed = true;
        Main->edtFilter->selectAll();
        // Typing an empty text would press no key at all, so Backspace deletes the selected text
        // instead.
        if (Filter.isEmpty())
            QTest::keyClick(Main->edtFilter, Qt::Key_Backspace);
        else
            QTest::keyClicks(Main->edtFilter, Filter);
    });
    Click(Main->btnConvertSelectedToTGA);

    ASSERT_TRUE(Typed);
    EXPECT_EQ(Main->edtFilter->Text(), Filter);
    EXPECT_TRUE(FileThere(Path("f1.tga")));
    EXPECT_TRUE(FileThere(Path("f2.tga")));
    EXPECT_FALSE(FileThere(Path("f3.tga")));
    EXPECT_FALSE(FileThere(Path("f4.tga")));
    EXPECT_EQ(Main->CurrentFile(), Path("f2.tex")) << "no item of the new list was visited";
    EXPECT_TRUE(WindowRestored());
}

INSTANTIATE_TEST_SUITE_P(Filters, BatchFilterChange, ::testing::Values("*.tga", "*", "", "f[*"),
                         [](const auto& Info) { return "Filter" + std::to_string(Info.index); });

} // namespace
