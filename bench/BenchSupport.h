// What the benchmark programs share: a reporter that keeps every repetition's time, medians with their
// spread, memory of the kind the program's image buffers get, whole-process timing (with the child's peak
// resident memory), the targets' table, and a small table writer.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace bench {

struct TStats {
    double Median = 0, Min = 0, Max = 0;
    bool Valid = false;
};

inline TStats StatsOf(std::vector<double> V) {
    TStats S;
    if (V.empty())
        return S;
    std::sort(V.begin(), V.end());
    S.Min = V.front();
    S.Max = V.back();
    const std::size_t N = V.size();
    S.Median = N % 2 ? V[N / 2] : (V[N / 2 - 1] + V[N / 2]) / 2;
    S.Valid = true;
    return S;
}

// Keeps the time per iteration (milliseconds) of every repetition, by the registered name.
class TCollectingReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& Runs) override {
        for (const Run& R : Runs)
            if (R.run_type == Run::RT_Iteration && !R.error_occurred)
                Times[R.run_name.function_name].push_back(R.GetAdjustedRealTime());
        ConsoleReporter::ReportRuns(Runs);
    }
    TStats Get(const std::string& Name) const {
        const auto It = Times.find(Name);
        return It == Times.end() ? TStats{} : StatsOf(It->second);
    }
    std::map<std::string, std::vector<double>> Times;
};

// Memory of the kind the program's image buffers get (platform/core/Memory): from 1 MiB on a mapping in
// whole 2 MiB units, advised for transparent huge pages; below that the heap. Floors that stand for a
// load or a copy use it, so that both sides pay for the same kind of page.
class TBlock {
public:
    // Touched: every page faulted in now, so that a timing over the block finds it warm.
    explicit TBlock(uint64_t Bytes, bool Touched = false);
    ~TBlock();
    TBlock(const TBlock&) = delete;
    TBlock& operator=(const TBlock&) = delete;
    uint8_t* Data() const { return FData; }
    uint64_t Bytes() const { return FBytes; }

private:
    uint8_t* FData = nullptr;
    uint64_t FBytes = 0, FLength = 0;
};

// A timed region without the cost of making and dropping fresh memory: Google Benchmark's pause around
// what is not to be measured.
template <class F> void Untimed(benchmark::State& State, F&& Work) {
    State.PauseTiming();
    Work();
    State.ResumeTiming();
}

struct TProcessRun {
    TStats Ms;
    long PeakKiB = 0; // largest of the runs
    bool Ok = false;
};

// Takes --Key=value out of the arguments (so Google Benchmark does not see it); Default when absent.
std::string Arg(int& argc, char** argv, const char* Key, const std::string& Default);

// Runs Argv Runs times as a whole process (output discarded): wall time and peak resident memory.
// Before runs ahead of each start, untimed (removing the last run's output, say).
TProcessRun TimeProcess(const std::vector<std::string>& Argv, int Runs, const std::function<void()>& Before = {});

// One row of the targets' table: what is held to what, the ratio measured, and whether it is met.
struct TTarget {
    std::string What, Measured;
    bool Met = false;
};
// Writes the rows to File (appending), one table row each, for scripts/bench.sh to gather.
void WriteTargets(const std::string& File, const std::vector<TTarget>& Rows);

inline std::string Fixed(double V, int Digits) {
    char Buf[64];
    std::snprintf(Buf, sizeof Buf, "%.*f", Digits, V);
    return Buf;
}

inline std::string Ratio(double Ours, double Reference) {
    return Reference > 0 ? Fixed(Ours / Reference, 2) + "x" : "n/a";
}

inline std::string Spread(const TStats& S) {
    return S.Valid ? Fixed(S.Median, 2) + " / " + Fixed(S.Min, 2) + " / " + Fixed(S.Max, 2) : "n/a";
}

} // namespace bench
