#include "Memory.h"

#include <atomic>
#include <cstdlib>
#include <sys/mman.h>
#include <unistd.h>

namespace platform {
namespace {

std::atomic<uint64_t> TestLimit{0};

// Blocks from this size on are mapped from the kernel; smaller ones come from the heap.
constexpr std::size_t MapThreshold = std::size_t{1} << 20;

uint64_t MachineLimit() {
    // An image buffer never stands alone: the preview and the conversions hold two or three of its size
    // at once, so one buffer may take at most half of the machine's memory.
    static const uint64_t Limit = [] {
        const long Pages = sysconf(_SC_PHYS_PAGES);
        const long PageSize = sysconf(_SC_PAGESIZE);
        if (Pages <= 0 || PageSize <= 0)
            return uint64_t{1} << 31;
        return static_cast<uint64_t>(Pages) * static_cast<uint64_t>(PageSize) / 2;
    }();
    return Limit;
}

void* MapZeroed(std::size_t Bytes) {
    void* P = mmap(nullptr, Bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (P == MAP_FAILED)
        throw EOutOfMemory();
    madvise(P, Bytes, MADV_HUGEPAGE);
    return P;
}

} // namespace

uint64_t ImageMemoryLimit() {
    const uint64_t T = TestLimit.load();
    return T ? T : MachineLimit();
}

void SetImageMemoryLimitForTesting(uint64_t Bytes) { TestLimit.store(Bytes); }

uint64_t CheckedImageBytes(uint64_t Count, uint64_t ElementSize) {
    if (ElementSize != 0 && Count > ImageMemoryLimit() / ElementSize)
        throw EOutOfMemory();
    return Count * ElementSize;
}

void* AllocZeroed(std::size_t Bytes) { return ResizeZeroed(nullptr, 0, Bytes); }

void* ResizeZeroed(void* Block, std::size_t OldBytes, std::size_t NewBytes) {
    if (NewBytes == 0) {
        FreeBlock(Block, OldBytes);
        return nullptr;
    }
    const bool OldMapped = Block && OldBytes >= MapThreshold;
    const bool NewMapped = NewBytes >= MapThreshold;
    if (OldMapped && NewMapped) {
        // mremap keeps the contents and the pages it adds come zeroed from the kernel.
        void* P = mremap(Block, OldBytes, NewBytes, MREMAP_MAYMOVE);
        if (P == MAP_FAILED)
            throw EOutOfMemory();
        if (NewBytes > OldBytes)
            madvise(P, NewBytes, MADV_HUGEPAGE);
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
        P = MapZeroed(NewBytes);
    } else {
        P = std::calloc(1, NewBytes);
        if (!P)
            throw EOutOfMemory();
    }
    if (Block)
        std::memcpy(P, Block, OldBytes < NewBytes ? OldBytes : NewBytes);
    FreeBlock(Block, OldBytes);
    return P;
}

void FreeBlock(void* Block, std::size_t Bytes) noexcept {
    if (!Block)
        return;
    if (Bytes >= MapThreshold)
        munmap(Block, Bytes);
    else
        std::free(Block);
}

} // namespace platform
