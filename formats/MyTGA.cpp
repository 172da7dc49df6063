// TGA reading and writing.
//
// Accepted: no image ID, colour-map start 0, origin 0, descriptor 0 or 8 (bottom row first, no or eight
// alpha bits); then either colour-mapped (type 1, 8-bit indices, exactly 256 entries of 24 or 32 bits) or
// true colour (type 2, no colour map, 24 bits with descriptor 0 or 32 bits with descriptor 8). A header
// that fails the first tests leaves the record as it was; any other refusal leaves it emptied, holding a
// blank picture of the header's size. Files shorter than the header are refused untouched, and so are
// never acted on with fields the file did not supply. A file that stops early reads as far as it goes.
#include "MyTGA.h"

#include "LittleEndian.h"
#include "Memory.h"
#include "PixelKernels.h"

#include <algorithm>
#include <cstring>
#include <vector>

using platform::TFileStream;

namespace {

constexpr int64_t HeaderSize = 18;

// What one stream call moves: small enough to stay in the processor's cache between the read and the
// copy into place, large enough for a whole row of the widest picture (65,535 x 4 bytes).
constexpr uint64_t ChunkBytes = uint64_t{256} << 10;

// Puts Count rows of the file's order (bottom row first, blue first) into their places in a top-row-first,
// red-first picture, or back: rows are reversed, and with Swap the first and third byte of every pixel
// exchanged.
template <unsigned Bpp, bool Swap> void CopyRow(uint8_t* Dst, const uint8_t* Src, uint64_t Width) {
    if constexpr (!Swap) {
        if (Dst != Src)
            std::memcpy(Dst, Src, Width * Bpp);
    } else if constexpr (Bpp == 3)
        pixels::SwapCopy3(Dst, Src, Width);
    else
        pixels::SwapCopy4(Dst, Src, Width);
}

// Reads the picture through a cache-sized chunk, each row copied straight into its place (and red first).
// Bytes the file lacks are zeroed, the buffer may come back from an earlier picture; as the file holds the
// bottom row first they are the top rows.
template <unsigned Bpp, bool Swap>
void ReadPicture(TFileStream& Stream, uint8_t* Data, uint64_t BufferBytes, uint64_t Width, uint64_t Height) {
    const uint64_t Bytes = PixelCount(Width, Height) * Bpp;
    if (Bytes == 0 || BufferBytes < Bytes)
        return;
    const uint64_t RowBytes = Width * Bpp;
    const uint64_t RowsPerChunk = std::max<uint64_t>(1, ChunkBytes / RowBytes);
    uint8_t* Chunk = platform::ScratchBlock(RowsPerChunk * RowBytes);
    uint64_t Done = 0; // rows in place, counted from the bottom
    while (Done < Height) {
        const uint64_t Want = std::min(RowsPerChunk, Height - Done) * RowBytes;
        const uint64_t Got = uint64_t(std::max<int64_t>(Stream.Read(Chunk, int64_t(Want)), 0));
        // A row the file ends inside is completed with zeros.
        const uint64_t Rows = (Got + RowBytes - 1) / RowBytes;
        if (Got < Rows * RowBytes)
            std::memset(Chunk + Got, 0, Rows * RowBytes - Got);
        // The chunk's last row first: the picture is then written upwards in memory, which the processor's
        // prefetching follows; downwards, a picture out of cache was written far slower (BENCHMARKS.md).
        for (uint64_t K = Rows; K-- > 0;)
            CopyRow<Bpp, Swap>(Data + (Height - 1 - Done - K) * RowBytes, Chunk + K * RowBytes, Width);
        Done += Rows;
        if (Got < Want)
            break;
    }
    platform::ZeroFill(Data, BufferBytes, 0, (Height - Done) * RowBytes);
}

// Writes the picture bottom row first (and blue first) through a chunk buffer, so the caller's record is
// never reordered. Pixels the buffer lacks go out as 0.
template <unsigned Bpp, bool Swap>
void WritePicture(TFileStream& Stream, const uint8_t* Data, uint64_t BufferBytes, uint64_t Width, uint64_t Height) {
    const uint64_t RowBytes = Width * Bpp;
    if (RowBytes == 0 || Height == 0)
        return;
    const uint64_t RowsPerChunk = std::max<uint64_t>(1, ChunkBytes / RowBytes);
    uint8_t* Chunk = platform::ScratchBlock(RowsPerChunk * RowBytes);
    uint64_t Row = Height;
    while (Row > 0) {
        const uint64_t Count = std::min(RowsPerChunk, Row);
        // The picture's rows of this chunk are read upwards in memory (the chunk filled from its end), for
        // the processor's prefetching, as the reader writes them.
        for (uint64_t K = Count; K-- > 0;) {
            uint8_t* Out = Chunk + K * RowBytes;
            const uint64_t Start = (Row - 1 - K) * RowBytes;
            if (Start + RowBytes <= BufferBytes) {
                CopyRow<Bpp, Swap>(Out, Data + Start, Width);
                continue;
            }
            const uint64_t Have = Start < BufferBytes ? BufferBytes - Start : 0;
            if (Have)
                std::memcpy(Out, Data + Start, Have);
            std::memset(Out + Have, 0, RowBytes - Have);
            CopyRow<Bpp, Swap>(Out, Out, Width);
        }
        if (Stream.Write(Chunk, int64_t(Count * RowBytes)) != int64_t(Count * RowBytes))
            return; // the file will not be put in place: nothing more is worth writing
        Row -= Count;
    }
}

} // namespace

void ReadTGAHeader(TFileStream& Stream, STGAHeader& Header) {
    ReadFields(Stream, Header.IDLength, Header.ColorMapType, Header.ImageType, Header.ColorMapStart,
               Header.ColorMapLength, Header.ColorMapEntrySize, Header.XOrigin, Header.YOrigin, Header.Width,
               Header.Height, Header.PixelDepth, Header.ImageDescriptor);
}

void WriteTGAHeader(TFileStream& Stream, const STGAHeader& Header) {
    WriteFields(Stream, Header.IDLength, Header.ColorMapType, Header.ImageType, Header.ColorMapStart,
                Header.ColorMapLength, Header.ColorMapEntrySize, Header.XOrigin, Header.YOrigin, Header.Width,
                Header.Height, Header.PixelDepth, Header.ImageDescriptor);
}

void MakeTGAHeaderTrueColor(STGAHeader& Header, uint16_t Width, uint16_t Height, bool HasAlpha) {
    Header = STGAHeader{};
    Header.ImageType = 2;
    Header.Width = Width;
    Header.Height = Height;
    Header.PixelDepth = HasAlpha ? 32 : 24;
    Header.ImageDescriptor = HasAlpha ? 8 : 0;
}

void MakeTGAHeaderPalette(STGAHeader& Header, uint16_t Width, uint16_t Height) {
    Header = STGAHeader{};
    Header.ColorMapType = 1;
    Header.ImageType = 1;
    Header.ColorMapStart = 0;
    Header.ColorMapLength = 256;
    Header.ColorMapEntrySize = 24;
    Header.Width = Width;
    Header.Height = Height;
    Header.PixelDepth = 8;
    Header.ImageDescriptor = 0;
}

bool ReadTGA(TFileStream& Stream, SCommonFormat& Image) {
    if (Stream.Size() - Stream.Position() < HeaderSize)
        return false;
    STGAHeader H;
    ReadTGAHeader(Stream, H);
    if (H.IDLength != 0 || H.ColorMapStart != 0 || H.XOrigin != 0 || H.YOrigin != 0 ||
        (H.ImageDescriptor != 0 && H.ImageDescriptor != 8))
        return false;

    const bool TrueColor =
        H.ColorMapType == 0 && H.ColorMapLength == 0 && H.ImageType == 2 && (H.PixelDepth == 24 || H.PixelDepth == 32);
    FreeCommonFormat(Image);
    Image.Width = H.Width;
    Image.Height = H.Height;
    Image.MapsCount = 1;
    Image.IsPalette = H.PixelDepth == 8 && H.ColorMapType == 1 && H.ColorMapLength == 256 && H.ImageType == 1 &&
                      (H.ColorMapEntrySize == 24 || H.ColorMapEntrySize == 32);
    Image.HasAlpha = Image.IsPalette ? H.ColorMapEntrySize == 32 : H.ImageDescriptor == 8;
    const bool Read24 = TrueColor && H.PixelDepth == 24 && H.ImageDescriptor == 0;
    const bool Read32 = TrueColor && H.PixelDepth == 32 && H.ImageDescriptor == 8;
    // A layout that is read gets buffers the file then fills; a refused one keeps a blank picture. A
    // header that claims far more than the file holds gets no pixel buffer, as when memory runs out.
    const uint64_t BufferBpp = Image.IsPalette ? 1 : Image.HasAlpha ? 4 : 3;
    const int64_t Left = Stream.Size() - Stream.Position() - (Image.IsPalette ? 256 * (Image.HasAlpha ? 4 : 3) : 0);
    if (ClaimsFarMoreThanFileHolds(PixelCount(Image.Width, Image.Height) * BufferBpp,
                                   uint64_t(std::max<int64_t>(Left, 0)))) {
        if (Image.IsPalette)
            Image.Palette.SetLength(256);
        return false;
    }
    if (!(Read24 || Read32 || Image.IsPalette ? AllocPictureForReading(Image) : AllocCommonFormat(Image)))
        return false;
    // An empty picture has no rows to read; it is refused like an unsupported layout.
    if (Image.Width == 0 || Image.Height == 0)
        return false;

    const uint64_t W = Image.Width, Hgt = Image.Height;
    if (Read24) {
        ReadPicture<3, true>(Stream, reinterpret_cast<uint8_t*>(Image.RGB.Data()),
                             Image.RGB.Length() * sizeof(SPixelRGB), W, Hgt);
        return true;
    }
    if (Read32) {
        ReadPicture<4, true>(Stream, reinterpret_cast<uint8_t*>(Image.RGBA.Data()),
                             Image.RGBA.Length() * sizeof(SPixelRGBA), W, Hgt);
        return true;
    }
    if (Image.IsPalette) {
        const unsigned EntryBytes = Image.HasAlpha ? 4 : 3;
        uint8_t Map[256 * 4] = {};
        Stream.Read(Map, 256 * EntryBytes);
        for (unsigned E = 0; E < 256; ++E)
            std::memcpy(&Image.Palette[E], Map + E * EntryBytes, EntryBytes);
        ReadPicture<1, false>(Stream, Image.Indices.Data(), Image.Indices.Length(), W, Hgt);
        return true;
    }
    // Depth and descriptor that disagree (24 bits with alpha bits, 32 without) are refused with the rest:
    // the record's layout could not hold what the file's pixels mean.
    return false;
}

bool WriteTGA(TFileStream& Stream, SCommonFormat& Image) {
    STGAHeader H;
    if (Image.IsPalette)
        MakeTGAHeaderPalette(H, Image.Width, Image.Height);
    else
        MakeTGAHeaderTrueColor(H, Image.Width, Image.Height, Image.HasAlpha);
    WriteTGAHeader(Stream, H);
    if (Stream.WriteFailed())
        return true;

    const uint64_t W = Image.Width, Hgt = Image.Height;
    if (Image.IsPalette) {
        uint8_t Map[256 * 3] = {};
        for (uint64_t E = 0, N = std::min<uint64_t>(Image.Palette.Length(), 256); E < N; ++E)
            std::memcpy(Map + E * 3, &Image.Palette[E], 3);
        Stream.Write(Map, sizeof(Map));
        WritePicture<1, false>(Stream, Image.Indices.Data(), Image.Indices.Length(), W, Hgt);
    } else if (Image.HasAlpha) {
        WritePicture<4, true>(Stream, reinterpret_cast<const uint8_t*>(Image.RGBA.Data()),
                              Image.RGBA.Length() * sizeof(SPixelRGBA), W, Hgt);
    } else {
        WritePicture<3, true>(Stream, reinterpret_cast<const uint8_t*>(Image.RGB.Data()),
                              Image.RGB.Length() * sizeof(SPixelRGB), W, Hgt);
    }
    return true;
}

bool LoadTGA(const std::string& FileName, SCommonFormat& Image) {
    try {
        TFileStream Stream(FileName, platform::fmOpenRead);
        return ReadTGA(Stream, Image);
    } catch (const std::exception&) {
        return false;
    }
}

bool SaveTGA(const std::string& FileName, SCommonFormat& Image) {
    // A picture without rows or columns has no TGA form (the header's sides start at 1).
    if (Image.Width == 0 || Image.Height == 0)
        return false;
    try {
        TFileStream Stream(FileName, platform::fmCreate);
        const uint64_t Pixels = PixelCount(Image.Width, Image.Height);
        const uint64_t Bytes =
            Image.IsPalette ? HeaderSize + 768 + Pixels : HeaderSize + Pixels * (Image.HasAlpha ? 4 : 3);
        if (!Stream.ExpectSize(int64_t(Bytes)))
            return false;
        WriteTGA(Stream, Image);
        // Only a file that received every byte replaces the target.
        return Stream.Commit();
    } catch (const std::exception&) {
        return false;
    }
}
