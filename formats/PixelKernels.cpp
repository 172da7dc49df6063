#include "PixelKernels.h"

#include <cstdint>
#include <cstring>

#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
#define QUARNEL_PIXELS_SSSE3 1
#include <tmmintrin.h>
#endif

namespace pixels {
namespace {

#ifdef QUARNEL_PIXELS_SSSE3
// Sixteen pixels a step, as three whole 16-byte loads and stores: the pixels that straddle two vectors (the
// sixth and the eleventh) take their outer bytes from the neighbouring vector. Stores of 16 bytes that
// overlap each other, 12 bytes apart, are much slower (BENCHMARKS.md).
__attribute__((target("ssse3"))) uint64_t SwapCopy3Ssse3(uint8_t* Dst, const uint8_t* Src, uint64_t Count) {
    const __m128i Own0 = _mm_setr_epi8(2, 1, 0, 5, 4, 3, 8, 7, 6, 11, 10, 9, 14, 13, 12, -1);
    const __m128i Next0 = _mm_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 1);
    const __m128i Own1 = _mm_setr_epi8(0, -1, 4, 3, 2, 7, 6, 5, 10, 9, 8, 13, 12, 11, -1, 15);
    const __m128i Prev1 = _mm_setr_epi8(-1, 15, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
    const __m128i Next1 = _mm_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 0, -1);
    const __m128i Own2 = _mm_setr_epi8(-1, 3, 2, 1, 6, 5, 4, 9, 8, 7, 12, 11, 10, 15, 14, 13);
    const __m128i Prev2 = _mm_setr_epi8(14, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
    uint64_t I = 0;
    for (; I + 16 <= Count; I += 16) {
        const auto* In = reinterpret_cast<const __m128i*>(Src + 3 * I);
        const __m128i A = _mm_loadu_si128(In), B = _mm_loadu_si128(In + 1), C = _mm_loadu_si128(In + 2);
        auto* Out = reinterpret_cast<__m128i*>(Dst + 3 * I);
        _mm_storeu_si128(Out, _mm_or_si128(_mm_shuffle_epi8(A, Own0), _mm_shuffle_epi8(B, Next0)));
        _mm_storeu_si128(Out + 1, _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(B, Own1), _mm_shuffle_epi8(A, Prev1)),
                                               _mm_shuffle_epi8(C, Next1)));
        _mm_storeu_si128(Out + 2, _mm_or_si128(_mm_shuffle_epi8(C, Own2), _mm_shuffle_epi8(B, Prev2)));
    }
    return I;
}

__attribute__((target("ssse3"))) uint64_t SwapCopy4Ssse3(uint8_t* Dst, const uint8_t* Src, uint64_t Count) {
    const __m128i Order = _mm_setr_epi8(2, 1, 0, 3, 6, 5, 4, 7, 10, 9, 8, 11, 14, 13, 12, 15);
    uint64_t I = 0;
    // Four vectors loaded before any is stored, so that in place too the loads need not wait on the stores.
    for (; I + 16 <= Count; I += 16) {
        const auto* In = reinterpret_cast<const __m128i*>(Src + 4 * I);
        const __m128i A = _mm_loadu_si128(In), B = _mm_loadu_si128(In + 1);
        const __m128i C = _mm_loadu_si128(In + 2), D = _mm_loadu_si128(In + 3);
        auto* Out = reinterpret_cast<__m128i*>(Dst + 4 * I);
        _mm_storeu_si128(Out, _mm_shuffle_epi8(A, Order));
        _mm_storeu_si128(Out + 1, _mm_shuffle_epi8(B, Order));
        _mm_storeu_si128(Out + 2, _mm_shuffle_epi8(C, Order));
        _mm_storeu_si128(Out + 3, _mm_shuffle_epi8(D, Order));
    }
    for (; I + 4 <= Count; I += 4) {
        const __m128i V = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Src + 4 * I));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(Dst + 4 * I), _mm_shuffle_epi8(V, Order));
    }
    return I;
}

__attribute__((target("ssse3"))) uint64_t RgbaToBgrAndGreySsse3(uint8_t* Bgr, uint8_t* Grey, const uint8_t* Rgba,
                                                                uint64_t Count) {
    const __m128i ToBgr = _mm_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1);
    const __m128i ToGrey = _mm_setr_epi8(3, 3, 3, 7, 7, 7, 11, 11, 11, 15, 15, 15, -1, -1, -1, -1);
    uint64_t I = 0;
    for (; I + 6 <= Count; I += 4) {
        const __m128i V = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Rgba + 4 * I));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(Bgr + 3 * I), _mm_shuffle_epi8(V, ToBgr));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(Grey + 3 * I), _mm_shuffle_epi8(V, ToGrey));
    }
    return I;
}

// Sixteen pixels to 48 whole bytes of each row, stored past the cache: for pictures far larger than it,
// the rows would only push each other out, and a store that bypasses it needs no read of the line first.
// Both rows must start on 16 bytes.
__attribute__((target("ssse3"))) uint64_t RgbaToBgrAndGreyStreamed(uint8_t* Bgr, uint8_t* Grey, const uint8_t* Rgba,
                                                                   uint64_t Count) {
    const __m128i ToBgr = _mm_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1);
    const __m128i ToGrey = _mm_setr_epi8(3, 3, 3, 7, 7, 7, 11, 11, 11, 15, 15, 15, -1, -1, -1, -1);
    auto Store48 = [](uint8_t* Out, __m128i P0, __m128i P1, __m128i P2, __m128i P3) {
        auto* O = reinterpret_cast<__m128i*>(Out);
        _mm_stream_si128(O, _mm_or_si128(P0, _mm_slli_si128(P1, 12)));
        _mm_stream_si128(O + 1, _mm_or_si128(_mm_srli_si128(P1, 4), _mm_slli_si128(P2, 8)));
        _mm_stream_si128(O + 2, _mm_or_si128(_mm_srli_si128(P2, 8), _mm_slli_si128(P3, 4)));
    };
    uint64_t I = 0;
    for (; I + 16 <= Count; I += 16) {
        const auto* In = reinterpret_cast<const __m128i*>(Rgba + 4 * I);
        const __m128i V0 = _mm_loadu_si128(In), V1 = _mm_loadu_si128(In + 1);
        const __m128i V2 = _mm_loadu_si128(In + 2), V3 = _mm_loadu_si128(In + 3);
        Store48(Bgr + 3 * I, _mm_shuffle_epi8(V0, ToBgr), _mm_shuffle_epi8(V1, ToBgr), _mm_shuffle_epi8(V2, ToBgr),
                _mm_shuffle_epi8(V3, ToBgr));
        Store48(Grey + 3 * I, _mm_shuffle_epi8(V0, ToGrey), _mm_shuffle_epi8(V1, ToGrey), _mm_shuffle_epi8(V2, ToGrey),
                _mm_shuffle_epi8(V3, ToGrey));
    }
    return I;
}

// RoundedMean of eight 16-bit sums, with its constants for one level as MeanConstants makes them.
__attribute__((target("ssse3"))) inline __m128i RoundedMeans(__m128i Sum, __m128i HalfLess1, __m128i Shift) {
    const __m128i Odd = _mm_and_si128(_mm_srl_epi16(Sum, Shift), _mm_set1_epi16(1));
    return _mm_srl_epi16(_mm_add_epi16(_mm_add_epi16(Sum, HalfLess1), Odd), Shift);
}

struct TMeanConstants {
    __m128i HalfLess1, Shift;
};
__attribute__((target("ssse3"))) inline TMeanConstants MeanConstants(unsigned Level) {
    return {_mm_set1_epi16(static_cast<int16_t>(MeanHalfLess1(Level))),
            _mm_cvtsi32_si128(static_cast<int>(MeanShift(Level)))};
}

__attribute__((target("ssse3"))) inline __m128i Load(const void* P) {
    return _mm_loadu_si128(static_cast<const __m128i*>(P));
}
__attribute__((target("ssse3"))) inline void Store(void* P, __m128i V) {
    _mm_storeu_si128(static_cast<__m128i*>(P), V);
}

// Sums of the byte pairs that Mask puts side by side, in both rows.
__attribute__((target("ssse3"))) inline __m128i AddBytePairs(const uint8_t* A, const uint8_t* B, __m128i Mask) {
    const __m128i Ones = _mm_set1_epi8(1);
    return _mm_add_epi16(_mm_maddubs_epi16(_mm_shuffle_epi8(Load(A), Mask), Ones),
                         _mm_maddubs_epi16(_mm_shuffle_epi8(Load(B), Mask), Ones));
}

// Each channel's two horizontal neighbours side by side, then summed into 16 bits by a multiply-add with
// ones; the second row's sums added. Four output pixels a step.
__attribute__((target("ssse3"))) uint64_t AddPairsOfBytes4Ssse3(const uint8_t* R0, const uint8_t* R1, uint16_t* Sums,
                                                                uint8_t* Bytes, uint64_t OutWidth) {
    const __m128i Pairs = _mm_setr_epi8(0, 4, 1, 5, 2, 6, 3, 7, 8, 12, 9, 13, 10, 14, 11, 15);
    const auto [HalfLess1, Shift] = MeanConstants(1);
    uint64_t X = 0;
    for (; X + 4 <= OutWidth; X += 4) {
        const __m128i S0 = AddBytePairs(R0 + 8 * X, R1 + 8 * X, Pairs);
        const __m128i S1 = AddBytePairs(R0 + 8 * X + 16, R1 + 8 * X + 16, Pairs);
        Store(Sums + 4 * X, S0);
        Store(Sums + 4 * X + 8, S1);
        Store(Bytes + 4 * X, _mm_packus_epi16(RoundedMeans(S0, HalfLess1, Shift), RoundedMeans(S1, HalfLess1, Shift)));
    }
    return X;
}

// Three channels: eight output pixels (48 bytes of each row) a step. Each of four 12-byte groups gives six
// sums in the low lanes of its own vector (the last group read from 32, so that no load passes the 48
// bytes); the groups are then shifted together into three whole vectors of sums.
__attribute__((target("ssse3"))) uint64_t AddPairsOfBytes3Ssse3(const uint8_t* R0, const uint8_t* R1, uint16_t* Sums,
                                                                uint8_t* Bytes, uint64_t OutWidth) {
    const __m128i Pairs = _mm_setr_epi8(0, 3, 1, 4, 2, 5, 6, 9, 7, 10, 8, 11, -1, -1, -1, -1);
    const __m128i PairsFrom4 = _mm_setr_epi8(4, 7, 5, 8, 6, 9, 10, 13, 11, 14, 12, 15, -1, -1, -1, -1);
    const auto [HalfLess1, Shift] = MeanConstants(1);
    uint64_t X = 0;
    for (; X + 8 <= OutWidth; X += 8) {
        const uint8_t* A = R0 + 6 * X;
        const uint8_t* B = R1 + 6 * X;
        const __m128i G0 = AddBytePairs(A, B, Pairs), G1 = AddBytePairs(A + 12, B + 12, Pairs);
        const __m128i G2 = AddBytePairs(A + 24, B + 24, Pairs), G3 = AddBytePairs(A + 32, B + 32, PairsFrom4);
        const __m128i S0 = _mm_or_si128(G0, _mm_slli_si128(G1, 12));
        const __m128i S1 = _mm_or_si128(_mm_srli_si128(G1, 4), _mm_slli_si128(G2, 8));
        const __m128i S2 = _mm_or_si128(_mm_srli_si128(G2, 8), _mm_slli_si128(G3, 4));
        uint16_t* O = Sums + 3 * X;
        Store(O, S0);
        Store(O + 8, S1);
        Store(O + 16, S2);
        const __m128i M2 = RoundedMeans(S2, HalfLess1, Shift);
        Store(Bytes + 3 * X, _mm_packus_epi16(RoundedMeans(S0, HalfLess1, Shift), RoundedMeans(S1, HalfLess1, Shift)));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(Bytes + 3 * X + 16), _mm_packus_epi16(M2, M2));
    }
    return X;
}

__attribute__((target("ssse3"))) inline __m128i AddPixelPairs4(const uint16_t* A, const uint16_t* B) {
    const __m128i V0 = _mm_add_epi16(Load(A), Load(B)), V1 = _mm_add_epi16(Load(A + 8), Load(B + 8));
    return _mm_add_epi16(_mm_unpacklo_epi64(V0, V1), _mm_unpackhi_epi64(V0, V1));
}

// Sixteen-bit sums, four channels: the two rows added, then each pixel's low half added to its right
// neighbour's. Four output pixels a step.
__attribute__((target("ssse3"))) uint64_t AddPairsOfSums4Ssse3(const uint16_t* R0, const uint16_t* R1, uint16_t* Sums,
                                                               uint8_t* Bytes, uint64_t OutWidth, unsigned Level) {
    const auto [HalfLess1, Shift] = MeanConstants(Level);
    uint64_t X = 0;
    for (; X + 4 <= OutWidth; X += 4) {
        const __m128i S0 = AddPixelPairs4(R0 + 8 * X, R1 + 8 * X),
                      S1 = AddPixelPairs4(R0 + 8 * X + 16, R1 + 8 * X + 16);
        Store(Sums + 4 * X, S0);
        Store(Sums + 4 * X + 8, S1);
        Store(Bytes + 4 * X, _mm_packus_epi16(RoundedMeans(S0, HalfLess1, Shift), RoundedMeans(S1, HalfLess1, Shift)));
    }
    return X;
}

// Byte mask that gathers the given 16-bit lanes (-1: none) into lanes 0 to 7.
__attribute__((target("ssse3"))) inline __m128i Lanes(int L0, int L1, int L2, int L3, int L4, int L5, int L6, int L7) {
    auto Lo = [](int L) { return static_cast<char>(L < 0 ? -1 : 2 * L); };
    auto Hi = [](int L) { return static_cast<char>(L < 0 ? -1 : 2 * L + 1); };
    return _mm_setr_epi8(Lo(L0), Hi(L0), Lo(L1), Hi(L1), Lo(L2), Hi(L2), Lo(L3), Hi(L3), Lo(L4), Hi(L4), Lo(L5), Hi(L5),
                         Lo(L6), Hi(L6), Lo(L7), Hi(L7));
}

// Sixteen-bit sums, three channels, eight output pixels (48 lanes of each row) a step: the rows added,
// every lane added to the lane three on (the same channel of the next pixel), and the sums that start at
// an even pixel gathered from the six vectors into three. The last vector's neighbours past lane 4 are
// never gathered, so it needs no vector after it.
__attribute__((target("ssse3"))) uint64_t AddPairsOfSums3Ssse3(const uint16_t* R0, const uint16_t* R1, uint16_t* Sums,
                                                               uint8_t* Bytes, uint64_t OutWidth, unsigned Level) {
    const auto [HalfLess1, Shift] = MeanConstants(Level);
    const __m128i A0 = Lanes(0, 1, 2, 6, 7, -1, -1, -1), A1 = Lanes(-1, -1, -1, -1, -1, 0, 4, 5);
    const __m128i B1 = Lanes(6, -1, -1, -1, -1, -1, -1, -1), B2 = Lanes(-1, 2, 3, 4, -1, -1, -1, -1);
    const __m128i B3 = Lanes(-1, -1, -1, -1, 0, 1, 2, 6);
    const __m128i C3 = Lanes(7, -1, -1, -1, -1, -1, -1, -1), C4 = Lanes(-1, 0, 4, 5, 6, -1, -1, -1);
    const __m128i C5 = Lanes(-1, -1, -1, -1, -1, 2, 3, 4);
    uint64_t X = 0;
    for (; X + 8 <= OutWidth; X += 8) {
        const uint16_t* A = R0 + 6 * X;
        const uint16_t* B = R1 + 6 * X;
        __m128i V[6];
        for (int I = 0; I < 6; ++I)
            V[I] = _mm_add_epi16(Load(A + 8 * I), Load(B + 8 * I));
        __m128i H[6];
        for (int I = 0; I < 5; ++I)
            H[I] = _mm_add_epi16(V[I], _mm_alignr_epi8(V[I + 1], V[I], 6));
        H[5] = _mm_add_epi16(V[5], _mm_srli_si128(V[5], 6));
        const __m128i S0 = _mm_or_si128(_mm_shuffle_epi8(H[0], A0), _mm_shuffle_epi8(H[1], A1));
        const __m128i S1 = _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(H[1], B1), _mm_shuffle_epi8(H[2], B2)),
                                        _mm_shuffle_epi8(H[3], B3));
        const __m128i S2 = _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(H[3], C3), _mm_shuffle_epi8(H[4], C4)),
                                        _mm_shuffle_epi8(H[5], C5));
        uint16_t* O = Sums + 3 * X;
        Store(O, S0);
        Store(O + 8, S1);
        Store(O + 16, S2);
        const __m128i M2 = RoundedMeans(S2, HalfLess1, Shift);
        Store(Bytes + 3 * X, _mm_packus_epi16(RoundedMeans(S0, HalfLess1, Shift), RoundedMeans(S1, HalfLess1, Shift)));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(Bytes + 3 * X + 16), _mm_packus_epi16(M2, M2));
    }
    return X;
}

const bool HasSsse3 = __builtin_cpu_supports("ssse3");
// Only changed by tests, before the threads that read it start.
bool UseSsse3 = HasSsse3;
#endif

} // namespace

void SwapCopy3(uint8_t* Dst, const uint8_t* Src, uint64_t Count) {
    uint64_t I = 0;
#ifdef QUARNEL_PIXELS_SSSE3
    if (UseSsse3)
        I = SwapCopy3Ssse3(Dst, Src, Count);
#endif
    for (; I < Count; ++I) {
        const uint8_t R = Src[3 * I], G = Src[3 * I + 1], B = Src[3 * I + 2];
        Dst[3 * I] = B;
        Dst[3 * I + 1] = G;
        Dst[3 * I + 2] = R;
    }
}

void SwapCopy4(uint8_t* Dst, const uint8_t* Src, uint64_t Count) {
    uint64_t I = 0;
#ifdef QUARNEL_PIXELS_SSSE3
    if (UseSsse3)
        I = SwapCopy4Ssse3(Dst, Src, Count);
#endif
    for (; I < Count; ++I) {
        uint32_t V;
        std::memcpy(&V, Src + 4 * I, 4);
        V = (V & 0xFF00FF00u) | ((V >> 16) & 0xFFu) | ((V & 0xFFu) << 16);
        std::memcpy(Dst + 4 * I, &V, 4);
    }
}

void RgbaToBgrAndGrey(uint8_t* Bgr, uint8_t* Grey, const uint8_t* Rgba, uint64_t Count, bool Streamed) {
    uint64_t I = 0;
#ifdef QUARNEL_PIXELS_SSSE3
    const bool Aligned = ((reinterpret_cast<uintptr_t>(Bgr) | reinterpret_cast<uintptr_t>(Grey)) & 15) == 0;
    if (UseSsse3 && Streamed && Aligned)
        I = RgbaToBgrAndGreyStreamed(Bgr, Grey, Rgba, Count);
    if (UseSsse3)
        I += RgbaToBgrAndGreySsse3(Bgr + 3 * I, Grey + 3 * I, Rgba + 4 * I, Count - I);
#else
    (void)Streamed;
#endif
    for (; I < Count; ++I) {
        const uint8_t* P = Rgba + 4 * I;
        Bgr[3 * I] = P[2];
        Bgr[3 * I + 1] = P[1];
        Bgr[3 * I + 2] = P[0];
        Grey[3 * I] = Grey[3 * I + 1] = Grey[3 * I + 2] = P[3];
    }
}

void AddPairsOfBytes(const uint8_t* R0, const uint8_t* R1, uint16_t* Sums, uint8_t* Bytes, uint64_t OutWidth,
                     unsigned Channels) {
    uint64_t X = 0;
#ifdef QUARNEL_PIXELS_SSSE3
    if (UseSsse3)
        X = Channels == 4 ? AddPairsOfBytes4Ssse3(R0, R1, Sums, Bytes, OutWidth)
                          : AddPairsOfBytes3Ssse3(R0, R1, Sums, Bytes, OutWidth);
#endif
    const uint64_t In = 2 * X * Channels, Out = X * Channels;
    if (Channels == 4)
        AddPairs<4>(R0 + In, R1 + In, Sums + Out, Bytes + Out, OutWidth - X, 1);
    else
        AddPairs<3>(R0 + In, R1 + In, Sums + Out, Bytes + Out, OutWidth - X, 1);
}

void AddPairsOfSums(const uint16_t* R0, const uint16_t* R1, uint16_t* Sums, uint8_t* Bytes, uint64_t OutWidth,
                    unsigned Channels, unsigned Level) {
    uint64_t X = 0;
#ifdef QUARNEL_PIXELS_SSSE3
    if (UseSsse3)
        X = Channels == 4 ? AddPairsOfSums4Ssse3(R0, R1, Sums, Bytes, OutWidth, Level)
                          : AddPairsOfSums3Ssse3(R0, R1, Sums, Bytes, OutWidth, Level);
#endif
    const uint64_t In = 2 * X * Channels, Out = X * Channels;
    if (Channels == 4)
        AddPairs<4>(R0 + In, R1 + In, Sums + Out, Bytes + Out, OutWidth - X, Level);
    else
        AddPairs<3>(R0 + In, R1 + In, Sums + Out, Bytes + Out, OutWidth - X, Level);
}

void UsePlainKernelsForTesting(bool Plain) {
#ifdef QUARNEL_PIXELS_SSSE3
    UseSsse3 = HasSsse3 && !Plain;
#else
    (void)Plain;
#endif
}

void EndStreamedStores() {
#ifdef QUARNEL_PIXELS_SSSE3
    _mm_sfence();
#endif
}

} // namespace pixels
