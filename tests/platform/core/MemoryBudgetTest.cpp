// The image memory budget: what the system and the control groups leave available, and claims that
// together never exceed it.
#include "MemoryBudget.h"
#include "Bitmap.h"
#include "Memory.h"
#include "TexFixtures.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

using namespace platform;
using testsupport::TScratchDir;

namespace {

// Checks the memory figures in two ways: AvailableMemory() reads made-up system files under a
// scratch root, and claims are made directly or through TDynArray and TBitmap. Each table case
// lays out its files, and the result must be the smallest room that the system or a control group
// leaves. Claims add up across the whole process, so the claim tests note the total at their
// start, count from it and end by checking that it is reached again. TBudget replaces the
// machine's own budget for one scope.
constexpr uint64_t MiB = uint64_t{1} << 20;
constexpr uint64_t GiB = uint64_t{1} << 30;

// A folder laid out as the system's /proc and /sys are, holding only the files a case needs.
class TSystemFiles {
public:
    void Put(const std::string& Path, const std::string& Text) {
        // Path starts with a slash, so it is appended as text; joining with the path operator /
        // would drop the scratch folder and point at the real system.
        const std::filesystem::path Full = Dir.Path() + Path;
        std::filesystem::create_directories(Full.parent_path());
        // The stream is a temporary, closed at the end of this statement, so the text is in the
        // file before anything reads it.
        std::ofstream(Full) << Text;
    }
    std::string Root() const { return Dir.Path(); }
    void MemAvailable(uint64_t Bytes) {
        // The figure is in kB: 20 GiB becomes 20971520. Amounts have to be multiples of 1024 to
        // come back exactly. The other lines hold different values, so reading the wrong one
        // shows.
        Put("/proc/meminfo", "MemTotal:       24000000 kB\nMemFree:         1000 kB\nMemAvailable:   " +
                                 std::to_string(Bytes / 1024) + " kB\nBuffers:  10 kB\n");
    }

private:
    TScratchDir Dir;
};

struct TAvailableCase {
    const char* Name;
    std::function<void(TSystemFiles&)> Lay;
    uint64_t Expected;
};
// GoogleTest finds this by argument-dependent lookup and prints the name in place of the struct's
// raw bytes.
inline void PrintTo(const TAvailableCase& C, std::ostream* Out) {
    *Out << C.Name;
}

const TAvailableCase AvailableCases[] = {
    {"NoGroupsTheSystemDecides", [](TSystemFiles& F) { F.MemAvailable(20 * GiB); }, 20 * GiB},
    {"VersionTwoLimitLeavesLess",
     [](TSystemFiles& F) {
         F.MemAvailable(20 * GiB);
         F.Put("/proc/self/cgroup", "0::/user.slice/app.scope\n");
         F.Put("/sys/fs/cgroup/user.slice/app.scope/memory.max", "2147483648\n");
         // 600 MiB used less 400 MiB of page cache counts as 200 MiB, so the 2 GiB limit leaves
         // 1848 MiB.
         F.Put("/sys/fs/cgroup/user.slice/app.scope/memory.current", std::to_string(600 * MiB) + "\n");
         // Page cache is the kernel's to reclaim: it counts as room.
         F.Put("/sys/fs/cgroup/user.slice/app.scope/memory.stat",
               "anon 1000\nfile " + std::to_string(400 * MiB) + "\nkernel 5\n");
         // "max" means no limit, so the parent group takes nothing off the result.
         F.Put("/sys/fs/cgroup/user.slice/memory.max", "max\n");
         F.Put("/sys/fs/cgroup/user.slice/memory.current", "1000\n");
     },
     2 * GiB - 200 * MiB},
    {"VersionTwoAncestorIsTighter",
     [](TSystemFiles& F) {
         F.MemAvailable(20 * GiB);
         F.Put("/proc/self/cgroup", "0::/box/inner\n");
         F.Put("/sys/fs/cgroup/box/inner/memory.max", "max\n");
         F.Put("/sys/fs/cgroup/box/inner/memory.current", std::to_string(100 * MiB) + "\n");
         // The inner group has no limit, so its parent decides, with the parent's own usage: 1024
         // - 300 = 724 MiB.
         F.Put("/sys/fs/cgroup/box/memory.max", std::to_string(GiB) + "\n");
         F.Put("/sys/fs/cgroup/box/memory.current", std::to_string(300 * MiB) + "\n");
     },
     GiB - 300 * MiB},
    {"VersionTwoInsideAContainerReadsTheMountsTop",
     [](TSystemFiles& F) {
         F.MemAvailable(20 * GiB);
         // The group path is just the root, so the files lie directly in the mount: 512 - 12 = 500
         // MiB.
         F.Put("/proc/self/cgroup", "0::/\n");
         F.Put("/sys/fs/cgroup/memory.max", std::to_string(512 * MiB) + "\n");
         F.Put("/sys/fs/cgroup/memory.current", std::to_string(12 * MiB) + "\n");
     },
     500 * MiB},
    {"VersionOneHierarchicalLimit",
     [](TSystemFiles& F) {
         F.MemAvailable(20 * GiB);
         F.Put("/proc/self/cgroup", "9:pids:/\n4:memory:/jobs/one\n1:cpu,cpuacct:/\n");
         // This is 2^63 - 4096, far above any real memory. The limit that counts here is
         // hierarchical_memory_limit in memory.stat.
         F.Put("/sys/fs/cgroup/memory/jobs/one/memory.limit_in_bytes", "9223372036854771712\n");
         F.Put("/sys/fs/cgroup/memory/jobs/one/memory.usage_in_bytes", std::to_string(900 * MiB) + "\n");
         // total_cache is the figure to subtract, not the "cache 1" before it: 900 - 800 = 100 MiB
         // used, out of 4 GiB.
         F.Put("/sys/fs/cgroup/memory/jobs/one/memory.stat", "cache 1\nrss 2\nhierarchical_memory_limit " +
                                                                 std::to_string(4 * GiB) + "\ntotal_cache " +
                                                                 std::to_string(800 * MiB) + "\ntotal_rss 3\n");
     },
     4 * GiB - 100 * MiB},
    {"VersionOneWithoutALimit",
     [](TSystemFiles& F) {
         F.MemAvailable(3 * GiB);
         F.Put("/proc/self/cgroup", "4:memory:/\n");
         F.Put("/sys/fs/cgroup/memory/memory.limit_in_bytes", "9223372036854771712\n");
         F.Put("/sys/fs/cgroup/memory/memory.usage_in_bytes", "1000\n");
     },
     3 * GiB},
    {"TheSystemHasLessThanTheGroup",
     [](TSystemFiles& F) {
         F.MemAvailable(700 * MiB);
         F.Put("/proc/self/cgroup", "0::/g\n");
         F.Put("/sys/fs/cgroup/g/memory.max", std::to_string(2 * GiB) + "\n");
         F.Put("/sys/fs/cgroup/g/memory.current", "0\n");
     },
     700 * MiB},
    {"AGroupOverItsLimitLeavesNothing",
     [](TSystemFiles& F) {
         F.MemAvailable(20 * GiB);
         F.Put("/proc/self/cgroup", "0::/g\n");
         F.Put("/sys/fs/cgroup/g/memory.max", std::to_string(GiB) + "\n");
         // Usage is five bytes over the limit. An unsigned limit minus usage would wrap to nearly
         // 2^64, so the answer has to stop at zero.
         F.Put("/sys/fs/cgroup/g/memory.current", std::to_string(GiB + 5) + "\n");
     },
     0},
};

class Available : public ::testing::TestWithParam<TAvailableCase> {};

INSTANTIATE_TEST_SUITE_P(Systems, Available, ::testing::ValuesIn(AvailableCases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

TEST_P(Available, IsTheTightestOfSystemAndGroups) {
    TSystemFiles Files;
    GetParam().Lay(Files);
    EXPECT_EQ(AvailableMemory(Files.Root()), GetParam().Expected);
}

TEST(Available, TheRunningSystemReportsSomething) {
    EXPECT_GT(AvailableMemory(), 16 * MiB);
    // Strictly less: the image budget does not hand out all the memory that is available.
    EXPECT_LT(ImageMemoryLeft(), AvailableMemory());
}

// On the machine's own budget, claims in quick succession share one reading of the system's figures; none
// of them is granted beyond what is left, and one that takes much of it is decided on a fresh reading.
TEST(Available, ClaimsInQuickSuccessionStayWithinWhatIsLeft) {
    const uint64_t Before = ClaimedImageMemory();
    for (int I = 0; I < 100; ++I) {
        ClaimImageMemory(2 * MiB);
        ReleaseImageMemory(2 * MiB);
    }
    const uint64_t Left = ImageMemoryLeft();
    ASSERT_GT(Left, 64 * MiB);
    // Half as much again as what is left, so small changes in the system's figures between two
    // readings do not alter the outcome.
    EXPECT_THROW(ClaimImageMemory(Left + Left / 2), EOutOfMemory);
    EXPECT_FALSE(ImageMemoryFits(Left + Left / 2));
    ClaimImageMemory(Left / 4);
    // With a quarter already held, this would bring the total to 1.25 times Left.
    EXPECT_THROW(ClaimImageMemory(Left), EOutOfMemory);
    ReleaseImageMemory(Left / 4);
    // Only granted claims were released, so the total matches only if the refused ones were never
    // counted.
    EXPECT_EQ(ClaimedImageMemory(), Before);
}

// Sets the limit for a scope; the destructor lifts it with 0 even when a failed assertion leaves
// the test early.
struct TBudget {
    explicit TBudget(uint64_t Bytes) { SetImageMemoryLimitForTesting(Bytes); }
    ~TBudget() { SetImageMemoryLimitForTesting(0); }
};

TEST(ImageBudget, CoversEveryBufferHeldAtOnce) {
    const uint64_t Before = ClaimedImageMemory();
    // The limit covers everything claimed in the process, so what is already held is added to
    // leave exactly 10000 bytes.
    TBudget Budget(Before + 10000);
    TDynArray<uint8_t> Record;
    Record.SetLength(6000);
    TBitmap Picture;
    // Rows of 300 bytes: 34 of them do not fit beside the record's 6000 and what was held before...
    EXPECT_THROW(Picture.SetSize(100, 34), EOutOfMemory);
    EXPECT_TRUE(Picture.Empty());
    Picture.SetSize(100, 13); // 13 do
    EXPECT_EQ(ClaimedImageMemory(), Before + 6000 + 3900);
    TDynArray<uint8_t> Copy;
    // 9900 bytes are held, and a copy needs 6000 of its own.
    EXPECT_THROW(Copy = Record, EOutOfMemory);
    // ...and what is given back is there to be claimed again.
    Record.Clear();
    // Only the picture's 3900 bytes remain, so 6000 more make 9900 and fit.
    EXPECT_NO_THROW(Copy.SetLength(6000));
    Picture.SetSize(0, 0);
    Copy.Clear();
    EXPECT_EQ(ClaimedImageMemory(), Before);
}

TEST(ImageBudget, ABufferSizedAfreshCountsOnlyOnce) {
    const uint64_t Before = ClaimedImageMemory();
    TBudget Budget(Before + 5 * MiB);
    TDynArray<uint8_t> A;
    A.SetLengthForOverwrite(4 * MiB);
    // Old contents need not survive here. Holding both blocks at once would take 9 MiB of the 5
    // allowed.
    EXPECT_NO_THROW(A.SetLengthForOverwrite(5 * MiB)); // the old 4 MiB go before the new are claimed
    EXPECT_THROW(A.SetLength(5 * MiB + 1), EOutOfMemory);
    // The refused growth leaves the array at its former length.
    EXPECT_EQ(A.Length(), 5 * MiB);
    A.Clear();
    EXPECT_EQ(ClaimedImageMemory(), Before);
}

} // namespace
