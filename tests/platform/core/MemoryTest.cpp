// Growable image arrays: zero-filled growth, kept contents, and the out-of-memory rule; zeroing part of a
// block that holds an earlier picture's bytes.
#include "Memory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

using namespace platform;

namespace {

// Checks the image arrays and the byte calculation behind them at the edges of an adjustable
// memory limit. This guard sets the limit for one scope and puts 0 back on leaving it, also when
// an assertion returns early, because the limit is shared by all arrays.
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
        // Elements below the previous length must hold the last round's pattern and the rest 0.
        // After the steps 2 and 0, all 7 elements of the last step have to be 0, so old contents
        // may not reappear.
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
    // 2^62 elements of 8 bytes are 2^65 bytes.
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
    // The reference makes the next line a self-assignment, which must not free the buffer it
    // copies from.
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
    // Exactly the limit is allowed; 1025 * 4 = 4100 is over it.
    EXPECT_EQ(CheckedImageBytes(1024, 4), 4096u);
    EXPECT_THROW(CheckedImageBytes(1025, 4), EOutOfMemory);
    EXPECT_THROW(CheckedImageBytes(~uint64_t(0), 2), EOutOfMemory);
    EXPECT_EQ(CheckedImageBytes(5, 0), 0u);
}

// Blocks on the heap and mapped ones (a length on a page and one off it), full of old bytes; ranges at the
// start, at the end, inside, on page edges and off them. Exactly the range reads zero.
struct TFillCase {
    const char* Name;
    uint64_t Bytes, From, Count;
};
void PrintTo(const TFillCase& Case, std::ostream* Out) {
    *Out << Case.Name;
}

class ZeroFillRanges : public ::testing::TestWithParam<TFillCase> {};

TEST_P(ZeroFillRanges, ZeroesTheRangeAndNothingElse) {
    const TFillCase C = GetParam();
    TDynArray<uint8_t> A;
    A.SetLengthForOverwrite(C.Bytes);
    std::memset(A.Data(), 0xA5, C.Bytes);
    ZeroFill(A.Data(), C.Bytes, C.From, C.Count);
    for (uint64_t I = 0; I < C.Bytes; ++I)
        ASSERT_EQ(A[I], I >= C.From && I < C.From + C.Count ? 0 : 0xA5) << "byte " << I;
}

constexpr uint64_t MiB = 1 << 20;
const TFillCase FillCases[] = {
    {"HeapAll", 5000, 0, 5000},
    {"HeapInside", 5000, 17, 3001},
    {"HeapNothing", 5000, 100, 0},
    {"MappedAll", 3 * MiB, 0, 3 * MiB},
    {"MappedHead", 3 * MiB, 0, 2 * MiB + 4095},
    {"MappedTail", 3 * MiB, 12345, 3 * MiB - 12345},
    {"MappedInsideOffPages", 3 * MiB, 4097, 5 * 4096 + 11},
    {"MappedInsideOnPages", 3 * MiB, 8192, 16384},
    {"MappedWithinOnePage", 3 * MiB, 4100, 90},
    {"MappedLastByte", 3 * MiB, 3 * MiB - 1, 1},
    {"OddLengthTail", 3 * MiB + 5, 7, 3 * MiB - 2},
    {"OddLengthLastPage", 3 * MiB + 5, 3 * MiB - 100, 105},
};
INSTANTIATE_TEST_SUITE_P(Blocks, ZeroFillRanges, ::testing::ValuesIn(FillCases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// A huge header over a tiny file: the reader writes a few bytes and zeroes the rest, and the pages no one
// wrote must stay untouched, or the picture claimed costs its whole size in memory.
TEST(ZeroFill, LeavesTheUntouchedPagesOfAFreshBlockUntouched) {
    const uint64_t Bytes = 37 * MiB + 123; // a length no freed block has
    TDynArray<uint8_t> A;
    A.SetLengthForOverwrite(Bytes);
    std::memset(A.Data(), 0x5A, 100);
    ZeroFill(A.Data(), Bytes, 100, Bytes - 100);

    const uint64_t Page = uint64_t(sysconf(_SC_PAGESIZE));
    std::vector<unsigned char> Resident((Bytes + Page - 1) / Page);
    ASSERT_EQ(mincore(A.Data(), Bytes, Resident.data()), 0);
    const auto Touched =
        uint64_t(std::count_if(Resident.begin(), Resident.end(), [](unsigned char R) { return R & 1; }));
    EXPECT_LE(Touched * Page, 2 * MiB) << "at most the huge page the first bytes went to";

    for (uint64_t I = 0; I < Bytes; I += 4093)
        ASSERT_EQ(A[I], I < 100 ? 0x5A : 0) << I;
    EXPECT_EQ(A[Bytes - 1], 0);
}

} // namespace
