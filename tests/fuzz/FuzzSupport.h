// Shared pieces of the fuzz targets: a private scratch folder, the input written to a file (the readers
// take file names), a memory cap, the message box silenced, and the check that stops the run.
#pragma once

#include "Memory.h"
#include "Messages.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>

#define FUZZ_CHECK(Cond)                                                                                               \
    do {                                                                                                               \
        if (!(Cond)) {                                                                                                 \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #Cond);                              \
            __builtin_trap();                                                                                          \
        }                                                                                                              \
    } while (0)

// The oracles' own loops would otherwise drown the coverage feedback (and the speed) of the code under
// test.
#if defined(__clang__)
#define FUZZ_ORACLE __attribute__((no_sanitize("coverage")))
#else
#define FUZZ_ORACLE
#endif

namespace fuzz {

// One folder per process, in memory when /dev/shm is there, removed at exit.
inline const std::string& ScratchDir() {
    static const std::string Dir = [] {
        std::string Template =
            (access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp") + std::string("/quarnel-fuzz-XXXXXX");
        if (!mkdtemp(Template.data())) {
            std::perror("mkdtemp");
            std::abort();
        }
        static std::string Kept = Template;
        std::atexit([] {
            std::error_code Ignored;
            std::filesystem::remove_all(Kept, Ignored);
        });
        return Template;
    }();
    return Dir;
}

inline std::string ScratchPath(const char* Name) {
    return ScratchDir() + "/" + Name;
}

inline std::string WriteInput(const char* Name, const uint8_t* Data, std::size_t Size) {
    const std::string Path = ScratchPath(Name);
    FILE* F = std::fopen(Path.c_str(), "wb");
    FUZZ_CHECK(F != nullptr);
    if (Size)
        FUZZ_CHECK(std::fwrite(Data, 1, Size, F) == Size);
    FUZZ_CHECK(std::fclose(F) == 0);
    return Path;
}

// With QUARNEL_FUZZ_REAL_BUDGET set, the targets run on the machine's own memory budget (inside a memory
// control group: scripts/fuzz.sh --real-budget), not on the lowered one they take otherwise.
inline bool RealBudget() {
    static const bool Real = std::getenv("QUARNEL_FUZZ_REAL_BUDGET") != nullptr;
    return Real;
}

// Huge headers must take the out-of-memory paths instead of the fuzzer's memory; the message box of the
// TEX writer must not wait for anyone.
inline void Setup(uint64_t MemoryLimit) {
    static const bool Done = [MemoryLimit] {
        if (!RealBudget())
            platform::SetImageMemoryLimitForTesting(MemoryLimit);
        platform::SetShowMessageHandler([](const std::string&) {});
        return true;
    }();
    (void)Done;
}

// A fixed image memory budget for one scope, for the targets that drive the out-of-memory paths; the
// budget the run started on afterwards.
class TBudget {
public:
    explicit TBudget(uint64_t Bytes) { platform::SetImageMemoryLimitForTesting(Bytes); }
    ~TBudget() { platform::SetImageMemoryLimitForTesting(0); }
    TBudget(const TBudget&) = delete;
    TBudget& operator=(const TBudget&) = delete;
};

// Input bytes read little-endian, 0 past the end: what a short file supplies.
struct TBytes {
    const uint8_t* Data;
    std::size_t Size;
    FUZZ_ORACLE uint8_t At(uint64_t I) const { return I < Size ? Data[I] : 0; }
    FUZZ_ORACLE uint16_t U16(uint64_t I) const { return static_cast<uint16_t>(At(I) | (At(I + 1) << 8)); }
    FUZZ_ORACLE uint32_t U32(uint64_t I) const {
        return static_cast<uint32_t>(U16(I)) | (static_cast<uint32_t>(U16(I + 2)) << 16);
    }
};

// Comparing whole buffers against the input can take long for a huge header over a short file; past
// the bytes the file supplies, the zeros are checked for this much at most.
constexpr uint64_t ZeroTailChecked = uint64_t{1} << 20;

// Got[0 .. Count) equals the file's bytes from Start on (0 past its end); beyond what the file supplies
// only ZeroTailChecked bytes are looked at.
FUZZ_ORACLE inline bool SameAsFile(const uint8_t* Got, const TBytes& File, uint64_t Start, uint64_t Count) {
    const uint64_t Supplied = Start < File.Size ? std::min<uint64_t>(Count, File.Size - Start) : 0;
    if (Supplied && std::memcmp(Got, File.Data + Start, Supplied) != 0)
        return false;
    const uint64_t End = std::min<uint64_t>(Count, Supplied + ZeroTailChecked);
    for (uint64_t I = Supplied; I < End; ++I)
        if (Got[I] != 0)
            return false;
    return true;
}

} // namespace fuzz
