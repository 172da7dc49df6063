/*
 * Times whole child processes and takes benchmark options out of the command line. TimeProcess
 * runs the command once per repetition, strictly one after another, and reduces the times with
 * StatsOf only after the last one. The first child that fails to start or exits nonzero ends the
 * measurement with Ok still false.
 */
#include "BenchSupport.h"

#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace bench {

TProcessRun TimeProcess(const std::vector<std::string>& Argv, int Runs) {
    TProcessRun Result;
    std::vector<double> Times;
    for (int I = 0; I < Runs; ++I) {
        std::vector<char*> Args;
        for (const auto& A : Argv)
            Args.push_back(const_cast<char*>(A.c_str()));
        Args.push_back(nullptr);
        posix_spawn_file_actions_t Actions;
        posix_spawn_file_actions_init(&Actions);
        posix_spawn_file_actions_addopen(&Actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&Actions, 2, "/dev/null", O_WRONLY, 0);
        const auto Start = std::chrono::steady_clock::now();
        pid_t Pid = 0;
        // Argv needs at least one element, since Args[0] names the program; without a slash it is
        // searched for in PATH.
        const int Spawned = posix_spawnp(&Pid, Args[0], &Actions, nullptr, Args.data(), environ);
        posix_spawn_file_actions_destroy(&Actions);
        if (Spawned != 0)
            return Result;
        int Status = 0;
        rusage Usage{};
        // wait4 gives the usage of this child alone, so earlier children cannot raise its peak.
        if (wait4(Pid, &Status, 0, &Usage) != Pid || !WIFEXITED(Status) || WEXITSTATUS(Status) != 0)
            return Result;
        Times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - Start).count());
        Result.PeakKiB = std::max(Result.PeakKiB, Usage.ru_maxrss);
    }
    Result.Ms = StatsOf(Times);
    Result.Ok = true;
    return Result;
}

std::string Arg(int& argc, char** argv, const char* Key, const std::string& Default) {
    const std::string Prefix = std::string("--") + Key + "=";
    for (int I = 1; I < argc; ++I)
        if (std::strncmp(argv[I], Prefix.c_str(), Prefix.size()) == 0) {
            // For Key "runs" the prefix has 7 characters, so --runs=5 yields "5"; a later
            // duplicate stays in argv.
            std::string V = argv[I] + Prefix.size();
            for (int J = I; J + 1 < argc; ++J)
                argv[J] = argv[J + 1];
            --argc;
            return V;
        }
    return Default;
}

} // namespace bench
