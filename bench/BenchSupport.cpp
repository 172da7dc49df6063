/*
 * Gets large buffers from the kernel and small ones from the heap, times child processes from
 * spawn to reaping, and appends result rows to a table. The parts share no state, but Arg edits
 * argc and argv in place, so it has to run before any other parser reads them. A failed process
 * run is reported through the Ok flag, a failed allocation by std::bad_alloc.
 */
#include "BenchSupport.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <new>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace bench {

namespace {

constexpr uint64_t MapThreshold = uint64_t{1} << 20;
constexpr uint64_t MapGranule = uint64_t{2} << 20;

} // namespace

TBlock::TBlock(uint64_t Bytes, bool Touched) : FBytes(Bytes) {
    if (Bytes >= MapThreshold) {
        // Rounds up to a whole granule, a power of two: 3 MiB becomes 4 MiB, 2 MiB stays as it is.
        // A non-zero FLength also tells the destructor to unmap rather than free.
        FLength = (Bytes + MapGranule - 1) & ~(MapGranule - 1);
        void* P = mmap(nullptr, FLength, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (P == MAP_FAILED)
            throw std::bad_alloc();
        madvise(P, FLength, MADV_HUGEPAGE);
        FData = static_cast<uint8_t*>(P);
    } else {
        // malloc(0) may return null, which the check below would take for exhausted memory.
        FData = static_cast<uint8_t*>(std::malloc(Bytes ? Bytes : 1));
        if (!FData)
            throw std::bad_alloc();
    }
    if (Touched)
        std::memset(FData, 0x5A, Bytes);
}

TBlock::~TBlock() {
    if (FLength)
        munmap(FData, FLength);
    else
        std::free(FData);
}

void WriteTargets(const std::string& File, const std::vector<TTarget>& Rows) {
    if (File.empty())
        return;
    std::ofstream Out(File, std::ios::app);
    for (const TTarget& Row : Rows)
        Out << "| " << Row.What << " | " << Row.Measured << " | " << (Row.Met ? "met" : "not met") << " |\n";
}

TProcessRun TimeProcess(const std::vector<std::string>& Argv, int Runs, const std::function<void()>& Before) {
    TProcessRun Result;
    std::vector<double> Times;
    for (int I = 0; I < Runs; ++I) {
        if (Before)
            Before();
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
        const int Spawned = posix_spawnp(&Pid, Args[0], &Actions, nullptr, Args.data(), environ);
        posix_spawn_file_actions_destroy(&Actions);
        // One failed run discards the whole series: Ok stays false and Ms invalid, even if earlier
        // runs succeeded.
        if (Spawned != 0)
            return Result;
        int Status = 0;
        rusage Usage{};
        // wait4 returns this child's own usage, so the peak is not mixed with that of earlier
        // children.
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
            std::string V = argv[I] + Prefix.size();
            // The value is already copied, so closing the gap cannot harm it. Only the first match
            // is removed; a repeated key stays in argv.
            for (int J = I; J + 1 < argc; ++J)
                argv[J] = argv[J + 1];
            --argc;
            return V;
        }
    return Default;
}

} // namespace bench
