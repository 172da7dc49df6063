// The window's start with a home folder of 20,000 extension-less files, against an empty home folder:
// start_once runs the program's main block and reports when the start's last event was handled (the
// window painted, the loop then quiet for 100 ms). The list shows none of those files (its filter is
// "*.*") and the tree lists folders only, so the start should cost what an empty home costs: the target is
// within 1.5x. The whole process's wall time (with the quiet wait and the shut-down) is given beside it.
// With --start-phases and --convert-input, also where the start of a command-line conversion goes:
// start_phases (the main block with the time of each step) run as "convert FILE" on a copy of the input,
// with an empty home folder, its steps' medians.
// quarnel_bench_startup --start-once=PATH [--scratch=DIR] [--runs=N] [--report=FILE] [--targets=FILE]
//                       [--start-phases=PATH --convert-input=FILE]
#include "BenchSupport.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

constexpr int FileCount = 20000;

void MakeHome(const std::string& Folder, int Files) {
    std::filesystem::create_directories(Folder);
    for (int I = 0; I < Files; ++I) {
        const std::string Name = Folder + "/file" + std::to_string(100000 + I);
        if (!std::filesystem::exists(Name))
            std::ofstream(Name) << "some text that could be anything\n";
    }
}

struct TStart {
    bool Ok = false;
    double IdleMs = 0, ProcessMs = 0;
};

// One start with HOME at Home: start_once's own report and the wall time of the whole process.
TStart StartOnce(const std::string& Program, const std::string& Home) {
    TStart Result;
    int Pipe[2];
    if (pipe(Pipe) != 0)
        return Result;
    timespec Now{};
    clock_gettime(CLOCK_MONOTONIC, &Now);
    const std::string Spawned = std::to_string(int64_t(Now.tv_sec) * 1000000000 + Now.tv_nsec);
    setenv("HOME", Home.c_str(), 1);
    setenv("QUARNEL_BENCH_SPAWNED_NS", Spawned.c_str(), 1);
    posix_spawn_file_actions_t Actions;
    posix_spawn_file_actions_init(&Actions);
    posix_spawn_file_actions_adddup2(&Actions, Pipe[1], 1);
    posix_spawn_file_actions_addclose(&Actions, Pipe[0]);
    posix_spawn_file_actions_addopen(&Actions, 2, "/dev/null", O_WRONLY, 0);
    const auto Start = std::chrono::steady_clock::now();
    char* Argv[] = {const_cast<char*>(Program.c_str()), nullptr};
    pid_t Pid = 0;
    const int Failed = posix_spawn(&Pid, Program.c_str(), &Actions, nullptr, Argv, environ);
    posix_spawn_file_actions_destroy(&Actions);
    close(Pipe[1]);
    std::string Output;
    char Buffer[256];
    ssize_t Got;
    while (!Failed && (Got = read(Pipe[0], Buffer, sizeof Buffer)) > 0)
        Output.append(Buffer, size_t(Got));
    close(Pipe[0]);
    int Status = 0;
    if (Failed || waitpid(Pid, &Status, 0) != Pid || !WIFEXITED(Status) || WEXITSTATUS(Status) != 0)
        return Result;
    Result.ProcessMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - Start).count();
    Result.Ok = std::sscanf(Output.c_str(), "idle after %lf ms", &Result.IdleMs) == 1;
    return Result;
}

struct TPhases {
    bool Ok = false;
    std::vector<std::pair<std::string, double>> Steps; // name, milliseconds since the spawn
    double ProcessMs = 0;
};

// One run of start_phases with Argv, HOME at Home: the steps it reports and the whole process's time.
TPhases RunPhases(const std::vector<std::string>& Argv, const std::string& Home) {
    TPhases Result;
    int Pipe[2];
    if (pipe(Pipe) != 0)
        return Result;
    setenv("HOME", Home.c_str(), 1);
    posix_spawn_file_actions_t Actions;
    posix_spawn_file_actions_init(&Actions);
    posix_spawn_file_actions_adddup2(&Actions, Pipe[1], 2);
    posix_spawn_file_actions_addclose(&Actions, Pipe[0]);
    posix_spawn_file_actions_addopen(&Actions, 1, "/dev/null", O_WRONLY, 0);
    std::vector<char*> Args;
    for (const auto& A : Argv)
        Args.push_back(const_cast<char*>(A.c_str()));
    Args.push_back(nullptr);
    timespec Now{};
    clock_gettime(CLOCK_MONOTONIC, &Now);
    setenv("QUARNEL_BENCH_SPAWNED_NS", std::to_string(int64_t(Now.tv_sec) * 1000000000 + Now.tv_nsec).c_str(), 1);
    const auto Start = std::chrono::steady_clock::now();
    pid_t Pid = 0;
    const int Failed = posix_spawn(&Pid, Args[0], &Actions, nullptr, Args.data(), environ);
    posix_spawn_file_actions_destroy(&Actions);
    close(Pipe[1]);
    std::string Output;
    char Buffer[512];
    ssize_t Got;
    while (!Failed && (Got = read(Pipe[0], Buffer, sizeof Buffer)) > 0)
        Output.append(Buffer, size_t(Got));
    close(Pipe[0]);
    int Status = 0;
    if (Failed || waitpid(Pid, &Status, 0) != Pid || !WIFEXITED(Status) || WEXITSTATUS(Status) != 0)
        return Result;
    Result.ProcessMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - Start).count();
    size_t At = 0;
    while ((At = Output.find("phase ", At)) != std::string::npos) {
        char Name[64];
        double Ms = 0;
        if (std::sscanf(Output.c_str() + At, "phase %63s %lf", Name, &Ms) == 2)
            Result.Steps.emplace_back(Name, Ms);
        At += 6;
    }
    Result.Ok = !Result.Steps.empty();
    return Result;
}

// What each step of a command-line conversion's start takes, from the spawn to the exit.
std::string ConvertPhases(const std::string& Program, const std::string& Input, const std::string& Scratch,
                          const std::string& Home, int Runs) {
    const std::string Folder = Scratch + "/phases";
    std::filesystem::create_directories(Folder);
    const std::string Tex = Folder + "/t.tex", Tga = Folder + "/t.tga";
    std::filesystem::copy_file(Input, Tex, std::filesystem::copy_options::overwrite_existing);
    const char* Labels[][2] = {
        {"libraries-loaded", "the program and its libraries loaded and linked (from the spawn)"},
        {"application-object", "the application object: Qt's platform plugin, title, font chosen"},
        {"font-found", "the font looked up and loaded (fontconfig's configuration and cache, FreeType)"},
        {"main-window", "the main window created (its controls, captions measured, the tree's first folders)"},
        {"conversion-dialog", "the conversion dialog created"},
        {"message-loop", "the message loop: the window shown, the conversion (FormShow), the end"},
        {"windows-destroyed", "both windows destroyed"},
        {"exit", "the process's own end (libraries' destructors, memory given back)"}};
    std::map<std::string, std::vector<double>> Times;
    std::vector<double> Whole;
    for (int Run = -1; Run < Runs; ++Run) {
        std::filesystem::remove(Tga);
        const TPhases P = RunPhases({Program, "convert", Tex}, Home);
        if (!P.Ok || !std::filesystem::exists(Tga))
            return "\nstart_phases failed\n";
        if (Run < 0)
            continue;
        double Before = 0;
        for (const auto& [Name, Ms] : P.Steps) {
            Times[Name].push_back(Ms - Before);
            Before = Ms;
        }
        Times["exit"].push_back(P.ProcessMs - Before);
        Whole.push_back(P.ProcessMs);
    }
    const bench::TStats All = bench::StatsOf(Whole);
    std::string Out =
        "\n### Start of `quarnel convert` (a 1024 x 1024 RGBA texture to TGA; milliseconds: median / min / "
        "max over " +
        std::to_string(Runs) + " runs)\n\n| step | median / min / max | share of the median |\n|---|---|---|\n";
    for (const auto& Label : Labels) {
        const bench::TStats S = bench::StatsOf(Times[Label[0]]);
        Out += std::string("| ") + Label[1] + " | " + bench::Spread(S) + " | " +
               bench::Fixed(100 * S.Median / All.Median, 0) + " % |\n";
    }
    Out += "| the whole process | " + bench::Spread(All) + " | |\n";
    return Out;
}

} // namespace

int main(int argc, char** argv) {
    const std::string StartOnceProgram = bench::Arg(argc, argv, "start-once", "");
    const std::string ReportFile = bench::Arg(argc, argv, "report", "");
    const std::string TargetsFile = bench::Arg(argc, argv, "targets", "");
    const std::string Scratch =
        bench::Arg(argc, argv, "scratch", std::filesystem::temp_directory_path() / "quarnel-bench");
    const int Runs = std::stoi(bench::Arg(argc, argv, "runs", "15"));
    const std::string PhasesProgram = bench::Arg(argc, argv, "start-phases", "");
    const std::string ConvertInput = bench::Arg(argc, argv, "convert-input", "");
    if (StartOnceProgram.empty()) {
        std::fprintf(stderr, "usage: %s --start-once=PATH [--scratch=DIR] [--runs=N] [--report=FILE]\n", argv[0]);
        return 2;
    }
    const std::string Empty = std::filesystem::absolute(Scratch + "/home-empty");
    const std::string Full = std::filesystem::absolute(Scratch + "/home-20000");
    MakeHome(Empty, 0);
    MakeHome(Full, FileCount);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);

    // The two homes take turns, so that a machine busy for a while weighs on both alike; one start each
    // first warms the caches.
    std::vector<double> EmptyIdle, FullIdle, EmptyProcess, FullProcess;
    for (int Run = -1; Run < Runs; ++Run) {
        const TStart E = StartOnce(StartOnceProgram, Empty);
        const TStart F = StartOnce(StartOnceProgram, Full);
        if (!E.Ok || !F.Ok) {
            std::fprintf(stderr, "start_once failed\n");
            return 1;
        }
        if (Run < 0)
            continue;
        EmptyIdle.push_back(E.IdleMs);
        FullIdle.push_back(F.IdleMs);
        EmptyProcess.push_back(E.ProcessMs);
        FullProcess.push_back(F.ProcessMs);
    }
    const bench::TStats EI = bench::StatsOf(EmptyIdle), FI = bench::StatsOf(FullIdle);
    const bench::TStats EP = bench::StatsOf(EmptyProcess), FP = bench::StatsOf(FullProcess);
    std::string Out = "\n### Start-up (milliseconds: median / min / max)\n\n"
                      "| home folder | window up and idle | vs empty home (target 1.5x) | whole process |\n"
                      "|---|---|---|---|\n";
    Out += "| empty | " + bench::Spread(EI) + " | | " + bench::Spread(EP) + " |\n";
    Out += "| 20,000 extension-less files | " + bench::Spread(FI) + " | " + bench::Ratio(FI.Median, EI.Median) + " | " +
           bench::Spread(FP) + " |\n";
    if (!PhasesProgram.empty() && !ConvertInput.empty())
        Out += ConvertPhases(PhasesProgram, ConvertInput, Scratch, Empty, 2 * Runs);
    bench::WriteTargets(TargetsFile, {{"Start-up with 20,000 extension-less files in the home folder within 1.5x of an "
                                       "empty home folder",
                                       bench::Ratio(FI.Median, EI.Median), FI.Median <= 1.5 * EI.Median}});
    std::fputs(Out.c_str(), stdout);
    if (!ReportFile.empty())
        std::ofstream(ReportFile) << Out;
    return 0;
}
