// Growable image arrays: zero-filled growth, kept contents, and the out-of-memory rule.
#include "Memory.h"

#include <gtest/gtest.h>

using namespace platform;

namespace {

struct TLimit {
    explicit TLimit(uint64_t Bytes) { SetImageMemoryLimitForTesting(Bytes); }
    ~TLimit() { SetImageMemoryLimitForTesting(0); }
};

// Lengths on both sides of the size at which blocks move between the heap and the kernel.
TEST(DynArray, ResizingKeepsContentsAndZeroFillsGrowth) {
    const uint64_t Steps[] = {1, 100, 1 << 20, (1 << 20) + 3, 3 << 20, 5000, 2, 0, 7};
    TDynArray<uint32_t> A;
    uint64_t Previous = 0;
    for (uint64_t Length : Steps) {
        A.SetLength(Length);
        ASSERT_EQ(A.Length(), Length);
        for (uint64_t I = 0; I < Length; ++I)
            ASSERT_EQ(A[I], I < Previous ? uint32_t(I * 2654435761u) : 0u) << Length << " at " << I;
        for (uint64_t I = 0; I < Length; ++I)
            A[I] = uint32_t(I * 2654435761u);
        Previous = Length;
    }
}

TEST(DynArray, RequestsBeyondTheLimitThrowAndLeaveTheArray) {
    TDynArray<uint8_t> A;
    A.SetLength(10);
    A[9] = 42;
    TLimit Limit(1000);
    EXPECT_THROW(A.SetLength(1001), EOutOfMemory);
    EXPECT_EQ(A.Length(), 10u);
    EXPECT_EQ(A[9], 42);
    TDynArray<uint64_t> B;
    EXPECT_THROW(B.SetLength(uint64_t(1) << 62), EOutOfMemory); // bytes overflow 64 bits
    EXPECT_TRUE(B.Empty());
    EXPECT_NO_THROW(A.SetLength(1000));
}

TEST(DynArray, CopiesOwnTheirOwnBuffer) {
    TDynArray<uint16_t> A;
    A.SetLength(3);
    A[0] = 5;
    TDynArray<uint16_t> B = A;
    B[0] = 6;
    EXPECT_EQ(A[0], 5);
    TDynArray<uint16_t> C = std::move(B);
    EXPECT_TRUE(B.Empty());
    EXPECT_EQ(C[0], 6);
    const TDynArray<uint16_t>& Same = C;
    C = Same;
    EXPECT_EQ(C[0], 6);
}

// Pages faulted in ahead while the owner writes, blocks freed, grown or handed out again while that is under
// way: no byte the owner wrote changes, and a block that comes back later is as its sizing promises.
TEST(DynArray, FaultingInAheadChangesNoByteAndEndsWithTheBlock) {
    constexpr uint64_t Size = 48 << 20;
    for (int Round = 0; Round < 6; ++Round) {
        TDynArray<uint8_t> A;
        A.SetLengthForOverwrite(Size);
        FaultInAhead(A.Data(), A.Length());
        for (uint64_t I = 0; I < Size; I += 4096)
            A[I] = uint8_t(I / 4096 + Round);
        for (uint64_t I = 0; I < Size; I += 4096)
            ASSERT_EQ(A[I], uint8_t(I / 4096 + Round)) << Round << " at " << I;
        if (Round % 3 == 1)
            A.SetLength(Size * 2); // moved while being faulted in
        if (Round % 3 == 2) {
            TDynArray<uint8_t> Zeroed;
            Zeroed.SetLength(3 << 20);
            FaultInAhead(Zeroed.Data(), Zeroed.Length());
            for (uint64_t I = 0; I < Zeroed.Length(); I += 4093)
                ASSERT_EQ(Zeroed[I], 0) << I;
        }
    }
    // Freed at once: the helper stops, and the block serves the next request of its size.
    for (int Round = 0; Round < 20; ++Round) {
        TDynArray<uint8_t> A;
        A.SetLength(Size);
        FaultInAhead(A.Data(), A.Length());
        A.Clear();
        TDynArray<uint8_t> B;
        B.SetLength(Size);
        for (uint64_t I = 0; I < Size; I += 65521)
            ASSERT_EQ(B[I], 0) << I;
    }
    FaultInAhead(nullptr, 0); // nothing to do
}

TEST(ImageMemory, CheckedBytesRefusesOverflowAndTheLimit) {
    TLimit Limit(4096);
    EXPECT_EQ(CheckedImageBytes(1024, 4), 4096u);
    EXPECT_THROW(CheckedImageBytes(1025, 4), EOutOfMemory);
    EXPECT_THROW(CheckedImageBytes(~uint64_t(0), 2), EOutOfMemory);
    EXPECT_EQ(CheckedImageBytes(5, 0), 0u);
}

} // namespace
