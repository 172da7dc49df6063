// What the readers' targets expect of the image budget: the room a record makes when it is emptied,
// whether a buffer was to fit, and the bound on headers that claim far more than their file holds.
#pragma once

#include "FuzzSupport.h"
#include "MyFileFormats.h"

namespace fuzz {

// The bytes a record's buffers hold (and have claimed from the image budget).
inline uint64_t HeldBytes(const SCommonFormat& Image) {
    return Image.Palette.Length() * 4 + Image.Indices.Length() + Image.RGB.Length() * 3 + Image.RGBA.Length() * 4;
}

// Whether a buffer of Bytes was to be granted when Room was left: at the lowered budget exactly; at the
// machine's real one, which moves with everything else the machine does, either way near the edge.
enum class TFit { No, Yes, Either };
inline TFit FitOf(uint64_t Bytes, uint64_t Room) {
    if (!RealBudget())
        return Bytes <= Room ? TFit::Yes : TFit::No;
    return Bytes <= Room / 2 ? TFit::Yes : Bytes / 2 > Room ? TFit::No : TFit::Either;
}

// A header over a file that holds less than 1/1024 of the more than 64 MiB it claims: read as when memory
// runs out.
inline bool ClaimsFarMore(uint64_t PictureBytes, uint64_t FileBytes) {
    return PictureBytes > (uint64_t{64} << 20) && FileBytes < PictureBytes / 1024;
}

} // namespace fuzz
