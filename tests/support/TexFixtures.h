// Test fixtures made by code: TEX and TGA files as byte images in memory, and small file helpers.
//
// Header-only and free of the program's own headers, so any test can build a file without linking the
// formats library. Every builder writes little-endian, field by field, as the formats themselves do.
//
//   auto Tex = testsupport::MakeTex(256, 128, 18, 0, 0, 0, 3);          // 172,046 bytes
//   auto Tga = testsupport::MakeTgaTrueColor(2, 2, false, MyPixels);
//   testsupport::TScratchDir Dir;  testsupport::WriteFile(Dir.Path("a.tex"), Tex);
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

namespace testsupport {

using TBytes = std::vector<uint8_t>;

inline void PutU8(TBytes& Out, uint8_t V) {
    Out.push_back(V);
}
inline void PutU16(TBytes& Out, uint16_t V) {
    Out.push_back(static_cast<uint8_t>(V & 0xFF));
    Out.push_back(static_cast<uint8_t>(V >> 8));
}
inline void PutU32(TBytes& Out, uint32_t V) {
    for (int I = 0; I < 4; ++I)
        Out.push_back(static_cast<uint8_t>((V >> (8 * I)) & 0xFF));
}
inline uint16_t GetU16(const TBytes& In, size_t At) {
    return static_cast<uint16_t>(In.at(At) | (In.at(At + 1) << 8));
}
inline uint32_t GetU32(const TBytes& In, size_t At) {
    return uint32_t(In.at(At)) | uint32_t(In.at(At + 1)) << 8 | uint32_t(In.at(At + 2)) << 16 |
           uint32_t(In.at(At + 3)) << 24;
}
inline void Append(TBytes& Out, const TBytes& More) {
    Out.insert(Out.end(), More.begin(), More.end());
}
inline TBytes Truncated(TBytes Bytes, size_t Length) {
    if (Length < Bytes.size())
        Bytes.resize(Length);
    return Bytes;
}

// Bytes per pixel and whether a palette follows the header, by format code; unknown codes count as
// 1 byte per pixel without palette, as the map counting does.
inline int TexBytesPerPixel(uint16_t Format) {
    return Format == 18 ? 4 : Format == 17 ? 3 : 1;
}
inline bool TexHasPalette(uint16_t Format) {
    return Format == 1 || Format == 14;
}

inline uint32_t TexMapWidth(uint16_t Width, int Map) {
    return Map > 17 ? 0 : uint32_t(Width) >> (Map - 1);
}
inline uint32_t TexMapHeight(uint16_t Height, int Map) {
    return Map > 17 ? 0 : uint32_t(Height) >> (Map - 1);
}
inline uint64_t TexMapBytes(uint16_t Width, uint16_t Height, uint16_t Format, int Map) {
    return uint64_t(TexMapWidth(Width, Map)) * TexMapHeight(Height, Map) * uint64_t(TexBytesPerPixel(Format));
}
// File offset at which map Map (1 = full size) begins.
inline uint64_t TexMapOffset(uint16_t Width, uint16_t Height, uint16_t Format, int Map) {
    uint64_t Offset = 14 + (TexHasPalette(Format) ? 1024 : 0);
    for (int M = 1; M < Map; ++M)
        Offset += TexMapBytes(Width, Height, Format, M);
    return Offset;
}
// Length of a file holding maps 1 to Maps.
inline uint64_t TexFileSize(uint16_t Width, uint16_t Height, uint16_t Format, int Maps) {
    return TexMapOffset(Width, Height, Format, Maps + 1);
}

// The maps' averaging rule worked out plainly, the one reference that every path of the writer is held
// to: Sum / Divisor (a block's sum over its pixel count) to the nearest whole number, halves to the even
// neighbour.
inline uint64_t RoundHalfEven(uint64_t Sum, uint64_t Divisor) {
    const uint64_t Quotient = Sum / Divisor, Rest = Sum % Divisor;
    return 2 * Rest > Divisor || (2 * Rest == Divisor && (Quotient & 1)) ? Quotient + 1 : Quotient;
}

// Byte Channel of the pixel at (X, Y) of map Map (1 = full size). Channel: 0 for the index of a palette
// format; 0..2 red, green, blue (3 alpha) for formats 17 and 18.
using TTexPixelFiller = std::function<uint8_t(int Map, int X, int Y, int Channel)>;
// Byte Channel (0 blue, 1 green, 2 red, 3 alpha) of palette entry Entry.
using TPaletteFiller = std::function<uint8_t(int Entry, int Channel)>;

// Default patterns: every byte differs from its neighbours, so a misplaced offset shows.
inline uint8_t DefaultTexPixel(int Map, int X, int Y, int Channel) {
    return static_cast<uint8_t>(Map * 31 + X * 7 + Y * 13 + Channel * 59);
}
inline uint8_t DefaultPaletteByte(int Entry, int Channel) {
    return static_cast<uint8_t>(Entry * 5 + Channel * 67 + 1);
}

inline TBytes MakeTexHeader(uint16_t Width, uint16_t Height, uint16_t Format, uint16_t MipmapFlags = 0,
                            uint16_t Unknown = 0, uint32_t FlagBits = 0) {
    TBytes Out;
    PutU16(Out, Width);
    PutU16(Out, Height);
    PutU16(Out, Format);
    PutU16(Out, MipmapFlags);
    PutU16(Out, Unknown);
    PutU32(Out, FlagBits);
    return Out;
}

inline TBytes MakeTexPalette(const TPaletteFiller& Palette = DefaultPaletteByte) {
    TBytes Out;
    Out.reserve(1024);
    for (int E = 0; E < 256; ++E)
        for (int C = 0; C < 4; ++C)
            Out.push_back(Palette(E, C));
    return Out;
}

// A complete TEX file: header, the palette for formats 1 and 14, then maps 1 to Maps, each filled by
// Pixel. Maps without pixels add nothing (so such a file ends exactly after its last map with pixels).
inline TBytes MakeTex(uint16_t Width, uint16_t Height, uint16_t Format, uint16_t MipmapFlags, uint16_t Unknown,
                      uint32_t FlagBits, int Maps, const TTexPixelFiller& Pixel = DefaultTexPixel,
                      const TPaletteFiller& Palette = DefaultPaletteByte) {
    TBytes Out = MakeTexHeader(Width, Height, Format, MipmapFlags, Unknown, FlagBits);
    if (TexHasPalette(Format))
        Append(Out, MakeTexPalette(Palette));
    Out.reserve(static_cast<size_t>(TexFileSize(Width, Height, Format, Maps)));
    const int Bpp = TexBytesPerPixel(Format);
    for (int M = 1; M <= Maps; ++M) {
        const uint32_t W = TexMapWidth(Width, M), H = TexMapHeight(Height, M);
        for (uint32_t Y = 0; Y < H; ++Y)
            for (uint32_t X = 0; X < W; ++X)
                for (int C = 0; C < Bpp; ++C)
                    Out.push_back(Pixel(M, int(X), int(Y), C));
    }
    return Out;
}

struct TTgaFields {
    uint8_t IDLength = 0;
    uint8_t ColorMapType = 0;
    uint8_t ImageType = 0;
    uint16_t ColorMapStart = 0;
    uint16_t ColorMapLength = 0;
    uint8_t ColorMapEntrySize = 0;
    uint16_t XOrigin = 0;
    uint16_t YOrigin = 0;
    uint16_t Width = 0;
    uint16_t Height = 0;
    uint8_t PixelDepth = 0;
    uint8_t ImageDescriptor = 0;
};

inline TTgaFields TgaTrueColorFields(uint16_t Width, uint16_t Height, bool Alpha) {
    TTgaFields F;
    F.ImageType = 2;
    F.Width = Width;
    F.Height = Height;
    F.PixelDepth = Alpha ? 32 : 24;
    F.ImageDescriptor = Alpha ? 8 : 0;
    return F;
}
inline TTgaFields TgaPaletteFields(uint16_t Width, uint16_t Height, uint8_t EntrySize = 24) {
    TTgaFields F;
    F.ColorMapType = 1;
    F.ImageType = 1;
    F.ColorMapLength = 256;
    F.ColorMapEntrySize = EntrySize;
    F.Width = Width;
    F.Height = Height;
    F.PixelDepth = 8;
    return F;
}

inline TBytes MakeTgaHeader(const TTgaFields& F) {
    TBytes Out;
    PutU8(Out, F.IDLength);
    PutU8(Out, F.ColorMapType);
    PutU8(Out, F.ImageType);
    PutU16(Out, F.ColorMapStart);
    PutU16(Out, F.ColorMapLength);
    PutU8(Out, F.ColorMapEntrySize);
    PutU16(Out, F.XOrigin);
    PutU16(Out, F.YOrigin);
    PutU16(Out, F.Width);
    PutU16(Out, F.Height);
    PutU8(Out, F.PixelDepth);
    PutU8(Out, F.ImageDescriptor);
    return Out;
}

// Byte Channel of the pixel at (X, Y), Y = 0 the TOP row, channels 0 red, 1 green, 2 blue, 3 alpha:
// the picture as the program holds it. The builders turn it into file order (bottom row first, blue first).
using TTgaPixelFiller = std::function<uint8_t(int X, int Y, int Channel)>;
using TTgaIndexFiller = std::function<uint8_t(int X, int Y)>;

inline uint8_t DefaultTgaPixel(int X, int Y, int Channel) {
    return static_cast<uint8_t>(X * 11 + Y * 29 + Channel * 71 + 3);
}
inline uint8_t DefaultTgaIndex(int X, int Y) {
    return static_cast<uint8_t>(X * 3 + Y * 17);
}

// True-colour pixel data for any header: PixelDepth / 8 bytes per pixel in file order (blue, green, red,
// then alpha and any further bytes from channel 3 on), rows bottom first.
inline TBytes MakeTgaTrueColorData(uint16_t Width, uint16_t Height, int BytesPerPixel,
                                   const TTgaPixelFiller& Pixel = DefaultTgaPixel) {
    TBytes Out;
    Out.reserve(size_t(Width) * Height * size_t(BytesPerPixel));
    for (int Row = int(Height) - 1; Row >= 0; --Row)
        for (int X = 0; X < Width; ++X)
            for (int C = 0; C < BytesPerPixel; ++C) {
                const int Channel = C == 0 ? 2 : C == 2 ? 0 : C;
                Out.push_back(Pixel(X, Row, Channel));
            }
    return Out;
}

inline TBytes MakeTgaTrueColor(uint16_t Width, uint16_t Height, bool Alpha,
                               const TTgaPixelFiller& Pixel = DefaultTgaPixel) {
    TBytes Out = MakeTgaHeader(TgaTrueColorFields(Width, Height, Alpha));
    Append(Out, MakeTgaTrueColorData(Width, Height, Alpha ? 4 : 3, Pixel));
    return Out;
}

// Colour-mapped file: 256 entries of EntrySize / 8 bytes (blue, green, red, alpha from Palette), then
// the index rows bottom first.
inline TBytes MakeTgaPalette(uint16_t Width, uint16_t Height, uint8_t EntrySize = 24,
                             const TPaletteFiller& Palette = DefaultPaletteByte,
                             const TTgaIndexFiller& Index = DefaultTgaIndex) {
    TBytes Out = MakeTgaHeader(TgaPaletteFields(Width, Height, EntrySize));
    const int EntryBytes = EntrySize / 8;
    for (int E = 0; E < 256; ++E)
        for (int C = 0; C < EntryBytes; ++C)
            Out.push_back(Palette(E, C));
    for (int Row = int(Height) - 1; Row >= 0; --Row)
        for (int X = 0; X < Width; ++X)
            Out.push_back(Index(X, Row));
    return Out;
}

// Any header followed by any body: for files the reader must refuse or that break the usual pairings.
inline TBytes MakeTga(const TTgaFields& Fields, const TBytes& Body) {
    TBytes Out = MakeTgaHeader(Fields);
    Append(Out, Body);
    return Out;
}

inline void WriteFile(const std::string& Path, const TBytes& Bytes) {
    std::ofstream Out(Path, std::ios::binary | std::ios::trunc);
    if (!Out)
        throw std::runtime_error("cannot write fixture " + Path);
    Out.write(reinterpret_cast<const char*>(Bytes.data()), static_cast<std::streamsize>(Bytes.size()));
    if (!Out)
        throw std::runtime_error("cannot write fixture " + Path);
}

// The file's bytes; empty for a missing file (use FileExists-style checks where the difference matters).
inline TBytes ReadFile(const std::string& Path) {
    std::ifstream In(Path, std::ios::binary);
    if (!In)
        return {};
    return TBytes(std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>());
}

// A fresh folder under the system's temporary folder, removed with everything in it at the end.
class TScratchDir {
public:
    TScratchDir() {
        std::string Template = (std::filesystem::temp_directory_path() / "quarnel-test-XXXXXX").string();
        if (!mkdtemp(Template.data()))
            throw std::runtime_error("cannot create a scratch folder");
        FPath = Template;
    }
    ~TScratchDir() {
        std::error_code Ignored;
        // Read-only files and folders made by a test must not keep the folder alive.
        for (auto It = std::filesystem::recursive_directory_iterator(FPath, Ignored);
             It != std::filesystem::recursive_directory_iterator(); It.increment(Ignored))
            std::filesystem::permissions(It->path(), std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::add, Ignored);
        std::filesystem::remove_all(FPath, Ignored);
    }
    TScratchDir(const TScratchDir&) = delete;
    TScratchDir& operator=(const TScratchDir&) = delete;

    const std::string& Path() const { return FPath; }
    std::string Path(const std::string& Name) const { return FPath + "/" + Name; }
    // Names of the entries in the folder (hidden ones included), sorted.
    std::vector<std::string> Entries() const {
        std::vector<std::string> Names;
        for (const auto& E : std::filesystem::directory_iterator(FPath))
            Names.push_back(E.path().filename().string());
        std::sort(Names.begin(), Names.end());
        return Names;
    }

private:
    std::string FPath;
};

} // namespace testsupport
