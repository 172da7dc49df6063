#include "PixelKernels.h"

#include <cstdint>
#include <cstring>
#include <memory>

#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
#define QUARNEL_PIXELS_SSSE3 1
#include <tmmintrin.h>
#endif

namespace pixels {
namespace {

#ifdef QUARNEL_PIXELS_SSSE3
// Sixteen pixels a step, as three whole 16-byte loads and stores: the pixels that straddle two vectors (the
// sixth and the eleventh) take their outer bytes from the neighbouring vector. Stores of 16 bytes that
// overlapped each other, 12 bytes apart, ran at half this speed.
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
        Store48(Grey + 3 * I, _mm_shuffle_epi8(V0, ToGrey), _mm_shuffle_epi8(V1, ToGrey),
                _mm_shuffle_epi8(V2, ToGrey), _mm_shuffle_epi8(V3, ToGrey));
    }
    return I;
}

const bool HasSsse3 = __builtin_cpu_supports("ssse3");
#endif

} // namespace

void SwapCopy3(uint8_t* Dst, const uint8_t* Src, uint64_t Count) {
    uint64_t I = 0;
#ifdef QUARNEL_PIXELS_SSSE3
    if (HasSsse3)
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
    if (HasSsse3)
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
    if (HasSsse3 && Streamed && Aligned)
        I = RgbaToBgrAndGreyStreamed(Bgr, Grey, Rgba, Count);
    if (HasSsse3)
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

bool AllocPictureForReading(SCommonFormat& Image, bool& Zeroed) {
    const uint64_t Pixels = PixelCount(Image.Width, Image.Height);
    try {
        if (Image.IsPalette) {
            Image.Palette.SetLength(256);
            Zeroed = Image.Indices.SetLengthForOverwrite(Pixels);
        } else if (Image.HasAlpha) {
            Zeroed = Image.RGBA.SetLengthForOverwrite(Pixels);
        } else {
            Zeroed = Image.RGB.SetLengthForOverwrite(Pixels);
        }
    } catch (const platform::EOutOfMemory&) {
        return false;
    }
    return true;
}

void EndStreamedStores() {
#ifdef QUARNEL_PIXELS_SSSE3
    _mm_sfence();
#endif
}

uint8_t* Scratch(uint64_t Bytes) {
    thread_local std::unique_ptr<uint8_t[]> Block;
    thread_local uint64_t Size = 0;
    if (Size < Bytes) {
        Block.reset(new uint8_t[Bytes]);
        Size = Bytes;
    }
    return Block.get();
}

} // namespace pixels
