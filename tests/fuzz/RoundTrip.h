// Helpers of the two round-trip targets: which records a reader gave are whole, and comparing records.
#pragma once

#include "FuzzSupport.h"
#include "MyFileFormats.h"

#include <cstring>

namespace fuzz {

// A picture of at least one pixel whose layout buffers all have their full sizes.
inline bool IsWholePicture(const SCommonFormat& Image) {
    const uint64_t Pixels = PixelCount(Image.Width, Image.Height);
    // Without this, a record with a zero side and empty buffers would pass the length comparisons
    // below.
    if (Pixels == 0)
        return false;
    // Just the buffers of the record's own layout count: a 2 x 3 palette picture needs 256 colours
    // and 6 indices, whatever RGB and RGBA hold.
    if (Image.IsPalette)
        return Image.Palette.Length() == 256 && Image.Indices.Length() == Pixels;
    return Image.HasAlpha ? Image.RGBA.Length() == Pixels : Image.RGB.Length() == Pixels;
}

template <class T> bool SameArray(const TDynArray<T>& A, const TDynArray<T>& B) {
    // Lengths are compared first so that memcmp stays within both buffers. Empty arrays skip it,
    // as their data pointer may be null. The comparison is bytewise, so padding inside T would
    // count too.
    return A.Length() == B.Length() && (A.Empty() || std::memcmp(A.Data(), B.Data(), A.Length() * sizeof(T)) == 0);
}

inline bool SameRecord(const SCommonFormat& A, const SCommonFormat& B) {
    // Compares the same fields that CopyRecord copies; a field added to one has to be added to the
    // other.
    return A.Width == B.Width && A.Height == B.Height && A.HasAlpha == B.HasAlpha && A.IsPalette == B.IsPalette &&
           A.TexFormat == B.TexFormat && A.MipmapFlags == B.MipmapFlags && A.Unknown == B.Unknown &&
           A.FlagBits == B.FlagBits && A.MapsCount == B.MapsCount && SameArray(A.Palette, B.Palette) &&
           SameArray(A.Indices, B.Indices) && SameArray(A.RGB, B.RGB) && SameArray(A.RGBA, B.RGBA);
}

inline SCommonFormat CopyRecord(const SCommonFormat& Image) {
    SCommonFormat Copy;
    Copy.Width = Image.Width;
    Copy.Height = Image.Height;
    Copy.HasAlpha = Image.HasAlpha;
    Copy.IsPalette = Image.IsPalette;
    Copy.Palette = Image.Palette;
    Copy.Indices = Image.Indices;
    Copy.RGB = Image.RGB;
    Copy.RGBA = Image.RGBA;
    Copy.TexFormat = Image.TexFormat;
    Copy.MipmapFlags = Image.MipmapFlags;
    Copy.Unknown = Image.Unknown;
    Copy.FlagBits = Image.FlagBits;
    Copy.MapsCount = Image.MapsCount;
    return Copy;
}

inline uint64_t FileSize(const std::string& Path) {
    std::error_code Error;
    const auto Size = std::filesystem::file_size(Path, Error);
    // On failure file_size returns the largest value instead of throwing, so the error is checked
    // before Size is used.
    FUZZ_CHECK(!Error);
    return Size;
}

} // namespace fuzz
