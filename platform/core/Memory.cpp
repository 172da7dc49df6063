#include "Memory.h"

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <limits>
#include <mutex>
#include <sys/mman.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace platform {
namespace {

// Blocks from this size on are mapped from the kernel; smaller ones come from the heap.
constexpr std::size_t MapThreshold = std::size_t{1} << 20;

// Mappings are whole multiples of the huge-page size, so that blocks of nearby sizes share one length
// and a freed block can serve the next request of that length.
constexpr std::size_t MapGranule = std::size_t{2} << 20;
std::size_t MapLength(std::size_t Bytes) {
    return (Bytes + MapGranule - 1) & ~(MapGranule - 1);
}

void* MapFresh(std::size_t Length) {
    void* P = mmap(nullptr, Length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (P == MAP_FAILED)
        throw EOutOfMemory();
    madvise(P, Length, MADV_HUGEPAGE);
    return P;
}

// Freed mappings kept for reuse. Loading one picture after another asks for the same sizes again and
// again; fresh pages would be faulted in and zeroed by the kernel every time. The cache is small and
// bounded, so the memory it holds back stays below one large picture.
class TBlockCache {
public:
    void* Take(std::size_t Length) {
        std::lock_guard<std::mutex> Lock(FMutex);
        for (std::size_t I = 0; I < FCount; ++I)
            if (FBlocks[I].Length == Length) {
                void* P = FBlocks[I].Block;
                FHeld -= Length;
                FBlocks[I] = FBlocks[--FCount];
                return P;
            }
        return nullptr;
    }
    void DropAll() noexcept {
        std::lock_guard<std::mutex> Lock(FMutex);
        for (std::size_t I = 0; I < FCount; ++I)
            munmap(FBlocks[I].Block, FBlocks[I].Length);
        FCount = 0;
        FHeld = 0;
    }
    // False when the block does not fit; the caller unmaps it.
    bool Keep(void* Block, std::size_t Length) {
        std::lock_guard<std::mutex> Lock(FMutex);
        if (Length > MaxHeld)
            return false;
        // The oldest blocks make room for the newest: those are the sizes in use now.
        while (FCount > 0 && (FCount == MaxBlocks || FHeld + Length > MaxHeld)) {
            munmap(FBlocks[0].Block, FBlocks[0].Length);
            FHeld -= FBlocks[0].Length;
            for (std::size_t I = 1; I < FCount; ++I)
                FBlocks[I - 1] = FBlocks[I];
            --FCount;
        }
        FBlocks[FCount++] = {Block, Length};
        FHeld += Length;
        return true;
    }

private:
    static constexpr std::size_t MaxBlocks = 4;
    static constexpr std::size_t MaxHeld = std::size_t{160} << 20;
    struct TEntry {
        void* Block;
        std::size_t Length;
    };
    std::mutex FMutex;
    TEntry FBlocks[MaxBlocks] = {};
    std::size_t FCount = 0;
    std::size_t FHeld = 0;
};

TBlockCache& Cache() {
    // Never destroyed: blocks may be freed by static objects after exit has begun.
    static TBlockCache* C = new TBlockCache;
    return *C;
}

// Faults in the pages of blocks on a thread of its own, a huge page at a time, in the order a caller writes
// them. MADV_POPULATE_WRITE maps every page of the range writable as a write would, without writing: a
// page the caller has already written keeps its bytes.
class TFaultAhead {
public:
    void Add(char* Block, std::size_t Bytes) {
        std::lock_guard<std::mutex> Lock(FMutex);
        if (FUnsupported)
            return;
        if (!FStarted) {
            try {
                std::thread([this] { Run(); }).detach();
            } catch (const std::system_error&) {
                FUnsupported = true;
                return;
            }
            FStarted = true;
        }
        FQueue.push_back({Block, Bytes});
        FPending.store(true);
        FWake.notify_one();
    }
    // Nothing of [Block, Block + Bytes) is faulted in once this returns.
    void Stop(char* Block, std::size_t Bytes) noexcept {
        if (!FPending.load())
            return;
        std::unique_lock<std::mutex> Lock(FMutex);
        const auto Overlaps = [&](const TRange& R) { return R.Start < Block + Bytes && Block < R.Start + R.Bytes; };
        for (auto It = FQueue.begin(); It != FQueue.end();)
            It = Overlaps(*It) ? FQueue.erase(It) : It + 1;
        while (FBusy && Overlaps(FCurrent)) {
            FStopCurrent = true;
            FIdle.wait(Lock);
        }
        FPending.store(FBusy || !FQueue.empty());
    }

private:
    struct TRange {
        char* Start;
        std::size_t Bytes;
    };
    static constexpr std::size_t Step = std::size_t{2} << 20;

    void Run() {
        std::unique_lock<std::mutex> Lock(FMutex);
        for (;;) {
            FWake.wait(Lock, [this] { return !FQueue.empty(); });
            FCurrent = FQueue.front();
            FQueue.pop_front();
            FBusy = true;
            FStopCurrent = false;
            for (std::size_t At = 0; At < FCurrent.Bytes && !FStopCurrent;) {
                const std::size_t N = std::min(Step, FCurrent.Bytes - At);
                Lock.unlock();
                const bool Done = madvise(FCurrent.Start + At, N, MADV_POPULATE_WRITE) == 0 || errno != EINVAL;
                Lock.lock();
                if (!Done) {
                    FUnsupported = true;
                    FQueue.clear();
                    break;
                }
                At += N;
            }
            FBusy = false;
            FPending.store(!FQueue.empty());
            FIdle.notify_all();
        }
    }

    std::mutex FMutex;
    std::condition_variable FWake, FIdle;
    std::deque<TRange> FQueue;
    TRange FCurrent{nullptr, 0};
    bool FBusy = false, FStopCurrent = false, FStarted = false, FUnsupported = false;
    std::atomic<bool> FPending{false};
};

TFaultAhead& FaultAhead() {
    // Never destroyed, as its thread is never joined.
    static TFaultAhead* F = new TFaultAhead;
    return *F;
}

// A mapping of the length for Bytes, reused (contents left over) or fresh (zero).
void* MapBlock(std::size_t Bytes, bool& Zeroed) {
    const std::size_t Length = MapLength(Bytes);
    if (void* P = Cache().Take(Length)) {
        Zeroed = false;
        return P;
    }
    Zeroed = true;
    return MapFresh(Length);
}

void UnmapBlock(void* Block, std::size_t Bytes) noexcept {
    const std::size_t Length = MapLength(Bytes);
    FaultAhead().Stop(static_cast<char*>(Block), Length);
    if (!Cache().Keep(Block, Length))
        munmap(Block, Length);
}

} // namespace

uint64_t ImageMemoryLimit() {
    return ImageMemoryLeft();
}

uint64_t ImageBytes(uint64_t Count, uint64_t ElementSize) {
    if (ElementSize != 0 && Count > std::numeric_limits<std::size_t>::max() / ElementSize)
        throw EOutOfMemory();
    return Count * ElementSize;
}

uint64_t CheckedImageBytes(uint64_t Count, uint64_t ElementSize) {
    const uint64_t Bytes = ImageBytes(Count, ElementSize);
    if (!ImageMemoryFits(Bytes))
        throw EOutOfMemory();
    return Bytes;
}

void DropKeptBlocks() noexcept {
    Cache().DropAll();
}

void* AllocZeroed(std::size_t Bytes) {
    return ResizeZeroed(nullptr, 0, Bytes);
}

void* AllocForOverwrite(std::size_t Bytes) {
    if (Bytes == 0)
        return nullptr;
    if (Bytes >= MapThreshold) {
        bool Zeroed = false;
        return MapBlock(Bytes, Zeroed);
    }
    void* P = std::malloc(Bytes);
    if (!P)
        throw EOutOfMemory();
    return P;
}

void* ResizeZeroed(void* Block, std::size_t OldBytes, std::size_t NewBytes) {
    if (NewBytes == 0) {
        FreeBlock(Block, OldBytes);
        return nullptr;
    }
    const bool OldMapped = Block && OldBytes >= MapThreshold;
    const bool NewMapped = NewBytes >= MapThreshold;
    if (OldMapped && NewMapped) {
        const std::size_t OldLength = MapLength(OldBytes), NewLength = MapLength(NewBytes);
        // The tail of the old mapping may hold bytes of an earlier use; what mremap adds comes zeroed.
        if (NewBytes > OldBytes)
            std::memset(static_cast<char*>(Block) + OldBytes, 0,
                        (NewBytes < OldLength ? NewBytes : OldLength) - OldBytes);
        if (NewLength == OldLength)
            return Block;
        FaultAhead().Stop(static_cast<char*>(Block), OldLength);
        void* P = mremap(Block, OldLength, NewLength, MREMAP_MAYMOVE);
        if (P == MAP_FAILED)
            throw EOutOfMemory();
        if (NewLength > OldLength)
            madvise(P, NewLength, MADV_HUGEPAGE);
        return P;
    }
    if (!OldMapped && !NewMapped) {
        void* P = std::realloc(Block, NewBytes);
        if (!P)
            throw EOutOfMemory();
        if (NewBytes > OldBytes)
            std::memset(static_cast<char*>(P) + OldBytes, 0, NewBytes - OldBytes);
        return P;
    }
    void* P = nullptr;
    if (NewMapped) {
        bool Zeroed = false;
        P = MapBlock(NewBytes, Zeroed);
        const std::size_t Kept = Block ? OldBytes : 0;
        if (Kept)
            std::memcpy(P, Block, Kept);
        if (!Zeroed)
            std::memset(static_cast<char*>(P) + Kept, 0, NewBytes - Kept);
    } else {
        P = std::calloc(1, NewBytes);
        if (!P)
            throw EOutOfMemory();
        if (Block)
            std::memcpy(P, Block, OldBytes < NewBytes ? OldBytes : NewBytes);
    }
    FreeBlock(Block, OldBytes);
    return P;
}

void FaultInAhead(void* Block, std::size_t Bytes) {
    constexpr std::size_t Page = 4096;
    if (Block && Bytes >= MapThreshold)
        FaultAhead().Add(static_cast<char*>(Block), (Bytes + Page - 1) & ~(Page - 1));
}

void FreeBlock(void* Block, std::size_t Bytes) noexcept {
    if (!Block)
        return;
    if (Bytes >= MapThreshold)
        UnmapBlock(Block, Bytes);
    else
        std::free(Block);
}

} // namespace platform

namespace platform {

uint8_t* ScratchBlock(uint64_t Bytes) {
    struct TScratch {
        uint8_t* Block = nullptr;
        uint64_t Size = 0;
        ~TScratch() { delete[] Block; }
    };
    thread_local TScratch Scratch;
    if (Scratch.Size < Bytes) {
        uint8_t* Larger = new uint8_t[Bytes];
        delete[] Scratch.Block;
        Scratch.Block = Larger;
        Scratch.Size = Bytes;
    }
    return Scratch.Block;
}

void ZeroFill(void* Block, std::size_t BlockBytes, std::size_t From, std::size_t Count) {
    if (Count == 0)
        return;
    uint8_t* Start = static_cast<uint8_t*>(Block) + From;
    // A mapped block's whole pages go back to the kernel instead of being written: they read zero from then
    // on, and pages never touched (a huge header over a tiny file) stay untouched, where writing zeros
    // would fault in every one of them. The mapping runs on past the block's end to a whole page at least,
    // so a fill to the end takes the block's last page whole.
    if (BlockBytes >= MapThreshold) {
        static const uintptr_t Page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
        const uintptr_t Begin = reinterpret_cast<uintptr_t>(Start), End = Begin + Count;
        const uintptr_t First = (Begin + Page - 1) & ~(Page - 1);
        const uintptr_t Last = (From + Count == BlockBytes ? End + Page - 1 : End) & ~(Page - 1);
        if (First < Last && madvise(reinterpret_cast<void*>(First), Last - First, MADV_DONTNEED) == 0) {
            std::memset(Start, 0, First - Begin);
            if (Last < End)
                std::memset(reinterpret_cast<void*>(Last), 0, End - Last);
            return;
        }
    }
    std::memset(Start, 0, Count);
}

} // namespace platform
