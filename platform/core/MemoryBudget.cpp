#include "MemoryBudget.h"

#include "Memory.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <fcntl.h>
#include <limits>
#include <mutex>
#include <optional>
#include <sstream>
#include <time.h>
#include <unistd.h>
#include <vector>

namespace platform {
namespace {

constexpr uint64_t Unlimited = std::numeric_limits<uint64_t>::max();

// Claims below this are granted without looking at the system: reading its figures costs more than such
// a buffer, and they are counted all the same.
constexpr uint64_t SmallClaim = uint64_t{1} << 20;

std::atomic<uint64_t> Claimed{0};
std::atomic<uint64_t> TestLimit{0};
std::mutex ClaimMutex;

std::optional<std::string> ReadText(const std::string& Path) {
    const int Fd = ::open(Path.c_str(), O_RDONLY | O_CLOEXEC);
    if (Fd < 0)
        return std::nullopt;
    std::string Text;
    char Buffer[4096];
    for (;;) {
        const ssize_t N = ::read(Fd, Buffer, sizeof Buffer);
        if (N <= 0)
            break;
        Text.append(Buffer, size_t(N));
    }
    ::close(Fd);
    return Text;
}

// A file holding one number, or "max" for none.
std::optional<uint64_t> ReadNumber(const std::string& Path) {
    const auto Text = ReadText(Path);
    if (!Text)
        return std::nullopt;
    if (Text->compare(0, 3, "max") == 0)
        return Unlimited;
    char* End = nullptr;
    const unsigned long long V = std::strtoull(Text->c_str(), &End, 10);
    if (End == Text->c_str())
        return std::nullopt;
    return uint64_t(V);
}

// The value of "Key value" (or "Key: value kB") lines, as cgroup statistics and /proc/meminfo write them.
std::optional<uint64_t> FieldOf(const std::string& Text, const std::string& Key) {
    std::istringstream Lines(Text);
    std::string Line;
    while (std::getline(Lines, Line)) {
        if (Line.compare(0, Key.size(), Key) != 0 || Line.size() == Key.size() ||
            (Line[Key.size()] != ' ' && Line[Key.size()] != ':'))
            continue;
        const char* At = Line.c_str() + Key.size() + 1;
        char* End = nullptr;
        const unsigned long long V = std::strtoull(At, &End, 10);
        if (End == At)
            return std::nullopt;
        return uint64_t(V);
    }
    return std::nullopt;
}

uint64_t RoomUnder(uint64_t Limit, uint64_t Usage, uint64_t Cache) {
    if (Limit == Unlimited)
        return Unlimited;
    const uint64_t Held = Usage > Cache ? Usage - Cache : 0;
    return Limit > Held ? Limit - Held : 0;
}

// A version 2 group and each of its ancestors has its own limit; the tightest one counts.
uint64_t RoomInGroupV2(const std::string& Mount, std::string Path) {
    uint64_t Room = Unlimited;
    for (;;) {
        const std::string Folder = Mount + (Path == "/" ? "" : Path);
        const auto Max = ReadNumber(Folder + "/memory.max");
        const auto Current = ReadNumber(Folder + "/memory.current");
        if (Max && Current) {
            const auto Stat = ReadText(Folder + "/memory.stat");
            const uint64_t File = Stat ? FieldOf(*Stat, "file").value_or(0) : 0;
            Room = std::min(Room, RoomUnder(*Max, *Current, File));
        }
        if (Path.empty() || Path == "/")
            break;
        const auto Slash = Path.find_last_of('/');
        Path = Slash == 0 || Slash == std::string::npos ? "/" : Path.substr(0, Slash);
    }
    return Room;
}

// Version 1 states the tightest limit of the group's line of ancestors itself.
uint64_t RoomInGroupV1(const std::string& Folder) {
    const auto Limit = ReadNumber(Folder + "/memory.limit_in_bytes");
    const auto Usage = ReadNumber(Folder + "/memory.usage_in_bytes");
    if (!Limit || !Usage)
        return Unlimited;
    uint64_t Tightest = *Limit;
    uint64_t Cache = 0;
    if (const auto Stat = ReadText(Folder + "/memory.stat")) {
        Tightest = std::min(Tightest, FieldOf(*Stat, "hierarchical_memory_limit").value_or(Unlimited));
        Cache = FieldOf(*Stat, "total_cache").value_or(FieldOf(*Stat, "cache").value_or(0));
    }
    // A version 1 group without a limit states the largest page-aligned number instead.
    if (Tightest >= (uint64_t{1} << 62))
        return Unlimited;
    return RoomUnder(Tightest, *Usage, Cache);
}

uint64_t RoomInGroups(const std::string& Root) {
    const auto Groups = ReadText(Root + "/proc/self/cgroup");
    if (!Groups)
        return Unlimited;
    uint64_t Room = Unlimited;
    std::istringstream Lines(*Groups);
    std::string Line;
    while (std::getline(Lines, Line)) {
        const auto First = Line.find(':');
        const auto Second = First == std::string::npos ? First : Line.find(':', First + 1);
        if (Second == std::string::npos)
            continue;
        const std::string Controllers = Line.substr(First + 1, Second - First - 1);
        const std::string Path = Line.substr(Second + 1);
        // Inside a container the group's files may sit at the mount's own top rather than under the path
        // the host gave the group.
        if (Controllers.empty()) {
            for (const char* Mount : {"/sys/fs/cgroup", "/sys/fs/cgroup/unified"}) {
                const std::string Base = Root + Mount;
                if (ReadText(Base + (Path == "/" ? "" : Path) + "/memory.current"))
                    Room = std::min(Room, RoomInGroupV2(Base, Path));
                else if (Path != "/" && ReadText(Base + "/memory.current"))
                    Room = std::min(Room, RoomInGroupV2(Base, "/"));
            }
            continue;
        }
        std::istringstream Names(Controllers);
        std::string Name;
        bool Memory = false;
        while (std::getline(Names, Name, ','))
            Memory = Memory || Name == "memory";
        if (!Memory)
            continue;
        const std::string Base = Root + "/sys/fs/cgroup/memory";
        const std::string Folder = Base + (Path == "/" ? "" : Path);
        Room =
            std::min(Room, ReadText(Folder + "/memory.usage_in_bytes") ? RoomInGroupV1(Folder) : RoomInGroupV1(Base));
    }
    return Room;
}

uint64_t SystemAvailable(const std::string& Root) {
    if (const auto Info = ReadText(Root + "/proc/meminfo"))
        if (const auto KiB = FieldOf(*Info, "MemAvailable"))
            return *KiB * 1024;
    if (!Root.empty())
        return 0;
    const long Pages = sysconf(_SC_AVPHYS_PAGES), PageSize = sysconf(_SC_PAGESIZE);
    return Pages > 0 && PageSize > 0 ? uint64_t(Pages) * uint64_t(PageSize) : 0;
}

// What the budget may hand out when Available is free: a part is kept back for the rest of the program
// and for the system, which needs some room to breathe before it starts killing.
uint64_t BudgetFrom(uint64_t Available) {
    const uint64_t Reserve = std::max<uint64_t>(uint64_t{64} << 20, Available / 16);
    return Available > Reserve ? Available - Reserve : 0;
}

// Reading the system's figures means several files under /proc and the control group's folder, which
// showed in the loading of small pictures (BENCHMARKS.md). A reading serves the claims of the next few
// milliseconds, unless a claim would take more than half the room it leaves: near the limit, and before
// any refusal, the figures are read afresh. Our own claims are counted apart, so meanwhile only other
// processes can have changed what the reading says.
constexpr int64_t ReadingServesNs = 10'000'000;
std::atomic<uint64_t> LastReading{0};
std::atomic<int64_t> LastReadingAt{0};

int64_t NowNs() {
    timespec T{};
    clock_gettime(CLOCK_MONOTONIC, &T);
    return int64_t(T.tv_sec) * 1'000'000'000 + T.tv_nsec;
}

uint64_t FreshBudget() {
    const uint64_t Limit = TestLimit.load();
    if (Limit)
        return Limit;
    const uint64_t Budget = BudgetFrom(AvailableMemory());
    LastReading.store(Budget);
    LastReadingAt.store(NowNs());
    return Budget;
}

// The budget for a claim of Bytes: the last reading while it serves, else a fresh one.
uint64_t Budget(uint64_t Bytes) {
    const uint64_t Limit = TestLimit.load();
    if (Limit)
        return Limit;
    const int64_t At = LastReadingAt.load();
    const uint64_t Last = LastReading.load(), Held = Claimed.load();
    if (At != 0 && NowNs() - At < ReadingServesNs && Last > Held && Bytes <= (Last - Held) / 2)
        return Last;
    return FreshBudget();
}

// Claims that are already resident count twice here (once as claimed, once as no longer available), so
// the budget errs on the side of refusing; claims that are not yet touched count once, as they must.
bool Fits(uint64_t Bytes, uint64_t Total) {
    const uint64_t Held = Claimed.load();
    return Bytes <= Total && Held <= Total - Bytes;
}

} // namespace

uint64_t AvailableMemory(const std::string& Root) {
    return std::min(SystemAvailable(Root), RoomInGroups(Root));
}

void ClaimImageMemory(uint64_t Bytes) {
    if (Bytes == 0)
        return;
    const uint64_t Limit = TestLimit.load();
    if (!Limit && Bytes < SmallClaim) {
        Claimed.fetch_add(Bytes);
        return;
    }
    std::lock_guard<std::mutex> Lock(ClaimMutex);
    if (!Fits(Bytes, Budget(Bytes)) && !Fits(Bytes, FreshBudget())) {
        // Blocks kept for reuse are resident and no longer count as available: given back, they may make
        // the room.
        DropKeptBlocks();
        if (!Fits(Bytes, FreshBudget()))
            throw EOutOfMemory();
    }
    Claimed.fetch_add(Bytes);
}

void ReleaseImageMemory(uint64_t Bytes) noexcept {
    uint64_t Held = Claimed.load();
    while (!Claimed.compare_exchange_weak(Held, Held > Bytes ? Held - Bytes : 0)) {
    }
}

bool ImageMemoryFits(uint64_t Bytes) {
    return Fits(Bytes, Budget(Bytes)) || Fits(Bytes, FreshBudget());
}

uint64_t ImageMemoryLeft() {
    const uint64_t Total = FreshBudget(), Held = Claimed.load();
    return Total > Held ? Total - Held : 0;
}

uint64_t ClaimedImageMemory() {
    return Claimed.load();
}

void SetImageMemoryLimitForTesting(uint64_t Bytes) {
    TestLimit.store(Bytes);
}

} // namespace platform
