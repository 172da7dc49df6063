// Inner loops shared by the readers, the writers and the preview: per-row byte shuffles and the block sums
// of the map builder, written so that they run at memory speed (SSSE3 where the processor has it, plain
// C++ otherwise, both giving the same bytes).
#pragma once

#include <cstdint>

namespace pixels {

// The maps' averaging rule, the one place every path takes it from (the vector kernels lane by lane, the
// plain levels of every width, the writer without memory for the maps). Channel value of a block of
// level Level (1 and on, 4^Level pixels): Sum / 4^Level, rounded to nearest with ties to even. Without a
// branch: adding half a block less one, plus one more when the quotient is odd, carries into the quotient
// exactly when the remainder is above half, or at half with an odd quotient. Sums leave their type room
// for half.
constexpr unsigned MeanShift(unsigned Level) {
    return 2 * Level;
}
constexpr uint64_t MeanHalfLess1(unsigned Level) {
    return (uint64_t{1} << (MeanShift(Level) - 1)) - 1;
}
template <class T> inline uint8_t RoundedMean(T Sum, unsigned Level) {
    const unsigned Shift = MeanShift(Level);
    const T HalfLess1 = static_cast<T>(MeanHalfLess1(Level));
    return static_cast<uint8_t>(static_cast<T>(Sum + HalfLess1 + ((Sum >> Shift) & 1)) >> Shift);
}

// Adds the 2 x 2 groups of two rows of per-channel values into one row of half the width (an odd last
// column dropped), keeping the sums and writing their rounded means for the map of that level.
template <unsigned Channels, class TIn, class TOut>
void AddPairs(const TIn* R0, const TIn* R1, TOut* Sums, uint8_t* Bytes, uint64_t OutWidth, unsigned Level) {
    for (uint64_t X = 0; X < OutWidth; ++X) {
        const TIn* A0 = R0 + 2 * X * Channels;
        const TIn* A1 = R1 + 2 * X * Channels;
        for (unsigned C = 0; C < Channels; ++C) {
            const TOut S =
                static_cast<TOut>(TOut(A0[C]) + TOut(A0[C + Channels]) + TOut(A1[C]) + TOut(A1[C + Channels]));
            Sums[X * Channels + C] = S;
            Bytes[X * Channels + C] = RoundedMean<TOut>(S, Level);
        }
    }
}

// AddPairs for 3 or 4 channels where most of the time goes: the first level, from the picture's bytes,
// and the levels whose sums still fit 16 bits (Level 2 to 4).
void AddPairsOfBytes(const uint8_t* R0, const uint8_t* R1, uint16_t* Sums, uint8_t* Bytes, uint64_t OutWidth,
                     unsigned Channels);
void AddPairsOfSums(const uint16_t* R0, const uint16_t* R1, uint16_t* Sums, uint8_t* Bytes, uint64_t OutWidth,
                    unsigned Channels, unsigned Level);

// Makes every kernel take its plain C++ path (true) or the fastest one the processor has (false), so
// that tests can compare both.
void UsePlainKernelsForTesting(bool Plain);

// Copies Count pixels of 3 (or 4) bytes, exchanging the first and third byte of each. Dst may equal Src.
void SwapCopy3(uint8_t* Dst, const uint8_t* Src, uint64_t Count);
void SwapCopy4(uint8_t* Dst, const uint8_t* Src, uint64_t Count);

// Red, green, blue, alpha pixels to a row of blue, green, red and a row of alpha as grey (three bytes each).
// Streamed: for pictures much larger than the processor's cache, stores may bypass it; then call
// EndStreamedStores() before the rows are read.
void RgbaToBgrAndGrey(uint8_t* Bgr, uint8_t* Grey, const uint8_t* Rgba, uint64_t Count, bool Streamed = false);
void EndStreamedStores();

} // namespace pixels
