// The row shuffles against a byte-by-byte reference, for every count around their vector steps, copied
// and in place, with guard bytes on both sides that must stay untouched.
#include "FormatTestSupport.h"
#include "PixelKernels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

using TKernel = void (*)(uint8_t*, const uint8_t*, uint64_t);

struct TKernelCase {
    const char* Name;
    TKernel Kernel;
    unsigned Bpp;
};

std::vector<uint8_t> Reference(const std::vector<uint8_t>& Src, uint64_t Count, unsigned Bpp) {
    std::vector<uint8_t> Out(Src.begin(), Src.begin() + Count * Bpp);
    for (uint64_t I = 0; I < Count; ++I)
        std::swap(Out[I * Bpp], Out[I * Bpp + 2]);
    return Out;
}

class RowShuffles : public ::testing::TestWithParam<TKernelCase> {};

TEST_P(RowShuffles, MatchTheReferenceForEveryCountCopiedAndInPlace) {
    const TKernelCase C = GetParam();
    constexpr uint64_t Guard = 32;
    for (uint64_t Count = 0; Count <= 70; ++Count) {
        // Odd offsets too, so no step may count on aligned rows.
        for (uint64_t Offset : {0u, 1u, 5u}) {
            std::vector<uint8_t> Src(Count * C.Bpp + Guard);
            for (size_t I = 0; I < Src.size(); ++I)
                Src[I] = static_cast<uint8_t>(I * 37 + Count);
            const std::vector<uint8_t> Want = Reference(Src, Count, C.Bpp);

            std::vector<uint8_t> Dst(Offset + Count * C.Bpp + Guard, 0xEE);
            C.Kernel(Dst.data() + Offset, Src.data(), Count);
            EXPECT_EQ(std::vector<uint8_t>(Dst.begin() + long(Offset), Dst.begin() + long(Offset + Count * C.Bpp)), Want)
                << "count " << Count << " offset " << Offset;
            for (uint64_t I = 0; I < Dst.size(); ++I) {
                if (I < Offset || I >= Offset + Count * C.Bpp) {
                    ASSERT_EQ(Dst[I], 0xEE) << "byte " << I << " outside the row, count " << Count;
                }
            }

            std::vector<uint8_t> Same(Offset, 0xEE);
            Same.insert(Same.end(), Src.begin(), Src.end());
            C.Kernel(Same.data() + Offset, Same.data() + Offset, Count);
            EXPECT_EQ(std::vector<uint8_t>(Same.begin() + long(Offset), Same.begin() + long(Offset + Count * C.Bpp)), Want)
                << "in place, count " << Count;
            EXPECT_TRUE(std::equal(Same.begin() + long(Offset + Count * C.Bpp), Same.end(),
                                   Src.begin() + long(Count * C.Bpp)))
                << "in place, bytes past the row, count " << Count;
        }
    }
}

const TKernelCase Kernels[] = {{"ThreeBytes", pixels::SwapCopy3, 3}, {"FourBytes", pixels::SwapCopy4, 4}};
INSTANTIATE_TEST_SUITE_P(Kernels, RowShuffles, ::testing::ValuesIn(Kernels),
                         [](const auto& Info) { return std::string(Info.param.Name); });

} // namespace

// The block sums of the map builder, both its vector and its plain path, against sums and roundings
// worked out here: every output width around the vector steps (4 and 8 pixels) and below them, 3 and 4
// channels, rows on odd addresses, guard values past every output that must stay untouched. The inputs
// are the values a level can meet: random, the largest (the 16-bit sums at their top), and exact ties.
namespace {

// Sum / 4^Level to nearest, ties to the even neighbour, by remainder.
uint8_t ExpectedMean(uint64_t Sum, unsigned Level) {
    const uint64_t Q = uint64_t{1} << (2 * Level), Quotient = Sum / Q, Rest = Sum % Q;
    const bool Up = 2 * Rest > Q || (2 * Rest == Q && (Quotient & 1));
    return uint8_t(Quotient + (Up ? 1 : 0));
}

enum TFill { fiRandom, fiLargest, fiTies };

// Two rows of 2 x OutWidth pixels for one level (1: bytes; 2 to 4: sums of 4^(Level-1) bytes), starting
// Offset values into their vectors, which end right behind them.
template <class T>
void MakeRows(std::vector<T>& R0, std::vector<T>& R1, uint64_t OutWidth, uint64_t Offset, unsigned Channels,
              unsigned Level, TFill Fill, uint64_t Seed) {
    const uint64_t Largest = 255ull << (2 * (Level - 1)), Q = uint64_t{1} << (2 * Level);
    R0.assign(Offset + 2 * OutWidth * Channels, 0);
    R1.assign(R0.size(), 0);
    uint64_t State = Seed * 0x9E3779B97F4A7C15ull + 1;
    auto Random = [&](uint64_t Lo, uint64_t Hi) { // Lo to Hi, both included
        State = State * 6364136223846793005ull + 1442695040888963407ull;
        return Lo + (State >> 20) % (Hi - Lo + 1);
    };
    for (uint64_t X = 0; X < OutWidth; ++X)
        for (unsigned C = 0; C < Channels; ++C) {
            const uint64_t At = Offset + 2 * X * Channels + C;
            T* Cells[4] = {&R0[At], &R0[At + Channels], &R1[At], &R1[At + Channels]};
            // Ties: the block sums to a multiple of 4^Level and a half, split at random among its four cells.
            uint64_t Left = Q * Random(0, (4 * Largest - Q / 2) / Q) + Q / 2;
            for (int K = 0; K < 4; ++K) {
                uint64_t V = Fill == fiLargest ? Largest : Random(0, Largest);
                if (Fill == fiTies) {
                    const uint64_t Room = uint64_t(3 - K) * Largest;
                    V = K == 3 ? Left : Random(Left > Room ? Left - Room : 0, std::min(Left, Largest));
                    Left -= V;
                }
                *Cells[K] = T(V);
            }
        }
}

template <class TIn> void CheckBlockSums(unsigned Channels, unsigned Level, bool Plain) {
    formattest::TPlainKernels Path(Plain);
    constexpr uint64_t Guard = 24;
    uint64_t Seed = 0;
    for (uint64_t OutWidth = 0; OutWidth <= 41; ++OutWidth)
        for (uint64_t Offset : {0u, 1u})
            for (TFill Fill : {fiRandom, fiLargest, fiTies}) {
                std::vector<TIn> R0, R1;
                MakeRows(R0, R1, OutWidth, Offset, Channels, Level, Fill, ++Seed);
                const uint64_t N = OutWidth * Channels;
                std::vector<uint16_t> Sums(Offset + N + Guard, 0xBEEF);
                std::vector<uint8_t> Bytes(Offset + N + Guard, 0xEE);
                if constexpr (sizeof(TIn) == 1)
                    pixels::AddPairsOfBytes(R0.data() + Offset, R1.data() + Offset, Sums.data() + Offset,
                                            Bytes.data() + Offset, OutWidth, Channels);
                else
                    pixels::AddPairsOfSums(R0.data() + Offset, R1.data() + Offset, Sums.data() + Offset,
                                           Bytes.data() + Offset, OutWidth, Channels, Level);
                for (uint64_t I = 0; I < Sums.size(); ++I) {
                    if (I < Offset || I >= Offset + N) {
                        ASSERT_EQ(Sums[I], 0xBEEF) << "sum " << I << " outside the row, width " << OutWidth;
                        ASSERT_EQ(Bytes[I], 0xEE) << "byte " << I << " outside the row, width " << OutWidth;
                        continue;
                    }
                    const uint64_t X = (I - Offset) / Channels, C = (I - Offset) % Channels;
                    const uint64_t At = Offset + 2 * X * Channels + C;
                    const uint64_t Sum = uint64_t(R0[At]) + R0[At + Channels] + R1[At] + R1[At + Channels];
                    ASSERT_EQ(Sums[I], Sum)
                        << "width " << OutWidth << " pixel " << X << " channel " << C << " fill " << Fill;
                    ASSERT_EQ(Bytes[I], ExpectedMean(Sum, Level))
                        << "width " << OutWidth << " pixel " << X << " channel " << C << " fill " << Fill;
                }
            }
}

struct TBlockCase {
    const char* Name;
    unsigned Channels, Level;
    bool Plain;
};
class BlockSums : public ::testing::TestWithParam<TBlockCase> {};

TEST_P(BlockSums, MatchTheSumsAndRoundingsWorkedOutByHand) {
    const TBlockCase C = GetParam();
    if (C.Level == 1)
        CheckBlockSums<uint8_t>(C.Channels, 1, C.Plain);
    else
        CheckBlockSums<uint16_t>(C.Channels, C.Level, C.Plain);
}

const TBlockCase BlockCases[] = {
    {"Bytes3", 3, 1, false},          {"Bytes4", 4, 1, false},          {"Bytes3Plain", 3, 1, true},
    {"Bytes4Plain", 4, 1, true},      {"Sums3Level2", 3, 2, false},     {"Sums4Level2", 4, 2, false},
    {"Sums3Level3", 3, 3, false},     {"Sums4Level3", 4, 3, false},     {"Sums3Level4", 3, 4, false},
    {"Sums4Level4", 4, 4, false},     {"Sums3Level4Plain", 3, 4, true}, {"Sums4Level4Plain", 4, 4, true},
    {"Sums3Level2Plain", 3, 2, true}, {"Sums4Level2Plain", 4, 2, true}};
INSTANTIATE_TEST_SUITE_P(Kernels, BlockSums, ::testing::ValuesIn(BlockCases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

} // namespace
