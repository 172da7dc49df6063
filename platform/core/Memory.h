// Image-sized memory: the out-of-memory rule and the growable arrays that image records own.
//
// Linux overcommits: a huge allocation seems to succeed and the process is killed later, when its pages
// are touched. So a request that the machine could not hold is refused up front and reported as
// EOutOfMemory, the same signal as a real allocation failure.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>

#include "MemoryBudget.h"
#include <type_traits>
#include <utility>

namespace platform {

class EOutOfMemory : public std::bad_alloc {
public:
    const char* what() const noexcept override { return "Out of memory"; }
};

// How much more image memory would be granted now (see MemoryBudget.h).
uint64_t ImageMemoryLimit();

// Count x ElementSize in bytes; throws EOutOfMemory when that overflows or could not be granted now.
uint64_t CheckedImageBytes(uint64_t Count, uint64_t ElementSize);
// The same without asking the budget: only overflow (or more than the address space) throws.
uint64_t ImageBytes(uint64_t Count, uint64_t ElementSize);

// Gives every block kept for reuse back to the system.
void DropKeptBlocks() noexcept;

// Zero-filled, resizable raw storage. Large blocks are mapped from the kernel (advised for transparent
// huge pages); a few freed ones are kept for the next request of their size, which saves the kernel
// zeroing and faulting in fresh pages on every load.
void* AllocZeroed(std::size_t Bytes);
// Storage the caller overwrites itself: nothing is zero-filled, and a block handed out again holds what
// its last owner left.
void* AllocForOverwrite(std::size_t Bytes);
void* ResizeZeroed(void* Block, std::size_t OldBytes, std::size_t NewBytes);
void FreeBlock(void* Block, std::size_t Bytes) noexcept;

// For a caller about to write every byte of a large block: its pages are faulted in on a helper thread
// meanwhile, so that the kernel's zeroing of fresh pages runs beside the caller's own work instead of in
// the middle of it. What the block holds is not touched, and freeing it stops the helper first. Blocks
// below the mapping size, and systems that cannot fault in pages ahead, get nothing.
void FaultInAhead(void* Block, std::size_t Bytes);

} // namespace platform

// A growable array of plain elements: sizing keeps the elements it had and zero-fills those it gains.
// Its memory is claimed from the image budget; sizing beyond it throws platform::EOutOfMemory and leaves
// the array as it was.
template <class T> class TDynArray {
    static_assert(std::is_trivially_copyable_v<T>, "TDynArray holds plain elements only");

public:
    TDynArray() = default;
    TDynArray(const TDynArray& Other) { *this = Other; }
    TDynArray(TDynArray&& Other) noexcept
        : FData(std::exchange(Other.FData, nullptr)), FLength(std::exchange(Other.FLength, 0)) {}
    ~TDynArray() { Clear(); }

    TDynArray& operator=(const TDynArray& Other) {
        if (this != &Other) {
            TDynArray Copy;
            Copy.SetLength(Other.FLength);
            if (Other.FLength)
                std::memcpy(Copy.FData, Other.FData, Other.FLength * sizeof(T));
            *this = std::move(Copy);
        }
        return *this;
    }
    TDynArray& operator=(TDynArray&& Other) noexcept {
        if (this != &Other) {
            Clear();
            FData = std::exchange(Other.FData, nullptr);
            FLength = std::exchange(Other.FLength, 0);
        }
        return *this;
    }

    void SetLength(uint64_t NewLength) {
        if (NewLength == FLength)
            return;
        if (NewLength == 0) {
            Clear();
            return;
        }
        const uint64_t Bytes = platform::ImageBytes(NewLength, sizeof(T));
        const uint64_t OldBytes = FLength * sizeof(T);
        if (Bytes > OldBytes)
            platform::ClaimImageMemory(Bytes - OldBytes);
        try {
            FData = static_cast<T*>(platform::ResizeZeroed(FData, OldBytes, static_cast<std::size_t>(Bytes)));
        } catch (...) {
            if (Bytes > OldBytes)
                platform::ReleaseImageMemory(Bytes - OldBytes);
            throw;
        }
        if (Bytes < OldBytes)
            platform::ReleaseImageMemory(OldBytes - Bytes);
        FLength = NewLength;
    }
    // Drops the elements and sizes the array for NewLength elements that the caller writes itself, every
    // one of them: their bytes are whatever the memory held. Out of memory throws and leaves the array
    // empty.
    void SetLengthForOverwrite(uint64_t NewLength) {
        if (NewLength == FLength)
            return;
        if (NewLength == 0) {
            Clear();
            return;
        }
        const uint64_t Bytes = platform::ImageBytes(NewLength, sizeof(T));
        // The old elements go first, so that their memory counts for the new ones.
        Clear();
        platform::ClaimImageMemory(Bytes);
        T* Fresh = nullptr;
        try {
            Fresh = static_cast<T*>(platform::AllocForOverwrite(static_cast<std::size_t>(Bytes)));
        } catch (...) {
            platform::ReleaseImageMemory(Bytes);
            throw;
        }
        FData = Fresh;
        FLength = NewLength;
    }
    void Clear() noexcept {
        if (FData) {
            platform::FreeBlock(FData, FLength * sizeof(T));
            platform::ReleaseImageMemory(FLength * sizeof(T));
        }
        FData = nullptr;
        FLength = 0;
    }

    uint64_t Length() const { return FLength; }
    bool Empty() const { return FLength == 0; }
    T* Data() { return FData; }
    const T* Data() const { return FData; }
    T& operator[](uint64_t I) { return FData[I]; }
    const T& operator[](uint64_t I) const { return FData[I]; }
    T* begin() { return FData; }
    T* end() { return FData + FLength; }
    const T* begin() const { return FData; }
    const T* end() const { return FData + FLength; }

private:
    T* FData = nullptr;
    uint64_t FLength = 0;
};

namespace platform {

// A block of at least Bytes for passing use on the calling thread, kept between calls and freed when the
// thread ends; it holds whatever its last use left.
uint8_t* ScratchBlock(uint64_t Bytes);

// Zeroes Count bytes from From on in a block of BlockBytes from AllocForOverwrite or a TDynArray. Costs next
// to nothing for pages of a large block that were never touched.
void ZeroFill(void* Block, std::size_t BlockBytes, std::size_t From, std::size_t Count);

} // namespace platform
