// "convert FILE" on a disk that fills up and into targets that cannot be written, as real processes: the
// run ends normally and silently, an existing output keeps its old bytes and nothing is left beside it.
#include "ConversionSupport.h"
#include "FaultSupport.h"
#include "ProcessRun.h"

#include <algorithm>
#include <optional>
#include <sys/stat.h>

using namespace testsupport;

namespace {

TProcessRun Harness(const std::string& Folder, const QString& File, const QString& Answers,
                    std::optional<int64_t> Budget) {
    TProcessOptions Options;
    Options.Answers = Answers.toStdString();
    Options.WriteBudget = Budget;
    return RunProcess(QUARNEL_HARNESS, {"convert", File.toStdString()}, Folder, Options);
}

struct TCliCase {
    const char* Name;
    const char* Source;  // file name in the folder
    const char* Output;  // the file that exists before and must survive
    const char* Answers; // one line per box
    int64_t Budget;
    const char* Written; // an output that must come out whole, or ""
};
inline void PrintTo(const TCliCase& C, std::ostream* Out) {
    *Out << C.Name;
}

class CommandLineDiskFull : public ::testing::TestWithParam<TCliCase> {
protected:
    TScratchDir Dir;
};

TEST_P(CommandLineDiskFull, EndsQuietlyAndLeavesTheOldFileWhole) {
    const TCliCase& Case = GetParam();
    WriteFile(Dir.Path("rgb.tex"), MakeTex(7, 5, 17, 0, 0, 0, 1));
    WriteFile(Dir.Path("pa.tex"), MakeTex(6, 5, 14, 0, 0, 0, 1));
    WriteFile(Dir.Path("pic.tga"), MakeTgaFixture(TTgaSource::RGB, 7, 5));
    const TBytes Old = MakeTex(2, 2, 17, 1, 0, 0, 1); // also read by the dialog, as a real destination is
    WriteFile(Dir.Path(Case.Output), Old);
    const auto Before = Dir.Entries();

    const TProcessRun Result = Harness(Dir.Path(), Case.Source, Case.Answers, Case.Budget);

    ASSERT_TRUE(Result.Finished);
    EXPECT_EQ(Result.ExitCode, 0);
    for (const QString& Modal : Result.Modals())
        EXPECT_FALSE(Modal.contains("cannot") || Modal.contains("rror")) << Modal.toStdString();
    EXPECT_TRUE(HoldsBytes(Dir.Path(Case.Output), Old));
    EXPECT_TRUE(NoLeftovers(Dir));
    if (*Case.Written) {
        EXPECT_TRUE(HoldsBytes(Dir.Path(Case.Written), ExpectedTgaOfTex(6, 5, 14, 1, TTgaKind::Companion)));
    }
    auto After = Before;
    if (*Case.Written && !std::count(After.begin(), After.end(), std::string(Case.Written))) {
        After.push_back(Case.Written);
        std::sort(After.begin(), After.end());
    }
    EXPECT_EQ(Dir.Entries(), After);
}

// The companion of pa.tex is 18 + 768 + 30 bytes long.
INSTANTIATE_TEST_SUITE_P(
    Faults, CommandLineDiskFull,
    ::testing::Values(TCliCase{"TexToTgaAtOnce", "rgb.tex", "rgb.tga", "", 0, ""},
                      TCliCase{"TexToTgaInHeader", "rgb.tex", "rgb.tga", "", 9, ""},
                      TCliCase{"TexToTgaMidPixels", "rgb.tex", "rgb.tga", "", 18 + 50, ""},
                      TCliCase{"CompanionMidColourMap", "pa.tex", "pa_alpha.tga", "click &No", 18 + 100, ""},
                      TCliCase{"PictureAfterCompanion", "pa.tex", "pa.tga", "click &No", 816 + 400, "pa_alpha.tga"},
                      TCliCase{"PaletteAnsweredYes", "pa.tex", "pa.tga", "click &Yes", 18 + 60, ""},
                      TCliCase{"TgaToTexAtOnce", "pic.tga", "pic.tex", "convert", 0, ""},
                      TCliCase{"TgaToTexInHeader", "pic.tga", "pic.tex", "convert", 7, ""},
                      TCliCase{"TgaToTexMidPixels", "pic.tga", "pic.tex", "convert", 14 + 50, ""}),
    [](const auto& Info) { return std::string(Info.param.Name); });

// Files whose header claims 65,535 x 65,535 pixels in 100 bytes: no picture can be held, so nothing is
// converted, and instead of ending as if it had, the run says so and ends once the message is closed.
TEST(CommandLineFault, APictureThatCannotBeHeldIsReportedAndNothingIsWritten) {
    struct THuge {
        const char* Name;
        TBytes Header;
    };
    const THuge Files[] = {
        {"p.tex", MakeTexHeader(65535, 65535, 1)},
        {"pa.tex", MakeTexHeader(65535, 65535, 14)},
        {"rgb.tex", MakeTexHeader(65535, 65535, 17)},
        {"rgba.tex", MakeTexHeader(65535, 65535, 18)},
        {"rgb.tga", MakeTgaHeader(TgaTrueColorFields(65535, 65535, false))},
        {"palette.tga", MakeTgaHeader(TgaPaletteFields(65535, 65535))},
    };
    for (const THuge& File : Files) {
        TScratchDir Dir;
        TBytes Bytes = File.Header;
        Bytes.resize(100, 0x33);
        WriteFile(Dir.Path(File.Name), Bytes);
        const TProcessRun Result = Harness(Dir.Path(), File.Name, "click OK", std::nullopt);
        ASSERT_TRUE(Result.Finished) << File.Name;
        EXPECT_EQ(Result.ExitCode, 0) << File.Name;
        EXPECT_EQ(Result.Modals(), QStringList{"Not enough memory to convert " + QString(File.Name) + " [OK]"})
            << File.Name;
        EXPECT_EQ(Dir.Entries(), (std::vector<std::string>{File.Name})) << File.Name;
    }
}

TEST(CommandLineFault, AReadOnlyTargetIsLeftAsItWas) {
    TScratchDir Dir;
    WriteFile(Dir.Path("pic.tex"), MakeTex(4, 4, 18, 0, 0, 0, 1));
    const TBytes Old = OldContent(50, 0x12);
    WriteFile(Dir.Path("pic.tga"), Old);
    ASSERT_EQ(chmod(Dir.Path("pic.tga").c_str(), 0444), 0);

    // The program itself: a true-colour texture asks nothing.
    const TProcessRun Result = RunProcess(QUARNEL_PROGRAM, {"convert", "pic.tex"}, Dir.Path());

    ASSERT_TRUE(Result.Finished);
    EXPECT_EQ(Result.ExitCode, 0);
    EXPECT_TRUE(HoldsBytes(Dir.Path("pic.tga"), Old));
    EXPECT_EQ(Dir.Entries(), (std::vector<std::string>{"pic.tex", "pic.tga"}));
}

TEST(CommandLineFault, ADestinationInAMissingFolderOrUnderAFileWritesNothing) {
    for (const char* Destination : {"missing/out.tex", "plain/out.tex"}) {
        TScratchDir Dir;
        WriteFile(Dir.Path("pic.tga"), MakeTgaFixture(TTgaSource::RGBA, 3, 3));
        WriteFile(Dir.Path("plain"), OldContent(5, 1));
        const TProcessRun Result =
            Harness(Dir.Path(), "pic.tga", "convert " + QString::fromStdString(Dir.Path(Destination)), std::nullopt);
        ASSERT_TRUE(Result.Finished) << Destination;
        EXPECT_EQ(Result.ExitCode, 0) << Destination;
        EXPECT_EQ(Result.Modals().size(), 1) << "the dialog only: " << Result.Modals().join(" / ").toStdString();
        EXPECT_EQ(Dir.Entries(), (std::vector<std::string>{"pic.tga", "plain"})) << Destination;
    }
}

} // namespace
