// The TEX layout and map rules written out plainly, as the oracle the fuzz targets compare against.
#pragma once

#include <cstdint>

namespace fuzz {

inline bool TexHasPalette(uint16_t Format) {
    return Format == 1 || Format == 14;
}

// Bytes per pixel as the map counter sees them: unknown codes count as 1.
inline uint64_t TexCountBytesPerPixel(uint16_t Format) {
    return Format == 18 ? 4 : Format == 17 ? 3 : 1;
}

inline uint64_t MapSide(uint64_t Side, uint64_t Number) {
    return Number <= 1 ? Side : Side >> (Number - 1);
}

inline uint64_t MapPixels(uint64_t Width, uint64_t Height, uint64_t Number) {
    return MapSide(Width, Number) * MapSide(Height, Number);
}

// Maps a file holds, counted from Position (just behind the header) in a file of Size bytes.
inline uint8_t CountMaps(uint64_t Position, uint64_t Size, uint16_t Width, uint16_t Height, uint16_t Format) {
    uint64_t P = Position + (TexHasPalette(Format) ? 1024 : 0);
    const uint64_t B = TexCountBytesPerPixel(Format);
    uint8_t Count = 0;
    for (uint64_t N = 1; P < Size; ++N) {
        ++Count;
        const uint64_t C = MapPixels(Width, Height, N);
        if (C == 0)
            break;
        P += C * B;
    }
    return Count;
}

// Offset of map Number's first pixel behind the header and palette.
inline uint64_t MapSkip(uint16_t Width, uint16_t Height, uint64_t Number, uint64_t BytesPerPixel) {
    uint64_t Skip = 0;
    for (uint64_t J = 1; J < Number; ++J)
        Skip += MapPixels(Width, Height, J) * BytesPerPixel;
    return Skip;
}

} // namespace fuzz
