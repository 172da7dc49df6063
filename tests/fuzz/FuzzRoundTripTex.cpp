// Any picture a reader accepts (the first input byte picks the TGA or the TEX reader, the number of maps
// to write and whether the format code is derived) is written with SaveTex and every map read back with
// LoadTex: the header values, the count of maps, the one message when the picture is too small, and
// every pixel of every map against block sums over the full-size picture, rounded halves to even.
#include "MyTGA.h"
#include "MyTex.h"
#include "RoundTrip.h"
#include "TexFixtures.h"
#include "TexReference.h"

namespace {

int Messages = 0;

uint16_t DerivedFormat(const SCommonFormat& Image) {
    if (Image.IsPalette)
        return Image.HasAlpha ? tfPA : tfP;
    return Image.HasAlpha ? tfRGBA : tfRGB;
}

// Pixel (X, Y) of map Number, channel by channel, from the full-size picture.
FUZZ_ORACLE void ExpectedPixel(const SCommonFormat& Image, uint64_t Number, uint64_t X, uint64_t Y, uint8_t* Out) {
    const uint64_t Q = uint64_t{1} << (Number - 1);
    const uint64_t W = Image.Width;
    if (Image.IsPalette) {
        Out[0] = Image.Indices[(Y * Q + Q - 1) * W + X * Q];
        return;
    }
    const unsigned Channels = Image.HasAlpha ? 4 : 3;
    uint64_t Sum[4] = {0, 0, 0, 0};
    for (uint64_t Row = Y * Q; Row < Y * Q + Q; ++Row)
        for (uint64_t Col = X * Q; Col < X * Q + Q; ++Col) {
            const uint64_t P = Row * W + Col;
            const uint8_t* Px = Image.HasAlpha ? reinterpret_cast<const uint8_t*>(Image.RGBA.Data()) + P * 4
                                               : reinterpret_cast<const uint8_t*>(Image.RGB.Data()) + P * 3;
            for (unsigned C = 0; C < Channels; ++C)
                Sum[C] += Px[C];
        }
    for (unsigned C = 0; C < Channels; ++C)
        Out[C] = static_cast<uint8_t>(testsupport::RoundHalfEven(Sum[C], Q * Q));
}

FUZZ_ORACLE bool SameMap(const SCommonFormat& Image, uint64_t Number, const SCommonFormat& Map) {
    const uint64_t Bpp = Image.IsPalette ? 1 : Image.HasAlpha ? 4 : 3;
    const uint8_t* Got = Image.IsPalette  ? Map.Indices.Data()
                         : Image.HasAlpha ? reinterpret_cast<const uint8_t*>(Map.RGBA.Data())
                                          : reinterpret_cast<const uint8_t*>(Map.RGB.Data());
    for (uint64_t Y = 0; Y < Map.Height; ++Y)
        for (uint64_t X = 0; X < Map.Width; ++X) {
            uint8_t Want[4];
            ExpectedPixel(Image, Number, X, Y, Want);
            if (std::memcmp(Got + (Y * Map.Width + X) * Bpp, Want, Bpp) != 0)
                return false;
        }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, std::size_t Size) {
    fuzz::Setup(uint64_t{16} << 20);
    platform::SetShowMessageHandler([](const std::string& Text) {
        FUZZ_CHECK(Text == "Too many mipmaps. The image is too small.");
        ++Messages;
    });
    if (Size == 0)
        return 0;
    const uint8_t Selector = Data[0];
    const bool FromTex = Selector & 1;
    const std::string In = fuzz::WriteInput(FromTex ? "in.tex" : "in.tga", Data + 1, Size - 1);

    SCommonFormat Image;
    InitCommonFormat(Image);
    const bool Read = FromTex ? LoadTex(In, Image, 1) == teOk : LoadTGA(In, Image);
    // The block sums below are plain loops; keep the pictures that reach them small.
    if (!Read || !fuzz::IsWholePicture(Image) || PixelCount(Image.Width, Image.Height) > (uint64_t{1} << 18)) {
        FreeCommonFormat(Image);
        return 0;
    }
    Image.MapsCount = static_cast<uint8_t>(((Selector >> 1) & 0x3F) % 19);
    if (Selector & 0x80)
        Image.TexFormat = 0;
    Image.MipmapFlags = static_cast<uint16_t>(Selector * 257u);
    Image.Unknown = static_cast<uint16_t>(~Image.MipmapFlags);
    Image.FlagBits = 0x80000001u ^ Selector;
    const SCommonFormat Before = fuzz::CopyRecord(Image);

    const std::string Out = fuzz::ScratchPath("out.tex");
    Messages = 0;
    FUZZ_CHECK(SaveTex(Out, Image) == teOk);
    FUZZ_CHECK(fuzz::SameRecord(Image, Before));

    const uint64_t W = Image.Width, H = Image.Height;
    uint64_t Written = 0, FileBytes = 14 + (Image.IsPalette ? 1024 : 0);
    const uint64_t Bpp = Image.IsPalette ? 1 : Image.HasAlpha ? 4 : 3;
    bool TooSmall = false;
    for (uint64_t N = 1, Q = 1; N <= Image.MapsCount; ++N) {
        ++Written;
        FileBytes += fuzz::MapPixels(W, H, N) * Bpp;
        Q *= 2;
        if (Q > H || Q > W) {
            TooSmall = true;
            break;
        }
    }
    FUZZ_CHECK(Messages == (TooSmall ? 1 : 0));
    FUZZ_CHECK(fuzz::FileSize(Out) == FileBytes);

    const uint16_t Format = Image.TexFormat ? Image.TexFormat : DerivedFormat(Image);
    SCommonFormat Back;
    InitCommonFormat(Back);
    for (uint64_t N = 1; N <= Written || N == 1; ++N) {
        FUZZ_CHECK(LoadTex(Out, Back, static_cast<uint8_t>(N)) == teOk);
        FUZZ_CHECK(Back.TexFormat == Format && Back.MipmapFlags == Image.MipmapFlags && Back.Unknown == Image.Unknown &&
                   Back.FlagBits == Image.FlagBits);
        FUZZ_CHECK(Back.MapsCount == Written);
        FUZZ_CHECK(Back.IsPalette == Image.IsPalette && Back.HasAlpha == Image.HasAlpha);
        if (Written == 0)
            break;
        FUZZ_CHECK(Back.Width == fuzz::MapSide(W, N) && Back.Height == fuzz::MapSide(H, N));
        FUZZ_CHECK(fuzz::IsWholePicture(Back));
        if (Image.IsPalette)
            FUZZ_CHECK(fuzz::SameArray(Back.Palette, Image.Palette));
        FUZZ_CHECK(SameMap(Image, N, Back));
    }
    FreeCommonFormat(Back);
    FreeCommonFormat(Image);
    return 0;
}
