// LoadTex on any file: the first input byte picks the map number's class (0, 1, a counted map, beyond
// the count), the rest is the file. Every field, buffer size and pixel is checked against the layout.
#include "FuzzBudget.h"
#include "FuzzSupport.h"
#include "MyTex.h"
#include "TexReference.h"

#include <algorithm>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, std::size_t Size) {
    fuzz::Setup(uint64_t{64} << 20);
    if (Size == 0)
        return 0;
    const uint8_t Selector = Data[0];
    const fuzz::TBytes File{Data + 1, Size - 1};
    const std::string Path = fuzz::WriteInput("in.tex", File.Data, File.Size);

    const uint16_t W = File.U16(0), H = File.U16(2), Format = File.U16(4);
    const uint8_t Count = fuzz::CountMaps(std::min<uint64_t>(File.Size, 14), File.Size, W, H, Format);
    const unsigned K = Selector >> 2;
    uint8_t MapNumber = 0;
    switch (Selector & 3) {
    case 0:
        MapNumber = 0;
        break;
    case 1:
        MapNumber = 1;
        break;
    case 2:
        MapNumber = static_cast<uint8_t>(Count ? 1 + K % Count : 1);
        break;
    default:
        MapNumber = static_cast<uint8_t>(std::min<unsigned>(255, Count + 1u + K));
        break;
    }

    // A record holding another picture: the reader must empty it before it fills it.
    SCommonFormat Image;
    InitCommonFormat(Image);
    Image.HasAlpha = true;
    Image.Width = 3;
    Image.Height = 1;
    FUZZ_CHECK(AllocCommonFormat(Image));
    Image.RGBA[1] = {1, 2, 3, 4};
    Image.MipmapFlags = 0x7777;

    // The reader empties the record first: its memory is room for the new picture.
    const uint64_t Room = platform::ImageMemoryLeft() + fuzz::HeldBytes(Image);
    const uint16_t Result = LoadTex(Path, Image, MapNumber);
    const bool Supported = Format == tfP || Format == tfPA || Format == tfRGB || Format == tfRGBA;
    FUZZ_CHECK(Result == (Supported ? teOk : teUnsupportedFormat));

    const bool Palette = Format == tfP || Format == tfPA;
    FUZZ_CHECK(Image.IsPalette == Palette);
    FUZZ_CHECK(Image.HasAlpha == (Format == tfPA || Format == tfRGBA));
    FUZZ_CHECK(Image.TexFormat == Format);
    FUZZ_CHECK(Image.MipmapFlags == File.U16(6));
    FUZZ_CHECK(Image.Unknown == File.U16(8));
    FUZZ_CHECK(Image.FlagBits == File.U32(10));
    FUZZ_CHECK(Image.MapsCount == Count);

    const uint64_t Chosen = std::max<uint64_t>(1, std::min<uint64_t>(MapNumber, Count));
    FUZZ_CHECK(Image.Width == fuzz::MapSide(W, Chosen));
    FUZZ_CHECK(Image.Height == fuzz::MapSide(H, Chosen));

    const uint64_t Pixels = PixelCount(Image.Width, Image.Height);
    const uint64_t Bpp = Palette ? 1 : Image.HasAlpha ? 4 : 3;
    // Out of memory is not reported: the buffer that could not be had stays empty. So is a header that
    // claims far more for its full-size map than the file holds. The palette is had first.
    const uint64_t PicturesStart = std::min<uint64_t>(File.Size, 14) + (Palette ? 1024 : 0);
    const uint64_t FileHeld = File.Size > PicturesStart ? File.Size - PicturesStart : 0;
    const uint64_t PixelRoom = Palette ? (Room > 1024 ? Room - 1024 : 0) : Room;
    const fuzz::TFit Fit =
        fuzz::ClaimsFarMore(PixelCount(W, H) * Bpp, FileHeld) ? fuzz::TFit::No : fuzz::FitOf(Pixels * Bpp, PixelRoom);
    const uint64_t Have = Palette ? Image.Indices.Length() : Image.HasAlpha ? Image.RGBA.Length() : Image.RGB.Length();
    FUZZ_CHECK(Fit != fuzz::TFit::Either || Have == Pixels || Have == 0);
    const uint64_t Expected = Fit == fuzz::TFit::Yes ? Pixels : Fit == fuzz::TFit::No ? 0 : Have;

    const uint8_t* Pixel = nullptr;
    if (Palette) {
        FUZZ_CHECK(Image.Palette.Length() == 256);
        FUZZ_CHECK(Image.Indices.Length() == Expected);
        FUZZ_CHECK(Image.RGB.Empty() && Image.RGBA.Empty());
        FUZZ_CHECK(fuzz::SameAsFile(reinterpret_cast<const uint8_t*>(Image.Palette.Data()), File, 14, 1024));
        Pixel = Image.Indices.Data();
    } else if (Image.HasAlpha) {
        FUZZ_CHECK(Image.RGBA.Length() == Expected);
        FUZZ_CHECK(Image.RGB.Empty() && Image.Palette.Empty() && Image.Indices.Empty());
        Pixel = reinterpret_cast<const uint8_t*>(Image.RGBA.Data());
    } else {
        FUZZ_CHECK(Image.RGB.Length() == Expected);
        FUZZ_CHECK(Image.RGBA.Empty() && Image.Palette.Empty() && Image.Indices.Empty());
        Pixel = reinterpret_cast<const uint8_t*>(Image.RGB.Data());
    }

    if (Expected) {
        const uint64_t Bytes = Expected * Bpp;
        // An unsupported code reads no pixels: a blank picture, compared against an empty file.
        const uint64_t Start = !Supported ? 0 : (Palette ? 1038 : 14) + fuzz::MapSkip(W, H, Chosen, Bpp);
        FUZZ_CHECK(fuzz::SameAsFile(Pixel, Supported ? File : fuzz::TBytes{nullptr, 0}, Start, Bytes));
    }
    FreeCommonFormat(Image);
    return 0;
}
