// Faults for the whole program: a disk that fills up after N bytes, a lowered image memory limit, and
// checks that a failed write left nothing behind.
#pragma once

#include "FileStream.h"
#include "Memory.h"
#include "TexFixtures.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace testsupport {

// Every created stream stores at most Bytes bytes in all while this lives.
class TDiskFullAfter {
public:
    explicit TDiskFullAfter(int64_t Bytes) { platform::TFileStream::FailWritesAfterForTesting(Bytes); }
    ~TDiskFullAfter() { Clear(); }
    TDiskFullAfter(const TDiskFullAfter&) = delete;
    TDiskFullAfter& operator=(const TDiskFullAfter&) = delete;
    static void Clear() { platform::TFileStream::FailWritesAfterForTesting(-1); }
};

class TImageMemoryLimit {
public:
    explicit TImageMemoryLimit(uint64_t Bytes) { platform::SetImageMemoryLimitForTesting(Bytes); }
    ~TImageMemoryLimit() { platform::SetImageMemoryLimitForTesting(0); }
    TImageMemoryLimit(const TImageMemoryLimit&) = delete;
    TImageMemoryLimit& operator=(const TImageMemoryLimit&) = delete;
};

// The writers' temporary files are hidden names beside their targets.
inline std::vector<std::string> Leftovers(const TScratchDir& Dir) {
    std::vector<std::string> Hidden;
    for (const auto& Name : Dir.Entries())
        if (!Name.empty() && Name[0] == '.')
            Hidden.push_back(Name);
    return Hidden;
}

inline ::testing::AssertionResult NoLeftovers(const TScratchDir& Dir) {
    const auto Hidden = Leftovers(Dir);
    if (Hidden.empty())
        return ::testing::AssertionSuccess();
    auto Failure = ::testing::AssertionFailure() << "left behind:";
    for (const auto& Name : Hidden)
        Failure << " " << Name;
    return Failure;
}

// Content that no conversion would write, so a file that still holds it was not touched.
inline TBytes OldContent(size_t Bytes, uint8_t Seed) {
    TBytes Out(Bytes);
    for (size_t I = 0; I < Bytes; ++I)
        Out[I] = static_cast<uint8_t>(Seed + I * 7);
    return Out;
}

// A file's bytes; empty for a folder or nothing.
inline TBytes BytesIfFile(const std::string& Path) {
    return std::filesystem::is_regular_file(Path) ? ReadFile(Path) : TBytes{};
}

inline uint64_t PeakResidentBytes() {
    rusage Usage{};
    getrusage(RUSAGE_SELF, &Usage);
    return uint64_t(Usage.ru_maxrss) * 1024;
}

inline bool RunningAsRoot() {
    return geteuid() == 0;
}

} // namespace testsupport
