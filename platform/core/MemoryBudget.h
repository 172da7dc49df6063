// The one budget for image memory: everything a file makes the program hold at once (records, working
// copies, the maps' buffer, display bitmaps, a decoded JPEG) is claimed here before it is allocated, and
// the sum of the claims must stay within the memory that is really available: the system's available
// memory and the room left in the control group the program runs in, whichever is less.
//
// Linux overcommits: a huge allocation seems to succeed and the process is killed later, when its pages
// are touched. A claim the budget cannot take is refused up front with EOutOfMemory instead.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

// Memory available to this process now, in bytes: MemAvailable of Root/proc/meminfo, less for a control
// group (v1 or v2, its own limit and its ancestors') whose limit leaves less room. Page cache counts as
// available, as the kernel reclaims it. Root is "" for the running system; tests pass a folder laid out
// the same way.
uint64_t AvailableMemory(const std::string& Root = {});

// Claims Bytes of image memory; throws EOutOfMemory (the claim not taken) when they do not fit.
void ClaimImageMemory(uint64_t Bytes);
void ReleaseImageMemory(uint64_t Bytes) noexcept;
// Whether a claim of Bytes would be granted now, and how much more could be claimed.
bool ImageMemoryFits(uint64_t Bytes);
uint64_t ImageMemoryLeft();
// Everything claimed and not yet released.
uint64_t ClaimedImageMemory();

// A claim that lasts as long as the object holding it.
class TImageMemoryClaim {
public:
    TImageMemoryClaim() = default;
    explicit TImageMemoryClaim(uint64_t Bytes) : FBytes(Bytes) { ClaimImageMemory(Bytes); }
    ~TImageMemoryClaim() { ReleaseImageMemory(FBytes); }
    TImageMemoryClaim(TImageMemoryClaim&& Other) noexcept : FBytes(Other.FBytes) { Other.FBytes = 0; }
    TImageMemoryClaim& operator=(TImageMemoryClaim&& Other) noexcept {
        if (this != &Other) {
            ReleaseImageMemory(FBytes);
            FBytes = Other.FBytes;
            Other.FBytes = 0;
        }
        return *this;
    }
    TImageMemoryClaim(const TImageMemoryClaim&) = delete;
    TImageMemoryClaim& operator=(const TImageMemoryClaim&) = delete;
    uint64_t Bytes() const { return FBytes; }

private:
    uint64_t FBytes = 0;
};

// Tests replace the available memory by a fixed budget for all claims together; 0 restores the
// machine's own.
void SetImageMemoryLimitForTesting(uint64_t Bytes);

} // namespace platform
