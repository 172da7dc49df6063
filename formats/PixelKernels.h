// Inner loops shared by the readers, the writers and the preview: per-row byte shuffles written so that
// they run at memory speed (SSSE3 where the processor has it, plain C++ otherwise), and the sizing of a
// record's buffers for a reader that overwrites them.
#pragma once

#include "MyFileFormats.h"

#include <cstdint>

namespace pixels {

// Copies Count pixels of 3 (or 4) bytes, exchanging the first and third byte of each. Dst may equal Src.
void SwapCopy3(uint8_t* Dst, const uint8_t* Src, uint64_t Count);
void SwapCopy4(uint8_t* Dst, const uint8_t* Src, uint64_t Count);

// Red, green, blue, alpha pixels to a row of blue, green, red and a row of alpha as grey (three bytes each).
// Streamed: for pictures much larger than the processor's cache, stores may bypass it; then call
// EndStreamedStores() before the rows are read.
void RgbaToBgrAndGrey(uint8_t* Bgr, uint8_t* Grey, const uint8_t* Rgba, uint64_t Count, bool Streamed = false);
void EndStreamedStores();

// Sizes the buffers of the record's layout for Width x Height pixels that a reader is about to supply:
// the pixel buffer is not zero-filled (the palette is). False when memory ran out. Zeroed tells whether
// the pixel buffer already reads zero; otherwise the reader zeroes whatever the file does not supply.
bool AllocPictureForReading(SCommonFormat& Image, bool& Zeroed);

// A per-thread scratch block of at least Bytes, kept between calls.
uint8_t* Scratch(uint64_t Bytes);

} // namespace pixels
