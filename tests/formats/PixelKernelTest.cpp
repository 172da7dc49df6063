// The row shuffles against a byte-by-byte reference, for every count around their vector steps, copied
// and in place, with guard bytes on both sides that must stay untouched.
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
