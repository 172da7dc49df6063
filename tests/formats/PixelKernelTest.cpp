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
inline void PrintTo(const TKernelCase& C, std::ostream* Out) {
    *Out << C.Name;
}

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
            EXPECT_EQ(std::vector<uint8_t>(Dst.begin() + long(Offset), Dst.begin() + long(Offset + Count * C.Bpp)),
                      Want)
                << "count " << Count << " offset " << Offset;
            for (uint64_t I = 0; I < Dst.size(); ++I) {
                if (I < Offset || I >= Offset + Count * C.Bpp) {
                    ASSERT_EQ(Dst[I], 0xEE) << "byte " << I << " outside the row, count " << Count;
                }
            }

            std::vector<uint8_t> Same(Offset, 0xEE);
            Same.insert(Same.end(), Src.begin(), Src.end());
            C.Kernel(Same.data() + Offset, Same.data() + Offset, Count);
            EXPECT_EQ(std::vector<uint8_t>(Same.begin() + long(Offset), Same.begin() + long(Offset + Count * C.Bpp)),
                      Want)
                << "in place, count " << Count;
            EXPECT_TRUE(
                std::equal(Same.begin() + long(Offset + Count * C.Bpp), Same.end(), Src.begin() + long(Count * C.Bpp)))
                << "in place, bytes past the row, count " << Count;
        }
    }
}

const TKernelCase Kernels[] = {{"ThreeBytes", pixels::SwapCopy3, 3}, {"FourBytes", pixels::SwapCopy4, 4}};
INSTANTIATE_TEST_SUITE_P(Kernels, RowShuffles, ::testing::ValuesIn(Kernels),
                         [](const auto& Info) { return std::string(Info.param.Name); });

} // namespace

// The block sums of the map builder against sums worked out here and roundings by the one reference of
// the averaging rule: its vector and plain kernels of the first level and the 16-bit levels, and the
// plain steps of the 32- and 64-bit levels. Every output width around the vector steps (4 and 8 pixels)
// and below them, 3 and 4 channels, rows on odd addresses, guard values past every output that must stay
// untouched. The inputs are the values a level can meet: random, the largest (its sums at their top), and
// exact ties.
namespace {

using testsupport::RoundHalfEven;

uint8_t ExpectedMean(uint64_t Sum, unsigned Level) {
    return static_cast<uint8_t>(RoundHalfEven(Sum, uint64_t{1} << (2 * Level)));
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

// The kernel the map builder runs for sums of TIn into sums of TOut.
template <class TIn, class TOut>
void AddPairsAsTheBuilderDoes(const TIn* R0, const TIn* R1, TOut* Sums, uint8_t* Bytes, uint64_t OutWidth,
                              unsigned Channels, unsigned Level) {
    if constexpr (sizeof(TIn) == 1)
        pixels::AddPairsOfBytes(R0, R1, Sums, Bytes, OutWidth, Channels);
    else if constexpr (sizeof(TOut) == 2)
        pixels::AddPairsOfSums(R0, R1, Sums, Bytes, OutWidth, Channels, Level);
    else if (Channels == 3)
        pixels::AddPairs<3>(R0, R1, Sums, Bytes, OutWidth, Level);
    else
        pixels::AddPairs<4>(R0, R1, Sums, Bytes, OutWidth, Level);
}

template <class TIn, class TOut> void CheckBlockSums(unsigned Channels, unsigned Level, bool Plain) {
    formattest::TPlainKernels Path(Plain);
    constexpr uint64_t Guard = 24;
    uint64_t Seed = 0;
    for (uint64_t OutWidth = 0; OutWidth <= 41; ++OutWidth)
        for (uint64_t Offset : {0u, 1u})
            for (TFill Fill : {fiRandom, fiLargest, fiTies}) {
                std::vector<TIn> R0, R1;
                MakeRows(R0, R1, OutWidth, Offset, Channels, Level, Fill, ++Seed);
                const uint64_t N = OutWidth * Channels;
                std::vector<TOut> Sums(Offset + N + Guard, 0xBEEF);
                std::vector<uint8_t> Bytes(Offset + N + Guard, 0xEE);
                AddPairsAsTheBuilderDoes(R0.data() + Offset, R1.data() + Offset, Sums.data() + Offset,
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
void PrintTo(const TBlockCase& Case, std::ostream* Out) {
    *Out << Case.Name;
}
class BlockSums : public ::testing::TestWithParam<TBlockCase> {};

// The sums' types level by level, as the builder keeps them: 16 bits up to level 4, 32 up to 12, then 64.
TEST_P(BlockSums, MatchTheSumsAndRoundingsWorkedOutByHand) {
    const TBlockCase C = GetParam();
    if (C.Level == 1)
        CheckBlockSums<uint8_t, uint16_t>(C.Channels, 1, C.Plain);
    else if (C.Level <= 4)
        CheckBlockSums<uint16_t, uint16_t>(C.Channels, C.Level, C.Plain);
    else if (C.Level == 5)
        CheckBlockSums<uint16_t, uint32_t>(C.Channels, C.Level, C.Plain);
    else if (C.Level <= 12)
        CheckBlockSums<uint32_t, uint32_t>(C.Channels, C.Level, C.Plain);
    else if (C.Level == 13)
        CheckBlockSums<uint32_t, uint64_t>(C.Channels, C.Level, C.Plain);
    else
        CheckBlockSums<uint64_t, uint64_t>(C.Channels, C.Level, C.Plain);
}

const TBlockCase BlockCases[] = {
    {"Bytes3", 3, 1, false},          {"Bytes4", 4, 1, false},          {"Bytes3Plain", 3, 1, true},
    {"Bytes4Plain", 4, 1, true},      {"Sums3Level2", 3, 2, false},     {"Sums4Level2", 4, 2, false},
    {"Sums3Level3", 3, 3, false},     {"Sums4Level3", 4, 3, false},     {"Sums3Level4", 3, 4, false},
    {"Sums4Level4", 4, 4, false},     {"Sums3Level4Plain", 3, 4, true}, {"Sums4Level4Plain", 4, 4, true},
    {"Sums3Level2Plain", 3, 2, true}, {"Sums4Level2Plain", 4, 2, true}, {"Wide3Level5", 3, 5, true},
    {"Wide4Level5", 4, 5, true},      {"Wide3Level12", 3, 12, true},    {"Wide4Level12", 4, 12, true},
    {"Wide3Level13", 3, 13, true},    {"Wide4Level13", 4, 13, true},    {"Wide3Level16", 3, 16, true},
    {"Wide4Level16", 4, 16, true}};
INSTANTIATE_TEST_SUITE_P(Kernels, BlockSums, ::testing::ValuesIn(BlockCases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// The rule itself, as the writer without memory for the maps takes it for every level and as the plain
// steps take it in each sum type: around every tie of the first quotients and of the last, and at the
// largest sum a level can meet.
TEST(RoundedMean, MatchesTheReferenceAtEveryLevelInEveryTypeThatHoldsItsSums) {
    for (unsigned Level = 1; Level <= 16; ++Level) {
        const uint64_t Q = uint64_t{1} << (2 * Level), Largest = 255 * Q;
        std::vector<uint64_t> Sums = {0, 1, Largest - 1, Largest};
        for (uint64_t Quotient : {uint64_t{0}, uint64_t{1}, uint64_t{2}, uint64_t{253}, uint64_t{254}})
            for (uint64_t Rest : {Q / 2 - 1, Q / 2, Q / 2 + 1, Q - 1})
                Sums.push_back(Quotient * Q + Rest);
        for (const uint64_t Sum : Sums) {
            SCOPED_TRACE("level " + std::to_string(Level) + " sum " + std::to_string(Sum));
            const uint8_t Want = ExpectedMean(Sum, Level);
            if (Level <= 4) {
                EXPECT_EQ(pixels::RoundedMean<uint16_t>(uint16_t(Sum), Level), Want);
            }
            if (Level <= 12) {
                EXPECT_EQ(pixels::RoundedMean<uint32_t>(uint32_t(Sum), Level), Want);
            }
            EXPECT_EQ(pixels::RoundedMean<uint64_t>(Sum, Level), Want);
        }
    }
}

} // namespace
