// The command line with file names that are not UTF-8: a Latin-1 name, as archives made elsewhere unpack
// them, and bytes that are no UTF-8 at all, given to the program as the bytes themselves.
#include "ConversionSupport.h"
#include "FileNames.h"
#include "ProcessRun.h"

#include <gtest/gtest.h>

using namespace testsupport;

namespace {

// The same value goes into the fixture and into the expected TGA, so both describe one pixel
// format.
constexpr uint16_t tfRGB = 17;

// Gives the rest of the first line that begins with the prefix: for "dimension", the line "report:
// dimension 6 x 3" yields "6 x 3". The first match wins, so the "tree" line has to come before
// "tree shows", which begins with the same prefix.
std::string Reported(const TProcessRun& Run, const std::string& What) {
    const std::string Prefix = "report: " + What + " ";
    for (const std::string& Line : Run.Lines)
        if (Line.starts_with(Prefix))
            return Line.substr(Prefix.size());
    // A missing line becomes a text that no test expects, so the comparison fails readably.
    return "<not reported>";
}

TProcessOptions Answered(const std::string& Answers) {
    TProcessOptions Options;
    Options.Answers = Answers;
    return Options;
}

TProcessOptions Reporting() {
    TProcessOptions Options;
    Options.Report = true;
    return Options;
}

// Base has no extension; each test appends .tex or .tga. Folder and Base hold raw bytes that need
// not be valid UTF-8.
struct TByteName {
    const char* Name;
    std::string Folder; // under the scratch folder; empty for the scratch folder itself
    std::string Base;
};
// Prints the label alone, which keeps the raw bytes out of the test output.
inline void PrintTo(const TByteName& C, std::ostream* Out) {
    *Out << C.Name;
}

class ByteNameCommandLine : public ::testing::TestWithParam<TByteName> {
protected:
    void SetUp() override {
        if (!GetParam().Folder.empty())
            std::filesystem::create_directory(Dir.Path(GetParam().Folder));
    }
    // The source's folder and base name, as an absolute path.
    std::string Base() const {
        return GetParam().Folder.empty() ? Dir.Path(GetParam().Base)
                                         : Dir.Path(GetParam().Folder + "/" + GetParam().Base);
    }
    TScratchDir Dir;
};

TEST_P(ByteNameCommandLine, ConvertModeWritesTheTgaBesideTheTextureUnderItsBytes) {
    WriteFile(Base() + ".tex", MakeTex(5, 3, tfRGB, 0, 0, 0, 2));

    const TProcessRun Result = RunProcess(QUARNEL_PROGRAM, {"convert", Base() + ".tex"}, Dir.Path());

    ASSERT_TRUE(Result.Finished) << "the program must end by itself, not open its window";
    EXPECT_EQ(Result.ExitCode, 0);
    EXPECT_TRUE(HoldsBytes(Base() + ".tga", ExpectedTgaOfTex(5, 3, tfRGB, 1, TTgaKind::TrueColor)));
}

// The dialog shows the destination as text and writes the file of the source's own bytes.
TEST_P(ByteNameCommandLine, ConvertModeWritesTheTexTheDialogProposes) {
    WriteFile(Base() + ".tga", MakeTgaFixture(TTgaSource::RGB, 4, 2));

    const TProcessRun Result =
        RunProcess(QUARNEL_HARNESS, {"convert", Base() + ".tga"}, Dir.Path(), Answered("convert"));

    ASSERT_TRUE(Result.Finished);
    EXPECT_EQ(Result.ExitCode, 0);
    // The expected line goes through DisplayText because the dialog shows text, while the file
    // check below uses the raw bytes. Comparing whole lists also fails if the destination is
    // reported twice or not at all.
    const std::vector<std::string> Expected{"destination: " + platform::DisplayText(Base() + ".tex").toStdString()};
    std::vector<std::string> Destinations;
    for (const std::string& Line : Result.Lines)
        if (Line.starts_with("destination: "))
            Destinations.push_back(Line);
    EXPECT_EQ(Destinations, Expected);
    EXPECT_TRUE(HoldsBytes(Base() + ".tex", ExpectedTexOfTga(TTgaSource::RGB, 4, 2, 1, 0, 0, 1)));
}

TEST_P(ByteNameCommandLine, ARelativeNameConvertsFromTheCurrentFolder) {
    WriteFile(Base() + ".tex", MakeTex(2, 2, tfRGB, 0, 0, 0, 1));
    // Cuts the scratch path and the slash after it, leaving "caf\xE9" or, in the folder case,
    // "d\xE9j\xE0/caf\xE9". This relies on Dir.Path() ending without a slash, and on the run below
    // starting in that folder.
    const std::string Relative = Base().substr(Dir.Path().size() + 1);

    const TProcessRun Result = RunProcess(QUARNEL_PROGRAM, {"convert", Relative + ".tex"}, Dir.Path());

    ASSERT_TRUE(Result.Finished);
    EXPECT_TRUE(HoldsBytes(Base() + ".tga", ExpectedTgaOfTex(2, 2, tfRGB, 1, TTgaKind::TrueColor)));
}

TEST_P(ByteNameCommandLine, OpenModeSelectsAndPreviewsTheFile) {
    WriteFile(Base() + ".tex", MakeTex(6, 3, tfRGB, 0, 0, 0, 1));
    // A second texture of another size: "6 x 3" can then only come from the requested file. It
    // lies beside that file only when Folder is empty.
    WriteFile(Dir.Path("other.tex"), MakeTex(2, 2, tfRGB, 0, 0, 0, 1));

    // Started in "/", so the reported folder has to come from the argument and not from the
    // current directory.
    const TProcessRun Result = RunProcess(QUARNEL_HARNESS, {Base() + ".tex"}, "/", Reporting());

    ASSERT_TRUE(Result.Finished) << Result.Joined();
    const std::string Folder = platform::ExtractFileDir(Base());
    EXPECT_EQ(Reported(Result, "window"), "shown");
    EXPECT_EQ(Reported(Result, "folder"), Folder);
    EXPECT_EQ(Reported(Result, "tree"), Folder);
    EXPECT_EQ(Reported(Result, "selected"), "1 " + GetParam().Base + ".tex");
    EXPECT_EQ(Reported(Result, "focused"), GetParam().Base + ".tex");
    EXPECT_EQ(Reported(Result, "current"), Base() + ".tex");
    EXPECT_EQ(Reported(Result, "dimension"), "6 x 3");
    EXPECT_EQ(Reported(Result, "totga"), "on");
}

// In "x\xC3(\xFF" the lead byte C3 is followed by "(" instead of a continuation byte, and FF never
// occurs in UTF-8. Test names allow only letters, digits and underscores, hence the separate
// label.
INSTANTIATE_TEST_SUITE_P(Names, ByteNameCommandLine,
                         ::testing::Values(TByteName{"Latin1", "", "caf\xE9"},
                                           TByteName{"BrokenUtf8", "", "x\xC3(\xFF"},
                                           TByteName{"InALatin1Folder", "d\xE9j\xE0", "caf\xE9"}),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// The tree shows the file's folder, however far down its siblings push it.
TEST(OpenModeTree, TheFilesFolderIsScrolledIntoView) {
    TScratchDir Dir;
    // Makes f1000 to f1299. The equal width keeps name order and number order the same, so 250
    // siblings sort before f1250 and 49 after it.
    for (int I = 0; I < 300; ++I)
        std::filesystem::create_directory(Dir.Path("f" + std::to_string(1000 + I)));
    WriteFile(Dir.Path("f1250/pic.tex"), MakeTex(2, 2, tfRGB, 0, 0, 0, 1));

    const TProcessRun Result = RunProcess(QUARNEL_HARNESS, {Dir.Path("f1250/pic.tex")}, "/", Reporting());

    ASSERT_TRUE(Result.Finished) << Result.Joined();
    EXPECT_EQ(Reported(Result, "tree"), Dir.Path("f1250"));
    // The line before only names the tree's folder; this one checks that it is in view.
    EXPECT_EQ(Reported(Result, "tree shows"), "yes");
    EXPECT_EQ(Reported(Result, "selected"), "1 pic.tex");
}

} // namespace
