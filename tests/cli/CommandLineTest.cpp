// The command line, through real processes on the offscreen platform: the program itself wherever the run
// needs no answer from a user, and the harness (the same main block, with the boxes answered) where it does.
#include "ConversionSupport.h"
#include "ProcessRun.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

using namespace testsupport;

namespace {

// Format numbers as MakeTex and ExpectedTgaOfTex take them. A test passes the same one to both, so
// the source and the expected bytes describe the same layout.
constexpr uint16_t tfP = 1, tfPA = 14, tfRGB = 17, tfRGBA = 18;

// Compared whole with what the harness prints for the box, so wording, line break and button order
// must match the program's text exactly. The harness writes CR and LF as the characters \r and \n,
// which keeps the box on one output line, hence the doubled backslashes here.
const QString PaletteAlphaLine =
    "TGA doesn't support indexed color with alpha channel. Image can be wrriten as two TGA files in "
    "color-mapped (palette) mode or as one TGA file in 32 bit RGBA mode.\\r\\nDo you want to save in RGBA mode? "
    "[&Yes,&No]";

TProcessRun RunProgram(const QStringList& Arguments, const std::string& WorkingFolder) {
    return RunProcess(QUARNEL_PROGRAM, ArgumentBytes(Arguments), WorkingFolder);
}

// Empty Answers leave the harness without steps: it then closes whatever box opens and still
// prints it. A run that ends up in the main window needs Report, because that is what closes the
// window and lets the process end.
TProcessRun RunHarness(const QStringList& Arguments, const std::string& WorkingFolder, const QString& Answers,
                       bool Report = false) {
    TProcessOptions Options;
    Options.Answers = Answers.toStdString();
    Options.Report = Report;
    return RunProcess(QUARNEL_HARNESS, ArgumentBytes(Arguments), WorkingFolder, Options);
}

// Returns what follows the name on the first matching report line: "report: dimension 6 x 3" gives
// "6 x 3" for "dimension". The space ending the prefix keeps "focus" from matching "report:
// focused pic.tex". A line that stops right after the name counts as an empty value.
QString Reported(const TProcessRun& Run, const QString& What) {
    const QString Prefix = "report: " + What + " ";
    for (const QString& Line : Run.Text())
        if (Line.startsWith(Prefix))
            return Line.mid(Prefix.size());
        else if (Line == Prefix.trimmed())
            return QString();
    // Differs from an empty value, so a test expecting "" still fails when the line was never
    // printed.
    return QStringLiteral("<not reported>");
}

// The program itself, for conversions that ask nothing.

struct TQuietCase {
    const char* Source;
    const char* Output;
    uint16_t Format;
};
// GoogleTest finds this through the type's namespace and names the case by its source file in
// messages instead of dumping the struct's bytes.
inline void PrintTo(const TQuietCase& C, std::ostream* Out) {
    *Out << C.Source;
}

class ConvertModeQuiet : public ::testing::TestWithParam<TQuietCase> {};

TEST_P(ConvertModeQuiet, WritesTheFullSizeMapBesideTheSourceAndExitsZero) {
    const TQuietCase& Case = GetParam();
    TScratchDir Dir;
    WriteFile(Dir.Path(Case.Source), MakeTex(7, 6, Case.Format, 3, 0x12, 0x345, 3));

    const TProcessRun Result = RunProgram({"convert", QString::fromStdString(Dir.Path(Case.Source))}, Dir.Path());

    // An assertion rather than an expectation, as the exit code below means something only once
    // the process has ended.
    ASSERT_TRUE(Result.Finished) << "the program must end by itself";
    EXPECT_EQ(Result.ExitCode, 0);
    EXPECT_TRUE(HoldsBytes(Dir.Path(Case.Output), ExpectedTgaOfTex(7, 6, Case.Format, 1, TTgaKind::TrueColor)));
    // The source and one output, so a second file such as a separate alpha map would fail here.
    EXPECT_EQ(Dir.Entries().size(), 2u);
}

// Only the last extension is replaced, whatever its case, and the new one is lower case: "a.b.tex"
// gives "a.b.tga" and "Mixed.Tex" gives "Mixed.tga". The tests are named by index because file
// names hold dots and spaces, which GoogleTest does not accept in test names.
INSTANTIATE_TEST_SUITE_P(Sources, ConvertModeQuiet,
                         ::testing::Values(TQuietCase{"p.tex", "p.tga", tfP}, TQuietCase{"rgb.tex", "rgb.tga", tfRGB},
                                           TQuietCase{"rgba.tex", "rgba.tga", tfRGBA},
                                           TQuietCase{"Mixed.Tex", "Mixed.tga", tfRGB},
                                           TQuietCase{"a.b.tex", "a.b.tga", tfP},
                                           TQuietCase{"with space.TEX", "with space.tga", tfRGBA}),
                         [](const auto& Info) { return "Case" + std::to_string(Info.index); });

// The process starts in the scratch folder while the source lies in "sub", so an output placed in
// the current folder instead of beside the source would be missed at the checked path.
TEST(ConvertMode, ARelativePathGivesOutputsRelativeToTheCurrentFolder) {
    TScratchDir Dir;
    std::filesystem::create_directory(Dir.Path("sub"));
    WriteFile(Dir.Path("sub/rgb.tex"), MakeTex(3, 2, tfRGB, 0, 0, 0, 1));

    const TProcessRun Result = RunProgram({"convert", "sub/rgb.tex"}, Dir.Path());

    ASSERT_TRUE(Result.Finished);
    EXPECT_EQ(Result.ExitCode, 0);
    EXPECT_TRUE(HoldsBytes(Dir.Path("sub/rgb.tga"), ExpectedTgaOfTex(3, 2, tfRGB, 1, TTgaKind::TrueColor)));
}

TEST(ConvertMode, AnUnreadableSourceEndsTheProgramWithoutOutput) {
    TScratchDir Dir;
    WriteFile(Dir.Path("bad.tex"), MakeTex(2, 2, 5, 0, 0, 0, 1));
    TTgaFields Refused = TgaTrueColorFields(2, 2, false);
    // Only the ID length makes this file unacceptable: the 13 bytes after the header are 1 ID byte
    // and 2 x 2 x 3 = 12 pixel bytes, so nothing is missing from it.
    Refused.IDLength = 1;
    WriteFile(Dir.Path("bad.tga"), MakeTga(Refused, TBytes(13, 0)));

    for (const char* Name : {"bad.tex", "bad.tga"}) {
        // Run through the harness although no box is expected: one that opened would be printed
        // and closed, and the Modals check would show its text. The exit code is 0 here too, so it
        // does not tell a refused source from a converted one.
        const TProcessRun Result = RunHarness({"convert", QString::fromStdString(Dir.Path(Name))}, Dir.Path(), {});
        ASSERT_TRUE(Result.Finished) << Name;
        EXPECT_EQ(Result.ExitCode, 0) << Name;
        EXPECT_TRUE(Result.Modals().isEmpty()) << Name << ": " << Result.Joined();
    }
    EXPECT_EQ(Dir.Entries(), (std::vector<std::string>{"bad.tex", "bad.tga"}));
}

// Anything but the two recognised forms opens the window as it starts, and the window stays.
struct TWindowCase {
    const char* Name;
    // A function, because the paths depend on a scratch folder that exists only once the test body
    // runs, long after the cases are registered.
    std::function<QStringList(const TScratchDir&)> Arguments;
};
inline void PrintTo(const TWindowCase& C, std::ostream* Out) {
    *Out << C.Name;
}

class WindowStays : public ::testing::TestWithParam<TWindowCase> {};

TEST_P(WindowStays, AndNothingIsWritten) {
    TScratchDir Dir;
    WriteFile(Dir.Path("rgb.tex"), MakeTex(2, 2, tfRGB, 0, 0, 0, 1));
    WriteFile(Dir.Path("pic.png"), TBytes(32, 1));

    TProcessOptions Briefly;
    // Success here means running into the time limit, so every case lasts this long.
    Briefly.TimeoutMs = 1500;
    const TProcessRun Result =
        RunProcess(QUARNEL_PROGRAM, ArgumentBytes(GetParam().Arguments(Dir)), Dir.Path(), Briefly);

    // A process that never started has not finished either, so without this check the next one
    // would pass for the wrong reason.
    ASSERT_TRUE(Result.Started);
    EXPECT_FALSE(Result.Finished) << "the program ended by itself with exit code " << Result.ExitCode;
    EXPECT_EQ(Dir.Entries(), (std::vector<std::string>{"pic.png", "rgb.tex"}));
}

// Gives the full path, which the runs started in "/" rely on to reach the scratch folder.
QString In(const TScratchDir& Dir, const char* Name) {
    return QString::fromStdString(Dir.Path(Name));
}

// Each case but the empty one misses a recognised form by one point: the case of the word, a file
// that is not there, the extension, one argument too many, or a folder in place of a file.
INSTANTIATE_TEST_SUITE_P(
    Arguments, WindowStays,
    ::testing::Values(
        TWindowCase{"None", [](const TScratchDir&) { return QStringList{}; }},
        TWindowCase{"CapitalConvert",
                    [](const TScratchDir& D) {
                        return QStringList{"Convert", In(D, "rgb.tex")};
                    }},
        TWindowCase{"MissingFile",
                    [](const TScratchDir& D) {
                        return QStringList{"convert", In(D, "gone.tex")};
                    }},
        TWindowCase{"Png",
                    [](const TScratchDir& D) {
                        return QStringList{"convert", In(D, "pic.png")};
                    }},
        TWindowCase{"ThreeArguments",
                    [](const TScratchDir& D) {
                        return QStringList{"convert", In(D, "rgb.tex"), In(D, "rgb.tex")};
                    }},
        TWindowCase{"Folder", [](const TScratchDir& D) { return QStringList{QString::fromStdString(D.Path())}; }},
        TWindowCase{"MissingSingle", [](const TScratchDir& D) { return QStringList{In(D, "gone.tex")}; }}),
    [](const auto& Info) { return std::string(Info.param.Name); });

// The questions and the dialog, answered through the harness.

struct TAnswerCase {
    const char* Name;
    const char* Answer;
    // True when the answer leads to two files, a color-mapped one and its "_alpha" companion;
    // false for a single RGBA file.
    bool Split;
};
inline void PrintTo(const TAnswerCase& C, std::ostream* Out) {
    *Out << C.Name;
}

class ConvertModePaletteAlpha : public ::testing::TestWithParam<TAnswerCase> {};

TEST_P(ConvertModePaletteAlpha, TheAnswerChoosesTheFiles) {
    TScratchDir Dir;
    WriteFile(Dir.Path("pa.tex"), MakeTex(6, 5, tfPA, 2, 0, 0, 2));

    const TProcessRun Result = RunHarness({"convert", In(Dir, "pa.tex")}, Dir.Path(), GetParam().Answer);

    ASSERT_TRUE(Result.Finished);
    EXPECT_EQ(Result.ExitCode, 0);
    // Equality with a one-element list also proves that the question is asked only once.
    EXPECT_EQ(Result.Modals(), QStringList{PaletteAlphaLine});
    if (GetParam().Split) {
        EXPECT_TRUE(HoldsBytes(Dir.Path("pa.tga"), ExpectedTgaOfTex(6, 5, tfPA, 1, TTgaKind::ColorMapped)));
        EXPECT_TRUE(HoldsBytes(Dir.Path("pa_alpha.tga"), ExpectedTgaOfTex(6, 5, tfPA, 1, TTgaKind::Companion)));
    } else {
        EXPECT_TRUE(HoldsBytes(Dir.Path("pa.tga"), ExpectedTgaOfTex(6, 5, tfPA, 1, TTgaKind::TrueColor)));
        EXPECT_EQ(Dir.Entries().size(), 2u);
    }
}

// Closing the box without a button has the same result as Yes. The "&" belongs to the answer
// because the harness compares it with the button's full text, shortcut mark included.
INSTANTIATE_TEST_SUITE_P(Answers, ConvertModePaletteAlpha,
                         ::testing::Values(TAnswerCase{"Yes", "click &Yes", false},
                                           TAnswerCase{"No", "click &No", true}, TAnswerCase{"Closed", "close", false}),
                         [](const auto& Info) { return std::string(Info.param.Name); });

TEST(ConvertModeTga, TheDialogProposesTheTexCounterpartAndConfirmingWritesIt) {
    TScratchDir Dir;
    WriteFile(Dir.Path("pic.TGA"), MakeTgaFixture(TTgaSource::RGBA, 5, 4));

    const TProcessRun Result = RunHarness({"convert", In(Dir, "pic.TGA")}, Dir.Path(), "convert");

    ASSERT_TRUE(Result.Finished);
    EXPECT_EQ(Result.ExitCode, 0);
    // The harness prints the destination before it changes anything, so this is the dialog's own
    // proposal, with a lower-case extension even for "pic.TGA". The bare "convert" answer then
    // leaves it as it is.
    EXPECT_TRUE(Result.Text().contains("destination: " + In(Dir, "pic.tex"))) << Result.Joined();
    EXPECT_TRUE(HoldsBytes(Dir.Path("pic.tex"), ExpectedTexOfTga(TTgaSource::RGBA, 5, 4, 1, 0, 0, 1)));
}

TEST(ConvertModeTga, ADestinationChosenInTheDialogIsTheOneWritten) {
    TScratchDir Dir;
    WriteFile(Dir.Path("pic.tga"), MakeTgaFixture(TTgaSource::Palette, 3, 3));

    // The harness takes everything after "convert " as the destination, so a path containing
    // spaces needs no quoting.
    const TProcessRun Result =
        RunHarness({"convert", In(Dir, "pic.tga")}, Dir.Path(), "convert " + In(Dir, "other.tex"));

    ASSERT_TRUE(Result.Finished);
    EXPECT_EQ(Result.ExitCode, 0);
    EXPECT_TRUE(HoldsBytes(Dir.Path("other.tex"), ExpectedTexOfTga(TTgaSource::Palette, 3, 3, 1, 0, 0, 1)));
    EXPECT_FALSE(FileThere(Dir.Path("pic.tex")));
}

TEST(ConvertModeTga, CancellingTheDialogWritesNothingAndEndsTheProgram) {
    TScratchDir Dir;
    WriteFile(Dir.Path("pic.tga"), MakeTgaFixture(TTgaSource::RGB, 3, 3));

    const TProcessRun Result = RunHarness({"convert", In(Dir, "pic.tga")}, Dir.Path(), "cancel");

    ASSERT_TRUE(Result.Finished);
    EXPECT_EQ(Result.ExitCode, 0);
    // The exit code equals that of a confirmed conversion, so the folder's content is what shows
    // that nothing was written.
    EXPECT_EQ(Dir.Entries(), (std::vector<std::string>{"pic.tga"}));
}

// Open mode, reported by the harness once the window is up.

TEST(OpenMode, AFullPathSelectsFocusesAndPreviewsTheFile) {
    TScratchDir Dir;
    // A second file that sorts before the requested one and has another size, so selecting or
    // previewing merely the first entry would fail the checks.
    WriteFile(Dir.Path("a.tex"), MakeTex(4, 4, tfRGB, 0, 0, 0, 1));
    WriteFile(Dir.Path("pic.tex"), MakeTex(6, 3, tfRGBA, 0, 0, 0, 1));

    // Started in "/", so the reported folder can only come from the argument.
    const TProcessRun Result = RunHarness({In(Dir, "pic.tex")}, "/", {}, true);

    ASSERT_TRUE(Result.Finished) << Result.Joined();
    EXPECT_TRUE(Result.Modals().isEmpty()) << Result.Joined();
    EXPECT_EQ(Reported(Result, "window"), "shown");
    EXPECT_EQ(Reported(Result, "folder"), QString::fromStdString(Dir.Path()));
    EXPECT_EQ(Reported(Result, "selected"), "1 pic.tex");
    EXPECT_EQ(Reported(Result, "focused"), "pic.tex");
    EXPECT_EQ(Reported(Result, "focus"), "list");
    EXPECT_EQ(Reported(Result, "current"), In(Dir, "pic.tex"));
    EXPECT_EQ(Reported(Result, "dimension"), "6 x 3");
    EXPECT_EQ(Reported(Result, "totga"), "on");
    EXPECT_EQ(Reported(Result, "font"), "11 px") << "the program's own main block, window font and all";
}

TEST(OpenMode, ARelativePathIsFoundFromTheCurrentFolder) {
    TScratchDir Dir;
    WriteFile(Dir.Path("pic.tex"), MakeTex(2, 5, tfP, 0, 0, 0, 1));

    const TProcessRun Result = RunHarness({"pic.tex"}, Dir.Path(), {}, true);

    ASSERT_TRUE(Result.Finished);
    EXPECT_EQ(Reported(Result, "folder"), QString::fromStdString(Dir.Path()));
    EXPECT_EQ(Reported(Result, "selected"), "1 pic.tex");
    EXPECT_EQ(Reported(Result, "dimension"), "2 x 5");
}

TEST(OpenMode, ANameTheFilterKeepsOutSelectsNothingButTheListHasTheFocus) {
    TScratchDir Dir;
    // The content is a valid TEX picture, which leaves the missing extension as the reason it is
    // not listed.
    WriteFile(Dir.Path("noext"), MakeTex(2, 2, tfRGB, 0, 0, 0, 1));

    const TProcessRun Result = RunHarness({In(Dir, "noext")}, "/", {}, true);

    ASSERT_TRUE(Result.Finished);
    EXPECT_EQ(Reported(Result, "folder"), QString::fromStdString(Dir.Path()));
    // The count, a space and then an empty caption, so the trailing space is part of the expected
    // value.
    EXPECT_EQ(Reported(Result, "selected"), "0 ");
    EXPECT_EQ(Reported(Result, "focus"), "list");
}

class OpenModeIgnored : public ::testing::TestWithParam<const char*> {};

TEST_P(OpenModeIgnored, TheWindowOpensAsItStarts) {
    TScratchDir Dir;
    std::filesystem::create_directory(Dir.Path("sub"));
    WriteFile(Dir.Path("sub/pic.tex"), MakeTex(2, 2, tfRGB, 0, 0, 0, 1));

    const TProcessRun Result = RunHarness({In(Dir, GetParam())}, "/", {}, true);

    ASSERT_TRUE(Result.Finished);
    EXPECT_TRUE(Result.Modals().isEmpty()) << Result.Joined();
    EXPECT_EQ(Reported(Result, "window"), "shown");
    EXPECT_EQ(Reported(Result, "selected"), "0 ");
    EXPECT_EQ(Reported(Result, "current"), "");
    // The folder the window starts in is not fixed by this test, so it only checks that the
    // argument did not lead there.
    EXPECT_NE(Reported(Result, "folder"), In(Dir, "sub"));
}

// Names go by position because "sub/gone.tex" cannot be a test name; reordering the values means
// reordering the names.
INSTANTIATE_TEST_SUITE_P(Arguments, OpenModeIgnored, ::testing::Values("sub", "sub/gone.tex"),
                         [](const auto& Info) { return Info.index == 0 ? std::string("Folder") : "MissingFile"; });

} // namespace

// GoogleTest goes first and removes its own flags from argc and argv before Qt reads them.
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // A core application is enough, since the windows belong to the child processes; it has to
    // live until the last test has run.
    QCoreApplication App(argc, argv);
    return RUN_ALL_TESTS();
}
