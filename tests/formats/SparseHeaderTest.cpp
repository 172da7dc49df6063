// Headers that claim far more than their file holds: above 64 MiB claimed and under 1/1024 of it in
// the file, the readers take the out-of-memory path; at the bound and below it, the short-file rule
// (missing bytes read 0) holds as for any truncated file.
#include "FormatTestSupport.h"
#include "MyTGA.h"
#include "MyTex.h"

#include <gtest/gtest.h>

using namespace formattest;
using namespace testsupport;

namespace {

constexpr uint64_t Bound = uint64_t{64} << 20;

struct TSparseCase {
    const char* Name;
    bool Tex;        // else TGA
    uint16_t Format; // TEX format code; for TGA 1 colour-mapped, 3 or 4 bytes true colour
    uint16_t Width, Height;
    int64_t FileDelta; // pixel bytes in the file, relative to claim / 1024
    bool Held;         // the picture's buffer is sized
};
inline void PrintTo(const TSparseCase& C, std::ostream* Out) {
    *Out << C.Name;
}

uint64_t BufferBytesPerPixel(const TSparseCase& C) {
    if (C.Tex)
        return C.Format == 18 ? 4 : C.Format == 17 ? 3 : C.Format == 1 || C.Format == 14 ? 1 : 3;
    return C.Format;
}

uint64_t Claim(const TSparseCase& C) {
    return uint64_t(C.Width) * C.Height * BufferBytesPerPixel(C);
}

const TSparseCase SparseCases[] = {
    // 4096 x 4097 x 4 is just above 64 MiB.
    {"TexRgbaAtTheBound", true, 18, 4096, 4097, 0, true},
    {"TexRgbaOneByteShort", true, 18, 4096, 4097, -1, false},
    {"TexPaletteOneByteShort", true, 14, 8192, 8193, -1, false},
    {"TexPaletteAtTheBound", true, 1, 8192, 8193, 0, true},
    {"TexUnsupportedOneByteShort", true, 5, 4096, 5462, -1, false},
    {"TexRgbaExactly64MiBInATinyFile", true, 18, 4096, 4096, -65536 + 86, true},
    {"TgaRgbOneByteShort", false, 3, 4096, 5462, -1, false},
    {"TgaRgbAtTheBound", false, 3, 4096, 5462, 0, true},
    {"TgaPaletteOneByteShort", false, 1, 8192, 8193, -1, false},
    {"TgaRgbaExactly64MiBInATinyFile", false, 4, 4096, 4096, -65536 + 82, true},
};

class SparseHeader : public ::testing::TestWithParam<TSparseCase> {};

INSTANTIATE_TEST_SUITE_P(Headers, SparseHeader, ::testing::ValuesIn(SparseCases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

TEST_P(SparseHeader, ReadsOnlyWhatItsFileCanComeCloseToHolding) {
    const TSparseCase& C = GetParam();
    const uint64_t PixelBytes = uint64_t(int64_t(Claim(C) / 1024) + C.FileDelta);
    TBytes File;
    if (C.Tex) {
        File = MakeTexHeader(C.Width, C.Height, C.Format, 1, 2, 3);
        if (C.Format == 1 || C.Format == 14)
            Append(File, MakeTexPalette());
    } else {
        File = C.Format == 1 ? MakeTgaHeader(TgaPaletteFields(C.Width, C.Height))
                             : MakeTgaHeader(TgaTrueColorFields(C.Width, C.Height, C.Format == 4));
        if (C.Format == 1)
            File.resize(File.size() + 768, 9);
    }
    File.resize(File.size() + PixelBytes, 0x5A);
    TScratchDir Dir;
    const std::string Path = Dir.Path(C.Tex ? "huge.tex" : "huge.tga");
    WriteFile(Path, File);

    SCommonFormat Image;
    InitCommonFormat(Image);
    if (C.Tex) {
        EXPECT_EQ(LoadTex(Path, Image, 1), C.Format == 5 ? teUnsupportedFormat : teOk);
    } else {
        EXPECT_EQ(LoadTGA(Path, Image), C.Held);
        EXPECT_EQ(Image.MapsCount, 1);
    }
    EXPECT_EQ(Image.Width, C.Width);
    EXPECT_EQ(Image.Height, C.Height);
    const uint64_t Pixels = uint64_t(C.Width) * C.Height;
    const uint64_t Have = Image.IsPalette  ? Image.Indices.Length()
                          : Image.HasAlpha ? Image.RGBA.Length()
                                           : Image.RGB.Length();
    EXPECT_EQ(Have, C.Held ? Pixels : 0);
    if (Image.IsPalette) {
        EXPECT_EQ(Image.Palette.Length(), 256u); // sized before the pixels, as when memory runs out there
    }
    if (C.Held && Claim(C) > Bound) {
        // The short-file rule: what the file has arrives, the rest reads 0.
        const uint8_t* Bytes = Image.IsPalette  ? Image.Indices.Data()
                               : Image.HasAlpha ? reinterpret_cast<const uint8_t*>(Image.RGBA.Data())
                                                : reinterpret_cast<const uint8_t*>(Image.RGB.Data());
        const uint64_t First = C.Tex ? 0 : Claim(C) - uint64_t(C.Width) * BufferBytesPerPixel(C);
        EXPECT_EQ(Bytes[First], C.Tex || Image.IsPalette ? 0x5A : 0x5A);
        EXPECT_EQ(Bytes[C.Tex ? Claim(C) - 1 : 0], 0);
    }
    FreeCommonFormat(Image);
}

} // namespace
