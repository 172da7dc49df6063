// The command line with file names that are not UTF-8: a Latin-1 name, as archives made elsewhere unpack
// them, and bytes that are no UTF-8 at all. QProcess hands its arguments over as UTF-8 text, which cannot
// hold such a name, so these runs start the program with the bytes themselves.
#include "ConversionSupport.h"
#include "FileNames.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

using namespace testsupport;

namespace {

constexpr uint16_t tfRGB = 17;

struct TByteRun {
    bool Finished = false;
    int ExitCode = -1;
    std::vector<std::string> Lines; // as the program wrote them, byte for byte
};

// Runs Program with Arguments in Folder on the offscreen platform, with the harness variables given, and
// reads what it writes until it ends (at most a minute).
TByteRun RunBytes(const std::string& Program, const std::vector<std::string>& Arguments, const std::string& Folder,
                  const std::vector<std::string>& Variables = {}) {
    std::vector<std::string> Environment;
    for (char** Each = environ; *Each; ++Each) {
        const std::string Variable = *Each;
        if (!Variable.starts_with("QT_QPA_PLATFORM=") && !Variable.starts_with("QUARNEL_HARNESS_"))
            Environment.push_back(Variable);
    }
    Environment.push_back("QT_QPA_PLATFORM=offscreen");
    Environment.insert(Environment.end(), Variables.begin(), Variables.end());
    std::vector<char*> Argv{const_cast<char*>(Program.c_str())};
    for (const std::string& Argument : Arguments)
        Argv.push_back(const_cast<char*>(Argument.c_str()));
    Argv.push_back(nullptr);
    std::vector<char*> Envp;
    for (const std::string& Variable : Environment)
        Envp.push_back(const_cast<char*>(Variable.c_str()));
    Envp.push_back(nullptr);

    TByteRun Run;
    int Pipe[2];
    if (pipe(Pipe) != 0)
        return Run;
    const pid_t Child = fork();
    if (Child == 0) {
        dup2(Pipe[1], STDOUT_FILENO);
        close(Pipe[0]);
        close(Pipe[1]);
        if (chdir(Folder.c_str()) == 0)
            execve(Program.c_str(), Argv.data(), Envp.data());
        _exit(127);
    }
    close(Pipe[1]);
    std::string Output;
    const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    bool Open = Child > 0;
    while (Open && std::chrono::steady_clock::now() < Deadline) {
        pollfd Wait{Pipe[0], POLLIN, 0};
        if (poll(&Wait, 1, 100) <= 0)
            continue;
        char Buffer[4096];
        const ssize_t Got = read(Pipe[0], Buffer, sizeof Buffer);
        if (Got > 0)
            Output.append(Buffer, static_cast<size_t>(Got));
        else if (Got == 0 || errno != EINTR)
            Open = false;
    }
    close(Pipe[0]);
    if (Child <= 0)
        return Run;
    if (Open)
        kill(Child, SIGKILL);
    int Status = 0;
    waitpid(Child, &Status, 0);
    Run.Finished = !Open;
    Run.ExitCode = WIFEXITED(Status) ? WEXITSTATUS(Status) : -1;
    for (std::string::size_type From = 0; From < Output.size();) {
        auto To = Output.find('\n', From);
        if (To == std::string::npos)
            To = Output.size();
        Run.Lines.push_back(Output.substr(From, To - From));
        From = To + 1;
    }
    return Run;
}

std::string Reported(const TByteRun& Run, const std::string& What) {
    const std::string Prefix = "report: " + What + " ";
    for (const std::string& Line : Run.Lines)
        if (Line.starts_with(Prefix))
            return Line.substr(Prefix.size());
    return "<not reported>";
}

std::string Joined(const TByteRun& Run) {
    std::string All;
    for (const std::string& Line : Run.Lines)
        All += Line + " | ";
    return All;
}

struct TByteName {
    const char* Name;
    std::string Folder; // under the scratch folder; empty for the scratch folder itself
    std::string Base;
};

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

    const TByteRun Result = RunBytes(QUARNEL_PROGRAM, {"convert", Base() + ".tex"}, Dir.Path());

    ASSERT_TRUE(Result.Finished) << "the program must end by itself, not open its window";
    EXPECT_EQ(Result.ExitCode, 0);
    EXPECT_TRUE(HoldsBytes(Base() + ".tga", ExpectedTgaOfTex(5, 3, tfRGB, 1, TTgaKind::TrueColor)));
}

// The dialog shows the destination as text and writes the file of the source's own bytes.
TEST_P(ByteNameCommandLine, ConvertModeWritesTheTexTheDialogProposes) {
    WriteFile(Base() + ".tga", MakeTgaFixture(TTgaSource::RGB, 4, 2));

    const TByteRun Result =
        RunBytes(QUARNEL_HARNESS, {"convert", Base() + ".tga"}, Dir.Path(), {"QUARNEL_HARNESS_ANSWERS=convert"});

    ASSERT_TRUE(Result.Finished);
    EXPECT_EQ(Result.ExitCode, 0);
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
    const std::string Relative = Base().substr(Dir.Path().size() + 1);

    const TByteRun Result = RunBytes(QUARNEL_PROGRAM, {"convert", Relative + ".tex"}, Dir.Path());

    ASSERT_TRUE(Result.Finished);
    EXPECT_TRUE(HoldsBytes(Base() + ".tga", ExpectedTgaOfTex(2, 2, tfRGB, 1, TTgaKind::TrueColor)));
}

TEST_P(ByteNameCommandLine, OpenModeSelectsAndPreviewsTheFile) {
    WriteFile(Base() + ".tex", MakeTex(6, 3, tfRGB, 0, 0, 0, 1));
    WriteFile(Dir.Path("other.tex"), MakeTex(2, 2, tfRGB, 0, 0, 0, 1));

    const TByteRun Result = RunBytes(QUARNEL_HARNESS, {Base() + ".tex"}, "/", {"QUARNEL_HARNESS_REPORT=1"});

    ASSERT_TRUE(Result.Finished) << Joined(Result);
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

INSTANTIATE_TEST_SUITE_P(Names, ByteNameCommandLine,
                         ::testing::Values(TByteName{"Latin1", "", "caf\xE9"},
                                           TByteName{"BrokenUtf8", "", "x\xC3(\xFF"},
                                           TByteName{"InALatin1Folder", "d\xE9j\xE0", "caf\xE9"}),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// The tree shows the file's folder, however far down its siblings push it.
TEST(OpenModeTree, TheFilesFolderIsScrolledIntoView) {
    TScratchDir Dir;
    for (int I = 0; I < 300; ++I)
        std::filesystem::create_directory(Dir.Path("f" + std::to_string(1000 + I)));
    WriteFile(Dir.Path("f1250/pic.tex"), MakeTex(2, 2, tfRGB, 0, 0, 0, 1));

    const TByteRun Result = RunBytes(QUARNEL_HARNESS, {Dir.Path("f1250/pic.tex")}, "/", {"QUARNEL_HARNESS_REPORT=1"});

    ASSERT_TRUE(Result.Finished) << Joined(Result);
    EXPECT_EQ(Reported(Result, "tree"), Dir.Path("f1250"));
    EXPECT_EQ(Reported(Result, "tree shows"), "yes");
    EXPECT_EQ(Reported(Result, "selected"), "1 pic.tex");
}

} // namespace
