// The window's start with a home folder of 20,000 extension-less files, against an empty home folder:
// start_once runs the program's main block and reports when the start's last event was handled (the
// window painted, the loop then quiet for 100 ms). The list shows none of those files (its filter is
// "*.*") and the tree lists folders only, so the start should cost what an empty home costs: the target is
// within 1.5x. The whole process's wall time (with the quiet wait and the shut-down) is given beside it.
// quarnel_bench_startup --start-once=PATH [--scratch=DIR] [--runs=N] [--report=FILE] [--targets=FILE]
#include "BenchSupport.h"

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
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

} // namespace

int main(int argc, char** argv) {
    const std::string StartOnceProgram = bench::Arg(argc, argv, "start-once", "");
    const std::string ReportFile = bench::Arg(argc, argv, "report", "");
    const std::string TargetsFile = bench::Arg(argc, argv, "targets", "");
    const std::string Scratch =
        bench::Arg(argc, argv, "scratch", std::filesystem::temp_directory_path() / "quarnel-bench");
    const int Runs = std::stoi(bench::Arg(argc, argv, "runs", "15"));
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
    bench::WriteTargets(TargetsFile, {{"Start-up with 20,000 extension-less files in the home folder within 1.5x of an "
                                       "empty home folder",
                                       bench::Ratio(FI.Median, EI.Median), FI.Median <= 1.5 * EI.Median}});
    std::fputs(Out.c_str(), stdout);
    if (!ReportFile.empty())
        std::ofstream(ReportFile) << Out;
    return 0;
}
