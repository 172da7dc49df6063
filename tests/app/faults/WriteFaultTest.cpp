// Writes that fail, through the real window: a disk that fills up at the start, inside the header or in
// the middle of the pixels, targets that cannot be replaced, folders that cannot take a file. Whatever
// fails, an existing output keeps its old bytes, no temporary file stays behind, and a batch goes on.
#include "FaultSupport.h"
#include "MainWindowDriver.h"
#include "ModalHelpers.h"
#include "MyTex.h"

#include <filesystem>
#include <sys/stat.h>

using namespace testsupport;

namespace {

// The two header sizes only serve BudgetFor: halved, they stop a write inside the header after 9
// bytes of a TGA or 7 bytes of a TEX.
constexpr int64_t TgaHeaderBytes = 18;
constexpr int64_t TexHeaderBytes = 14;

// Where the disk fills up, relative to the file being written.
enum class TFillPoint { AtOnce, InHeader, MidPixels, LastByte };
// Names is indexed by the enumerator's value, so its order must follow TFillPoint; a new fill
// point needs an entry here, in BudgetFor and in FillPointName.
inline void PrintTo(TFillPoint Point, std::ostream* Out) {
    const char* Names[] = {"AtOnce", "InHeader", "MidPixels", "LastByte"};
    *Out << Names[int(Point)];
}

// Turns a fill point into the number of bytes the disk still takes. For a file of 816 bytes with
// an 18-byte header the budgets are 0, 9, 18 + 798 / 2 = 417 and 815. Each is below the file's
// size, so the write cannot finish.
int64_t BudgetFor(TFillPoint Point, int64_t HeaderBytes, int64_t FileBytes) {
    switch (Point) {
    case TFillPoint::AtOnce:
        return 0;
    case TFillPoint::InHeader:
        return HeaderBytes / 2;
    case TFillPoint::MidPixels:
        return HeaderBytes + (FileBytes - HeaderBytes) / 2;
    case TFillPoint::LastByte:
        return FileBytes - 1;
    }
    // Not reached for the four enumerators; it gives the function a value on the path after the
    // switch.
    return 0;
}

// Supplies the readable end of a generated test name. gtest accepts only letters, digits and
// underscores there and wants each name unique within its suite.
const char* FillPointName(TFillPoint Point) {
    switch (Point) {
    case TFillPoint::AtOnce:
        return "AtOnce";
    case TFillPoint::InHeader:
        return "InHeader";
    case TFillPoint::MidPixels:
        return "MidPixels";
    case TFillPoint::LastByte:
        return "LastByte";
    }
    return "";
}

// Shared by both single-file disk-full suites that take a fill point and by the batch suite, so a
// point added here runs in all three.
const auto AllFillPoints =
    ::testing::Values(TFillPoint::AtOnce, TFillPoint::InHeader, TFillPoint::MidPixels, TFillPoint::LastByte);

// Takes the save dialog's proposal, which exists: the dialog's own overwrite question opens inside the
// click on Save, so it is answered from a timer of its own.
TModalScript::TStep SaveOverExisting() {
    return [](QWidget* Modal) {
        // Has to be armed before the file dialog is answered: the click on Save does not return
        // until the nested question is closed, so nothing after it could answer.
        AnswerNextModal([](QWidget* Box) {
            // Anything other than a message box with a Yes button is recorded as a failure and
            // closed, so the nested modal loop ends and the test can go on to report it.
            if (!qobject_cast<QMessageBox*>(Box) || !ClickButton(Box, "&Yes")) {
                ADD_FAILURE() << "expected the overwrite question";
                Box->close();
            }
        });
        AnswerFileDialog(QString())(Modal);
    };
}

// Presses Caption once the disk has room again: the files after the failed one find a working disk.
TModalScript::TStep FreeTheDiskThenPress(const QString& Caption) {
    // Caption is captured by value because the step runs long after this function has returned.
    // The disk is freed before the click, since the click is what lets the batch go on to its next
    // write.
    return [Caption](QWidget* Modal) {
        TDiskFullAfter::Clear();
        ClickCaption(Modal, Caption);
    };
}

// Base of the suites here. The write budget is set through a static function and would otherwise
// outlast a test, so it is lifted again at the end whatever the test did.
class WriteFault : public TMainWindowTest {
protected:
    void TearDown() override {
        // Comes before the base class's own clean-up, so that runs without a limit on writes.
        TDiskFullAfter::Clear();
        TMainWindowTest::TearDown();
    }
    // The files must already be written, because the item to click has to be in the list when the
    // folder is shown.
    void PreviewItem(const std::string& Name) {
        ShowFolder();
        ClickItem(Name);
    }
};

// Kind must agree with the answer the test gives: format 14 answered Yes becomes a TrueColor
// picture, while answered No it becomes a ColorMapped one with a companion.
struct TTexCase {
    const char* Name;
    uint16_t Format;
    TTgaKind Kind;
};
// gtest finds this through the argument's namespace and prints the case's name in place of the raw
// bytes of the struct.
inline void PrintTo(const TTexCase& C, std::ostream* Out) {
    *Out << C.Name;
}

// Three textures combined with four fill points give twelve tests.
class SingleTexToTgaDiskFull : public WriteFault,
                               public ::testing::WithParamInterface<std::tuple<TTexCase, TFillPoint>> {};

TEST_P(SingleTexToTgaDiskFull, TheOldFileStaysWholeAndARetryWrites) {
    const auto [Case, Point] = GetParam();
    constexpr uint16_t W = 7, H = 5;
    // Built before the conversion because its size also sets the budget for the middle and
    // last-byte cases.
    const TBytes Expected = ExpectedTgaOfTex(W, H, Case.Format, 1, Case.Kind);
    const TBytes Old = OldContent(333, 0x51);
    Write("pic.tex", MakeTex(W, H, Case.Format, 0, 0, 0, 1));
    Write("pic.tga", Old);
    PreviewItem("pic.tex");
    ASSERT_TRUE(Main->btnConvertToTga->isEnabled());

    {
        // Armed only after the source and the old output are written, so those do not use up the
        // budget. It ends with this block, which is what gives the retry below a working disk.
        TDiskFullAfter Fault(BudgetFor(Point, TgaHeaderBytes, int64_t(Expected.size())));
        TModalScript Script;
        Script.Then(SaveOverExisting());
        // Only format 14 asks a question, and it comes after the save dialog, so the steps are
        // queued in that order. The answer Yes gives one true-colour file and no companion.
        if (Case.Format == 14)
            Script.Then(Press("&Yes"));
        Click(Main->btnConvertToTga);
        EXPECT_EQ(Script.StepsLeft(), 0u);
        // In this direction a failed write shows no message; a box without a queued step would be
        // counted here.
        EXPECT_EQ(Script.Unexpected(), 0) << "no message of its own: " << Script.Texts().join(" / ").toStdString();
    }
    EXPECT_TRUE(HoldsBytes(Path("pic.tga"), Old));
    EXPECT_TRUE(NoLeftovers(Dir));
    // The failure must leave the preview usable, as the retry clicks the button again without
    // selecting the item anew.
    EXPECT_TRUE(Main->btnConvertToTga->isEnabled());

    TModalScript Retry;
    Retry.Then(SaveOverExisting());
    if (Case.Format == 14)
        Retry.Then(Press("&Yes"));
    Click(Main->btnConvertToTga);
    EXPECT_TRUE(HoldsBytes(Path("pic.tga"), Expected));
    // The exact listing also rules out a companion and hidden temporary files, since Leftovers
    // looks for those in the same entries.
    EXPECT_EQ(Dir.Entries(), (std::vector<std::string>{"pic.tex", "pic.tga"}));
}

INSTANTIATE_TEST_SUITE_P(
    Faults, SingleTexToTgaDiskFull,
    ::testing::Combine(::testing::Values(TTexCase{"RGB", 17, TTgaKind::TrueColor},
                                         TTexCase{"RGBA", 18, TTgaKind::TrueColor},
                                         TTexCase{"PaletteAlphaAnsweredYes", 14, TTgaKind::TrueColor}),
                       AllFillPoints),
    [](const auto& Info) {
        // Yields names such as RGB_AtOnce.
        return std::string(std::get<0>(Info.param).Name) + "_" + FillPointName(std::get<1>(Info.param));
    });

// The companion goes first; the disk may fill up in it or in the picture after it.
class SingleCompanionDiskFull : public WriteFault, public ::testing::WithParamInterface<int64_t> {};

// The budget is shared by both files, so the picture gets only what the companion left. A file
// that does not fit must keep its old bytes, even when the one before it was replaced.
TEST_P(SingleCompanionDiskFull, EachFileIsEitherWholeOrItsOldSelf) {
    constexpr uint16_t W = 6, H = 5;
    const TBytes Companion = ExpectedTgaOfTex(W, H, 14, 1, TTgaKind::Companion);
    const TBytes Picture = ExpectedTgaOfTex(W, H, 14, 1, TTgaKind::ColorMapped);
    const TBytes OldPicture = OldContent(900, 0x11), OldCompanion = OldContent(700, 0x22);
    Write("pa.tex", MakeTex(W, H, 14, 0, 0, 0, 1));
    Write("pa.tga", OldPicture);
    Write("pa_alpha.tga", OldCompanion);
    PreviewItem("pa.tex");

    // Offsets into the two files written one after the other.
    const int64_t Budget = GetParam() >= 0 ? GetParam() : int64_t(Companion.size()) - GetParam();
    {
        // A negative parameter is subtracted from the companion's 816 bytes and so adds to them:
        // -9 gives 825, enough for the whole companion and 9 bytes of the picture's header. A
        // parameter of 318 stops inside the companion instead.
        TDiskFullAfter Fault(Budget);
        TModalScript Script;
        Script.Then(SaveOverExisting()).Then(Press("&No"));
        Click(Main->btnConvertToTga);
        EXPECT_EQ(Script.Unexpected(), 0) << Script.Texts().join(" / ").toStdString();
    }
    // Equality counts as fitting, because a budget of exactly the companion's size lets its last
    // byte through.
    const bool CompanionFits = Budget >= int64_t(Companion.size());
    EXPECT_TRUE(HoldsBytes(Path("pa_alpha.tga"), CompanionFits ? Companion : OldCompanion));
    EXPECT_TRUE(HoldsBytes(Path("pa.tga"), OldPicture)) << "the picture never fits";
    // Guards the claim that the picture never fits: a parameter added later that left room for
    // both files would fail here.
    ASSERT_LT(Budget, int64_t(Companion.size() + Picture.size()));
    EXPECT_TRUE(NoLeftovers(Dir));
}

// Non-negative: bytes from the start of the companion; negative: -N means N bytes into the picture.
INSTANTIATE_TEST_SUITE_P(Faults, SingleCompanionDiskFull, ::testing::Values(0, 9, 18 + 300, -9, -(18 + 768 + 10)),
                         [](const auto& Info) {
                             // The sign is turned into a word because a minus is not allowed in a
                             // test name: 318 becomes Companion318 and -796 becomes Picture796.
                             return Info.param >= 0 ? "Companion" + std::to_string(Info.param)
                                                    : "Picture" + std::to_string(-Info.param);
                         });

TEST_F(WriteFault, SingleTexToTgaOverAReadOnlyFileLeavesIt) {
    const TBytes Old = OldContent(200, 0x33);
    Write("pic.tex", MakeTex(4, 4, 17, 0, 0, 0, 1));
    Write("pic.tga", Old);
    // The mode changes only after the old content is in place, since a read-only file would refuse
    // an ordinary user's write.
    ASSERT_EQ(chmod(Path("pic.tga").c_str(), 0444), 0);
    PreviewItem("pic.tex");

    TModalScript Script;
    Script.Then(SaveOverExisting());
    Click(Main->btnConvertToTga);

    EXPECT_EQ(Script.Unexpected(), 0) << Script.Texts().join(" / ").toStdString();
    EXPECT_TRUE(HoldsBytes(Path("pic.tga"), Old));
    EXPECT_TRUE(NoLeftovers(Dir));
    struct stat St {};
    ASSERT_EQ(stat(Path("pic.tga").c_str(), &St), 0);
    // Equal bytes alone would not show a change of permissions. The mask drops the file-type bits,
    // leaving the mode set above.
    EXPECT_EQ(St.st_mode & 0777, 0444u);
}

class SingleTgaToTexDiskFull : public WriteFault, public ::testing::WithParamInterface<TFillPoint> {};

TEST_P(SingleTgaToTexDiskFull, SaysTheFileCannotBeCreatedAndKeepsTheOldOne) {
    constexpr uint16_t W = 7, H = 6;
    // The 1 after the size matches the 1 after Old's format: the dialog takes its values from the
    // existing destination, so changing one means changing the other.
    const TBytes Expected = ExpectedTexOfTga(TTgaSource::RGB, W, H, 1, 0, 0, 1);
    // An existing destination that the dialog reads its values from, as a real one would be.
    const TBytes Old = MakeTex(4, 4, 17, 1, 0, 0, 1);
    Write("pic.tga", MakeTgaFixture(TTgaSource::RGB, W, H));
    Write("pic.tex", Old);
    PreviewItem("pic.tga");
    ASSERT_TRUE(Main->btnConvertToTex->isEnabled());

    {
        TDiskFullAfter Fault(BudgetFor(GetParam(), TexHeaderBytes, int64_t(Expected.size())));
        TModalScript Script;
        // Unlike the other direction, a failure here is reported, so a second step must close that
        // message.
        Script.Then(ConfirmConvertDialog()).Then(Press("OK"));
        Click(Main->btnConvertToTex);
        // An assertion that stops the test, because the next line reads the second entry.
        ASSERT_EQ(Script.Seen().size(), 2u) << Script.Texts().join(" / ").toStdString();
        EXPECT_EQ(Script.Seen()[1].Text, "File " + QPath("pic.tex") + " cannot be created");
    }
    EXPECT_TRUE(HoldsBytes(Path("pic.tex"), Old));
    EXPECT_TRUE(NoLeftovers(Dir));

    TModalScript Retry;
    // One step is enough now: a successful write shows nothing after the dialog.
    Retry.Then(ConfirmConvertDialog());
    Click(Main->btnConvertToTex);
    EXPECT_EQ(Retry.Seen().size(), 1u) << Retry.Texts().join(" / ").toStdString();
    EXPECT_TRUE(HoldsBytes(Path("pic.tex"), Expected));
}

INSTANTIATE_TEST_SUITE_P(Faults, SingleTgaToTexDiskFull, AllFillPoints,
                         [](const auto& Info) { return std::string(FillPointName(Info.param)); });

struct TObstacle {
    const char* Name;
    // Prepares the folder and gives the destination to type, relative to it.
    std::function<std::string(const TScratchDir&)> Make;
    // True only for the read-only folder. The read-only file is marked false, so its refusal is
    // expected for root as well.
    bool NeedsUser; // refused by permissions alone, which root passes
};
inline void PrintTo(const TObstacle& C, std::ostream* Out) {
    *Out << C.Name;
}

const TObstacle Obstacles[] = {
    {"ReadOnlyFile",
     [](const TScratchDir& Dir) {
         WriteFile(Dir.Path("locked.tex"), OldContent(64, 0x44));
         chmod(Dir.Path("locked.tex").c_str(), 0444);
         return std::string("locked.tex");
     },
     false},
    {"MissingFolder", [](const TScratchDir&) { return std::string("missing/out.tex"); }, false},
    {"FolderThatIsAFile",
     [](const TScratchDir& Dir) {
         // A regular file stands where the path needs a folder, so out.tex cannot be created below
         // it.
         WriteFile(Dir.Path("plain"), OldContent(10, 0x55));
         return std::string("plain/out.tex");
     },
     false},
    {"NameOfAFolder",
     [](const TScratchDir& Dir) {
         std::filesystem::create_directory(Dir.Path("sub.tex"));
         return std::string("sub.tex");
     },
     false},
    {"ReadOnlyFolder",
     [](const TScratchDir& Dir) {
         std::filesystem::create_directory(Dir.Path("ro"));
         // Mode 0555 still allows listing and entering the folder but not adding a name to it, a
         // limit that root is not held to.
         chmod(Dir.Path("ro").c_str(), 0555);
         return std::string("ro/out.tex");
     },
     true},
};

class SingleTgaToTexObstacle : public WriteFault, public ::testing::WithParamInterface<TObstacle> {};

TEST_P(SingleTgaToTexObstacle, SaysTheFileCannotBeCreatedAndChangesNothing) {
    if (GetParam().NeedsUser && RunningAsRoot())
        GTEST_SKIP() << "root writes into a read-only folder";
    Write("pic.tga", MakeTgaFixture(TTgaSource::Palette, 5, 3));
    // Runs before the listing is taken, so the obstacle itself counts as part of the state that
    // must not change.
    const std::string Relative = GetParam().Make(Dir);
    const auto Before = Dir.Entries();
    // Empty for a folder or a missing path, so the later comparison then shows that no file with
    // content appeared there.
    const TBytes OldBytes = BytesIfFile(Path(Relative));
    PreviewItem("pic.tga");

    TModalScript Script;
    Script.Then(ConfirmConvertDialog(QPath(Relative))).Then(Press("OK"));
    Click(Main->btnConvertToTex);

    ASSERT_EQ(Script.Seen().size(), 2u) << Script.Texts().join(" / ").toStdString();
    EXPECT_EQ(Script.Seen()[1].Text, "File " + QPath(Relative) + " cannot be created");
    EXPECT_EQ(Dir.Entries(), Before);
    EXPECT_EQ(BytesIfFile(Path(Relative)), OldBytes);
    // The output must not land under the source's own name when the typed destination fails.
    EXPECT_FALSE(FileThere(Path("pic.tex")));
}

INSTANTIATE_TEST_SUITE_P(Faults, SingleTgaToTexObstacle, ::testing::ValuesIn(Obstacles),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// A batch of three whose first file meets a full disk: the disk is freed at the second file's question,
// so the second and third must come out whole.
class BatchDiskFull : public WriteFault, public ::testing::WithParamInterface<TFillPoint> {};

TEST_P(BatchDiskFull, TexToTgaGoesOnWithTheNextFile) {
    constexpr uint16_t W = 5, H = 3;
    const TBytes Expected = ExpectedTgaOfTex(W, H, 14, 1, TTgaKind::TrueColor);
    const TBytes Old = OldContent(123, 0x66);
    for (const char* Name : {"a.tex", "b.tex", "c.tex"})
        Write(Name, MakeTex(W, H, 14, 0, 0, 0, 1));
    Write("a.tga", Old);
    ShowFolder();
    SelectItems({"a.tex", "b.tex", "c.tex"});

    TDiskFullAfter Fault(BudgetFor(GetParam(), TgaHeaderBytes, int64_t(Expected.size())));
    TModalScript Script;
    Script.Then(Press("&Yes")).Then(FreeTheDiskThenPress("&Yes")).Then(Press("&Yes"));
    Click(Main->btnConvertSelectedToTGA);

    // Three boxes are the three questions, so the failure of the first file added no message.
    EXPECT_EQ(Script.Seen().size(), 3u) << Script.Texts().join(" / ").toStdString();
    EXPECT_TRUE(HoldsBytes(Path("a.tga"), Old));
    EXPECT_TRUE(HoldsBytes(Path("b.tga"), Expected));
    EXPECT_TRUE(HoldsBytes(Path("c.tga"), Expected));
    EXPECT_TRUE(NoLeftovers(Dir));
    EXPECT_TRUE(WindowRestored());
}

// Here too each file brings a question, although only a.tex exists beforehand. The batch shows no
// message for the failed file, where the single conversion does.
TEST_P(BatchDiskFull, TgaToTexGoesOnWithTheNextFile) {
    constexpr uint16_t W = 6, H = 4;
    const TBytes Expected = ExpectedTexOfTga(TTgaSource::RGBA, W, H, 0, 0, 0, 1);
    const TBytes Old = MakeTex(2, 2, 18, 0, 0, 0, 1);
    for (const char* Name : {"a.tga", "b.tga", "c.tga"})
        Write(Name, MakeTgaFixture(TTgaSource::RGBA, W, H));
    Write("a.tex", Old);
    ShowFolder();
    SelectItems({"a.tga", "b.tga", "c.tga"});

    TDiskFullAfter Fault(BudgetFor(GetParam(), TexHeaderBytes, int64_t(Expected.size())));
    TModalScript Script;
    Script.Then(Press("&Yes")).Then(FreeTheDiskThenPress("&Yes")).Then(Press("&Yes"));
    Click(Main->btnConvertSelectedToTEX);

    EXPECT_EQ(Script.Seen().size(), 3u) << Script.Texts().join(" / ").toStdString();
    EXPECT_TRUE(HoldsBytes(Path("a.tex"), Old));
    EXPECT_TRUE(HoldsBytes(Path("b.tex"), Expected));
    EXPECT_TRUE(HoldsBytes(Path("c.tex"), Expected));
    EXPECT_TRUE(NoLeftovers(Dir));
    EXPECT_TRUE(WindowRestored());
}

INSTANTIATE_TEST_SUITE_P(Faults, BatchDiskFull, AllFillPoints,
                         [](const auto& Info) { return std::string(FillPointName(Info.param)); });

// A full disk that stays full: every output fails, none is left short, and the batch still ends.
TEST_F(WriteFault, BatchOnADiskThatStaysFullWritesNothingAndRestoresTheWindow) {
    for (const char* Name : {"a.tex", "b.tex"})
        Write(Name, MakeTex(8, 8, 1, 0, 0, 0, 1));
    // The only one of the three that asks a question, as format 1 asks none; hence the single step
    // below.
    Write("c.tex", MakeTex(8, 8, 14, 0, 0, 0, 1));
    ShowFolder();
    SelectItems({"a.tex", "b.tex", "c.tex"});

    // 40 bytes pass an 18-byte header but not the 64 pixels of an 8 x 8 picture, so each output
    // breaks off among its data.
    TDiskFullAfter Fault(40);
    TModalScript Script;
    Script.Then(Press("&No")); // companion and colour-mapped picture, both refused
    Click(Main->btnConvertSelectedToTGA);

    EXPECT_EQ(Script.Unexpected(), 0);
    EXPECT_EQ(Dir.Entries(), (std::vector<std::string>{"a.tex", "b.tex", "c.tex"}));
    EXPECT_TRUE(WindowRestored());
}

// ToTGA picks the direction, and with it the extensions, the button and the expected bytes.
struct TBatchObstacle {
    const char* Name;
    bool ToTGA;
    // Puts the obstacle where the second file's output goes.
    std::function<void(const TScratchDir&, const std::string& Output)> Make;
};
inline void PrintTo(const TBatchObstacle& C, std::ostream* Out) {
    *Out << C.Name;
}

void MakeReadOnlyFile(const TScratchDir& Dir, const std::string& Output) {
    WriteFile(Dir.Path(Output), OldContent(77, 0x77));
    chmod(Dir.Path(Output).c_str(), 0444);
}
void MakeFolder(const TScratchDir& Dir, const std::string& Output) {
    std::filesystem::create_directory(Dir.Path(Output));
}

const TBatchObstacle BatchObstacles[] = {
    {"TgaOverReadOnlyFile", true, MakeReadOnlyFile},
    {"TgaNameTakenByFolder", true, MakeFolder},
    {"TexOverReadOnlyFile", false, MakeReadOnlyFile},
    {"TexNameTakenByFolder", false, MakeFolder},
};

class BatchObstacle : public WriteFault, public ::testing::WithParamInterface<TBatchObstacle> {};

// The obstacle sits at the middle file, so a shows that work before it is kept and c that the
// batch went on after it.
TEST_P(BatchObstacle, TheBlockedFileIsPassedOverAndTheOthersWritten) {
    const TBatchObstacle& Case = GetParam();
    const std::string In = Case.ToTGA ? ".tex" : ".tga", Out = Case.ToTGA ? ".tga" : ".tex";
    const TBytes Expected = Case.ToTGA ? ExpectedTgaOfTex(4, 3, 1, 1, TTgaKind::TrueColor)
                                       : ExpectedTexOfTga(TTgaSource::Palette, 4, 3, 0, 0, 0, 1);
    for (const char* Base : {"a", "b", "c"})
        Write(Base + In, Case.ToTGA ? MakeTex(4, 3, 1, 0, 0, 0, 1) : MakeTgaFixture(TTgaSource::Palette, 4, 3));
    Case.Make(Dir, "b" + Out);
    // Holds the old bytes of a read-only file and is empty for a folder.
    const TBytes Blocked = BytesIfFile(Path("b" + Out));
    ShowFolder();
    SelectItems({"a" + In, "b" + In, "c" + In});

    TModalScript Script;
    // Format 1 textures convert without a question, while the other direction asks; one answer for
    // all covers its three files.
    if (!Case.ToTGA)
        Script.Then(Press("Yes to &All"));
    Click(Case.ToTGA ? Main->btnConvertSelectedToTGA : Main->btnConvertSelectedToTEX);

    EXPECT_EQ(Script.Unexpected(), 0) << Script.Texts().join(" / ").toStdString();
    EXPECT_TRUE(HoldsBytes(Path("a" + Out), Expected));
    EXPECT_TRUE(HoldsBytes(Path("c" + Out), Expected));
    EXPECT_EQ(BytesIfFile(Path("b" + Out)), Blocked);
    EXPECT_TRUE(NoLeftovers(Dir));
    EXPECT_TRUE(WindowRestored());
}

INSTANTIATE_TEST_SUITE_P(Faults, BatchObstacle, ::testing::ValuesIn(BatchObstacles),
                         [](const auto& Info) { return std::string(Info.param.Name); });

TEST_F(WriteFault, BatchInAReadOnlyFolderWritesNothingAndRestoresTheWindow) {
    if (RunningAsRoot())
        GTEST_SKIP() << "root writes into a read-only folder";
    for (const char* Name : {"a.tga", "b.tga"})
        Write(Name, MakeTgaFixture(TTgaSource::RGB, 3, 3));
    ShowFolder();
    SelectItems({"a.tga", "b.tga"});
    // Done last, once the sources are written and listed. They can still be read, but no new name
    // can be added beside them.
    ASSERT_EQ(chmod(Dir.Path().c_str(), 0555), 0);

    TModalScript Script;
    Script.Then(Press("Yes to &All"));
    Click(Main->btnConvertSelectedToTEX);
    // Write permission returns before the checks and the clean-up, because files cannot be removed
    // from a folder that refuses changes.
    chmod(Dir.Path().c_str(), 0755);

    EXPECT_EQ(Dir.Entries(), (std::vector<std::string>{"a.tga", "b.tga"}));
    EXPECT_TRUE(WindowRestored());
}

} // namespace
