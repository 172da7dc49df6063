// The alpha companion of any palette image, written by SaveAlphaTGA: a colour-mapped TGA of the image's
// size whose map entry i is the grey of palette entry i's alpha and whose pixels are the image's indices,
// bottom row first; buffers that memory left short give 0 where they end; an image without rows or
// columns, or a budget that cannot hold the companion's own record, gives no file. The image is never
// changed.
//
// Input: width and height (one byte each), flags (bit 0 short indices, bit 1 no palette, bit 2 a tight
// budget), the number of indices kept (two bytes), then palette and index bytes (0 past the end).
#include "FuzzSupport.h"
#include "RoundTrip.h"

#include "MainWindow.h"
#include "MemoryBudget.h"

#include <optional>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, std::size_t Size) {
    fuzz::Setup(0);
    const fuzz::TBytes In{Data, Size};
    SCommonFormat Image;
    InitCommonFormat(Image);
    Image.Width = In.At(0);
    Image.Height = In.At(1);
    Image.IsPalette = true;
    Image.HasAlpha = true;
    Image.TexFormat = 14;
    const uint8_t Flags = In.At(2);
    FUZZ_CHECK(AllocCommonFormat(Image));
    uint64_t At = 5;
    for (auto& E : Image.Palette)
        E = SPaletteEntry{In.At(At++), In.At(At++), In.At(At++), In.At(At++)};
    for (auto& I : Image.Indices)
        I = In.At(At++);
    const uint64_t Pixels = PixelCount(Image.Width, Image.Height);
    if (Flags & 1)
        Image.Indices.SetLength(In.U16(3) % (Pixels + 1));
    if (Flags & 2)
        Image.Palette.Clear();
    const SCommonFormat Before = fuzz::CopyRecord(Image);

    const std::string Out = fuzz::ScratchPath("out_alpha.tga");
    std::remove(Out.c_str());
    bool Tight = false;
    {
        std::optional<fuzz::TBudget> Budget;
        if (Flags & 4) {
            // Room for all but the last byte of the companion's record: it is left out.
            Budget.emplace(platform::ClaimedImageMemory() + 1024 + Pixels - 1);
            Tight = true;
        }
        TfrmMain::SaveAlphaTGA(Image, Out);
    }
    FUZZ_CHECK(fuzz::SameRecord(Image, Before));

    std::error_code Missing;
    const bool Written = std::filesystem::exists(Out, Missing);
    if (Pixels == 0 || (Tight && Pixels > 0)) {
        FUZZ_CHECK(!Written);
        return 0;
    }
    FUZZ_CHECK(Written);
    FUZZ_CHECK(fuzz::FileSize(Out) == 18 + 768 + Pixels);
    FILE* F = std::fopen(Out.c_str(), "rb");
    FUZZ_CHECK(F);
    std::vector<uint8_t> File(18 + 768 + Pixels);
    FUZZ_CHECK(std::fread(File.data(), 1, File.size(), F) == File.size());
    std::fclose(F);
    const uint8_t Header[18] = {0, 1, 1, 0, 0, 0, 1, 24, 0, 0, 0, 0, uint8_t(Image.Width), 0, uint8_t(Image.Height),
                                0, 8, 0};
    FUZZ_CHECK(std::memcmp(File.data(), Header, 18) == 0);
    for (unsigned E = 0; E < 256; ++E) {
        const uint8_t A = E < Image.Palette.Length() ? Image.Palette[E].Alpha : 0;
        FUZZ_CHECK(File[18 + 3 * E] == A && File[19 + 3 * E] == A && File[20 + 3 * E] == A);
    }
    for (uint64_t Y = 0; Y < Image.Height; ++Y)
        for (uint64_t X = 0; X < Image.Width; ++X) {
            const uint64_t P = Y * Image.Width + X;
            const uint8_t Want = P < Image.Indices.Length() ? Image.Indices[P] : 0;
            FUZZ_CHECK(File[18 + 768 + (Image.Height - 1 - Y) * Image.Width + X] == Want);
        }
    FreeCommonFormat(Image);
    return 0;
}
