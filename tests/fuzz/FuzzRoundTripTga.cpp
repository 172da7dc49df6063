// Any picture the TGA reader accepts is written with SaveTGA and read back: the writer leaves the record
// as it came, the file has the size of its layout, and the second read gives the same picture (a
// colour map comes back without alpha).
#include "FuzzBudget.h"
#include "MyTGA.h"
#include "RoundTrip.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, std::size_t Size) {
    // The budget covers everything held at once: the picture (16 MiB at most), its copy and the read-back.
    fuzz::Setup(uint64_t{48} << 20);
    const std::string In = fuzz::WriteInput("in.tga", Data, Size);
    SCommonFormat Image;
    InitCommonFormat(Image);
    if (!LoadTGA(In, Image) || !fuzz::IsWholePicture(Image) || fuzz::HeldBytes(Image) > (uint64_t{16} << 20)) {
        FreeCommonFormat(Image);
        return 0;
    }
    const SCommonFormat Before = fuzz::CopyRecord(Image);

    const std::string Out = fuzz::ScratchPath("out.tga");
    FUZZ_CHECK(SaveTGA(Out, Image));
    FUZZ_CHECK(fuzz::SameRecord(Image, Before));
    const uint64_t Pixels = PixelCount(Image.Width, Image.Height);
    FUZZ_CHECK(fuzz::FileSize(Out) == (Image.IsPalette ? 18 + 768 + Pixels : 18 + (Image.HasAlpha ? 4 : 3) * Pixels));

    SCommonFormat Back;
    InitCommonFormat(Back);
    FUZZ_CHECK(LoadTGA(Out, Back));
    FUZZ_CHECK(Back.Width == Image.Width && Back.Height == Image.Height && Back.IsPalette == Image.IsPalette);
    FUZZ_CHECK(Back.MapsCount == 1 && Back.TexFormat == 0);
    if (Image.IsPalette) {
        FUZZ_CHECK(!Back.HasAlpha);
        FUZZ_CHECK(fuzz::SameArray(Back.Indices, Image.Indices));
        for (uint64_t I = 0; I < 256; ++I) {
            const SPaletteEntry &A = Image.Palette[I], &B = Back.Palette[I];
            FUZZ_CHECK(A.Blue == B.Blue && A.Green == B.Green && A.Red == B.Red && B.Alpha == 0);
        }
    } else {
        FUZZ_CHECK(Back.HasAlpha == Image.HasAlpha);
        FUZZ_CHECK(fuzz::SameArray(Back.RGB, Image.RGB) && fuzz::SameArray(Back.RGBA, Image.RGBA));
    }
    FreeCommonFormat(Back);
    FreeCommonFormat(Image);
    return 0;
}
