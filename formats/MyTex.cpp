// TEX reading and writing.
//
// Reading never refuses a short file: header fields, palette bytes and pixels the file does not supply
// stay 0. Only the format code can be refused. Writing produces the header, the palette of a palette
// image and MapsCount maps, each map built from the full-size picture: palette maps by sampling one
// index per block, true-colour maps by averaging each block with ties rounded to even.
#include "MyTex.h"

#include "Background.h"
#include "LittleEndian.h"
#include "Memory.h"
#include "Messages.h"
#include "PixelKernels.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

using platform::TFileStream;

namespace {

constexpr int64_t PaletteSize = 1024;
// What one write takes: small enough to stay in the processor's cache between being filled and being
// written, large enough for a row of the widest picture (65,535 x 4 bytes).
constexpr size_t ChunkBytes = size_t{256} << 10;
// The block for maps 2 and on is never smaller than this, the size from which freed blocks are kept for
// the next call. A smaller block went back to the system on every call, and the writer paid for handing
// its pages back (BENCHMARKS.md).
constexpr uint64_t MinMapsBlock = uint64_t{1} << 20;

// Below this a picture's maps are built on the calling thread: handing them over would take longer.
constexpr uint64_t SmallPictureBytes = uint64_t{256} << 10;

bool FormatHasPalette(uint16_t Format) {
    return Format == tfP || Format == tfPA;
}

// Bytes per pixel by format code, as the map counting sees it: unknown codes take 1.
uint64_t FormatBytesPerPixel(uint16_t Format) {
    return Format == tfRGBA ? 4 : Format == tfRGB ? 3 : 1;
}

// Map n (1 = full size) of a Width x Height picture; map 17 and later have no pixels.
uint64_t MapSide(uint64_t Side, unsigned Map) {
    return Map > 17 ? 0 : Side >> (Map - 1);
}
uint64_t MapPixels(uint64_t Width, uint64_t Height, unsigned Map) {
    return PixelCount(MapSide(Width, Map), MapSide(Height, Map));
}

// Reads up to Wanted bytes, never more than the buffer holds, and zeroes the rest of the buffer: it may
// come back from an earlier picture.
void ReadInto(TFileStream& Stream, void* Buffer, uint64_t BufferBytes, uint64_t Wanted) {
    const uint64_t N = std::min(BufferBytes, Wanted);
    const uint64_t Got = N ? uint64_t(std::max<int64_t>(Stream.Read(Buffer, int64_t(N)), 0)) : 0;
    platform::ZeroFill(Buffer, BufferBytes, Got, BufferBytes - Got);
}

// Copies through 16-byte vector loads and stores. The kernel's copy of a write into the page cache slows
// down badly when the file position lies a little past the buffer's address within 64 bytes (a picture's
// buffer starts on a page, and the 14-byte header puts every map 14 bytes on), and the library's memcpy
// pays the same way between two buffers so placed; vector moves do not (BENCHMARKS.md).
#if defined(__GNUC__) && !defined(__clang__)
__attribute__((optimize("no-tree-loop-distribute-patterns")))
#endif
void CopyBytes(uint8_t* Dst, const uint8_t* Src, uint64_t Bytes) {
    uint64_t I = 0;
#if defined(__SSE2__)
    for (; I + 64 <= Bytes; I += 64) {
        const __m128i A = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Src + I));
        const __m128i B = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Src + I + 16));
        const __m128i C = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Src + I + 32));
        const __m128i D = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Src + I + 48));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(Dst + I), A);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(Dst + I + 16), B);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(Dst + I + 32), C);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(Dst + I + 48), D);
    }
#endif
    std::memcpy(Dst + I, Src + I, Bytes - I);
}

// Collects output into one block per write. Each block starts at the same place within 64 bytes as the
// file position it goes to, so the kernel copies it between equally placed addresses, and ends where the
// file reaches a multiple of ChunkBytes: writes that began and ended inside a page cost the page cache
// more than writes on whole pages.
class TChunkWriter {
public:
    explicit TChunkWriter(TFileStream& Stream) : FStream(Stream), FBlock(new uint8_t[ChunkBytes + 2 * Placement]) {}
    ~TChunkWriter() { Flush(); }
    TChunkWriter(const TChunkWriter&) = delete;
    TChunkWriter& operator=(const TChunkWriter&) = delete;

    bool Failed() const { return FStream.WriteFailed(); }
    // At most ChunkBytes, which a row of the widest picture fits.
    uint8_t* Reserve(size_t Bytes) {
        if (FUsed > 0 && Bytes > Left())
            Flush();
        uint8_t* At = Start() + FUsed;
        FUsed += Bytes;
        return At;
    }
    // Bytes from Data, a block at a time.
    void Put(const uint8_t* Data, uint64_t Bytes) {
        while (Bytes > 0 && !Failed()) {
            if (Left() == 0)
                Flush();
            const uint64_t N = std::min<uint64_t>(Bytes, Left());
            CopyBytes(Start() + FUsed, Data, N);
            FUsed += size_t(N);
            Data += N;
            Bytes -= N;
        }
    }
    // Bytes from Data, which lies as the file position it goes to within 64 bytes: what the current block
    // has room for goes with it, the rest in one write straight from Data.
    void PutPlaced(const uint8_t* Data, uint64_t Bytes) {
        const uint64_t Head = std::min<uint64_t>(Bytes, Left());
        Put(Data, Head);
        if (Head == Bytes)
            return;
        Flush();
        if (!Failed())
            FStream.Write(Data + Head, int64_t(Bytes - Head));
    }
    void Flush() {
        if (FUsed && !Failed())
            FStream.Write(Start(), int64_t(FUsed));
        FUsed = 0;
    }

private:
    static constexpr size_t Placement = 64;
    // Sets the block's start for the file position it will be written at; only while it is empty.
    uint8_t* Start() {
        if (FUsed == 0) {
            FFilePosition = uint64_t(FStream.Position());
            const auto Base = reinterpret_cast<uintptr_t>(FBlock.get());
            const auto Aligned = (Base + Placement - 1) & ~uintptr_t(Placement - 1);
            FStart = reinterpret_cast<uint8_t*>(Aligned) + FFilePosition % Placement;
        }
        return FStart;
    }
    // What the block may still take before the file position reaches its next multiple of ChunkBytes (a
    // row reserved in an empty block may pass it).
    size_t Left() {
        Start();
        const size_t Room = ChunkBytes - size_t(FFilePosition % ChunkBytes);
        return FUsed < Room ? Room - FUsed : 0;
    }

    TFileStream& FStream;
    std::unique_ptr<uint8_t[]> FBlock;
    uint8_t* FStart = nullptr;
    uint64_t FFilePosition = 0;
    size_t FUsed = 0;
};

// The full-size picture as rows of bytes. A record whose sizing ran out of memory may hold fewer pixels
// than Width x Height; its missing pixels read as 0 instead of reading past the buffer. Two rows may be
// held at once (Slot 0 and 1).
class TPictureRows {
public:
    TPictureRows(const uint8_t* Data, uint64_t Bytes, uint64_t Width, uint64_t Bpp)
        : FData(Data), FBytes(Bytes), FRowBytes(Width * Bpp) {}

    uint64_t RowBytes() const { return FRowBytes; }
    bool Complete(uint64_t Height) const { return FBytes >= FRowBytes * Height; }
    const uint8_t* Row(uint64_t Y, int Slot = 0) {
        const uint64_t Start = Y * FRowBytes;
        if (Start + FRowBytes <= FBytes)
            return FData + Start;
        std::vector<uint8_t>& Scratch = FScratch[Slot];
        Scratch.assign(FRowBytes, 0);
        if (Start < FBytes)
            std::memcpy(Scratch.data(), FData + Start, FBytes - Start);
        return Scratch.data();
    }

private:
    const uint8_t* FData;
    uint64_t FBytes;
    uint64_t FRowBytes;
    std::vector<uint8_t> FScratch[2];
};

using pixels::AddPairs;
using pixels::RoundedMean;

// Maps 2 and on of a true-colour picture, built in one pass over it: every level keeps its last two rows
// of exact block sums, and each pair of rows of a level gives the next level's row. Each cell is then the
// exact sum of the block its pixel stands for (odd last rows and columns never take part), rounded once.
// A block of level 4 sums at most 255 x 256 (16 bits), of level 12 at most 255 x 4^12 (32 bits).
template <unsigned Channels> class TMapPyramid {
public:
    TMapPyramid(TPictureRows& Rows, uint64_t Width, uint64_t Height, unsigned Levels, uint8_t* Out)
        : FRows(Rows), FWidth(Width), FHeight(Height), FLevels(Levels) {
        uint64_t At = 0;
        for (unsigned K = 1; K <= Levels; ++K) {
            FOut[K] = Out + At;
            At += MapPixels(Width, Height, K + 1) * Channels;
            const uint64_t Cells = MapSide(Width, K + 1) * Channels;
            for (int Slot = 0; Slot < 2; ++Slot) {
                if (K <= 4)
                    F16[K][Slot].resize(Cells);
                else if (K <= 12)
                    F32[K][Slot].resize(Cells);
                else
                    F64[K][Slot].resize(Cells);
            }
        }
    }

    void Build() {
        const uint64_t W1 = FWidth >> 1, RowBytes = W1 * Channels;
        for (uint64_t Y = 0, H1 = FHeight >> 1; Y < H1; ++Y) {
            pixels::AddPairsOfBytes(FRows.Row(2 * Y, 0), FRows.Row(2 * Y + 1, 1), F16[1][Y & 1].data(),
                                    FOut[1] + Y * RowBytes, W1, Channels);
            Carry(1, Y);
        }
    }

private:
    template <class T> T* Sums(unsigned K, uint64_t Slot) {
        if constexpr (sizeof(T) == 2)
            return F16[K][Slot].data();
        else if constexpr (sizeof(T) == 4)
            return F32[K][Slot].data();
        else
            return F64[K][Slot].data();
    }

    template <class TIn, class TOut> void Step(unsigned K, uint64_t Y) {
        const uint64_t NextY = Y >> 1, W = MapSide(FWidth, K + 2);
        TOut* Next = Sums<TOut>(K + 1, NextY & 1);
        uint8_t* Bytes = FOut[K + 1] + NextY * W * Channels;
        if constexpr (sizeof(TOut) == 2)
            pixels::AddPairsOfSums(Sums<TIn>(K, 0), Sums<TIn>(K, 1), Next, Bytes, W, Channels, K + 1);
        else
            AddPairs<Channels>(Sums<TIn>(K, 0), Sums<TIn>(K, 1), Next, Bytes, W, K + 1);
    }

    // Row Y of level K is done: with its pair it makes the next level's row.
    void Carry(unsigned K, uint64_t Y) {
        while (K < FLevels && (Y & 1)) {
            if (K < 4)
                Step<uint16_t, uint16_t>(K, Y);
            else if (K == 4)
                Step<uint16_t, uint32_t>(K, Y);
            else if (K < 12)
                Step<uint32_t, uint32_t>(K, Y);
            else if (K == 12)
                Step<uint32_t, uint64_t>(K, Y);
            else
                Step<uint64_t, uint64_t>(K, Y);
            ++K;
            Y >>= 1;
        }
    }

    TPictureRows& FRows;
    uint64_t FWidth, FHeight;
    unsigned FLevels;
    uint8_t* FOut[17] = {};
    std::vector<uint16_t> F16[5][2];
    std::vector<uint32_t> F32[13][2];
    std::vector<uint64_t> F64[17][2];
};

// A palette map takes one index per block: the block's last row, first column.
void SampleMap(TPictureRows& Rows, uint64_t Width, uint64_t Height, unsigned Level, uint8_t* Out) {
    const uint64_t Q = uint64_t{1} << Level;
    const uint64_t MW = Width / Q, MH = Height / Q;
    for (uint64_t Y = 0; Y < MH; ++Y, Out += MW) {
        const uint8_t* Row = Rows.Row(Y * Q + Q - 1);
        for (uint64_t X = 0; X < MW; ++X)
            Out[X] = Row[X * Q];
    }
}

// Maps 2 to Maps into Out, one after the other. Throws std::bad_alloc.
void BuildMaps(TPictureRows& Rows, uint64_t Width, uint64_t Height, unsigned Channels, unsigned Maps, uint8_t* Out) {
    if (Channels == 1) {
        for (unsigned K = 1; K < Maps; ++K) {
            SampleMap(Rows, Width, Height, K, Out);
            Out += MapPixels(Width, Height, K + 1);
        }
    } else if (Channels == 3) {
        TMapPyramid<3>(Rows, Width, Height, Maps - 1, Out).Build();
    } else {
        TMapPyramid<4>(Rows, Width, Height, Maps - 1, Out).Build();
    }
}

// Without memory for the maps: each map's blocks summed, or sampled, from the picture itself, row by row.
void WriteMapDirect(TChunkWriter& Out, TPictureRows& Rows, uint64_t Width, uint64_t Height, unsigned Channels,
                    unsigned Level) {
    const uint64_t Q = uint64_t{1} << Level;
    const uint64_t MW = Width / Q, MH = Height / Q;
    if (Channels == 1) {
        for (uint64_t Y = 0; Y < MH && !Out.Failed(); ++Y) {
            const uint8_t* Row = Rows.Row(Y * Q + Q - 1);
            uint8_t* O = Out.Reserve(MW);
            for (uint64_t X = 0; X < MW; ++X)
                O[X] = Row[X * Q];
        }
        return;
    }
    std::vector<uint64_t> Sums(MW * Channels);
    for (uint64_t Y = 0; Y < MH && !Out.Failed(); ++Y) {
        std::fill(Sums.begin(), Sums.end(), 0);
        for (uint64_t R = Y * Q; R < Y * Q + Q; ++R) {
            const uint8_t* Row = Rows.Row(R);
            for (uint64_t X = 0; X < MW * Q; ++X)
                for (unsigned C = 0; C < Channels; ++C)
                    Sums[(X / Q) * Channels + C] += Row[X * Channels + C];
        }
        uint8_t* O = Out.Reserve(MW * Channels);
        for (uint64_t I = 0; I < MW * Channels; ++I)
            O[I] = RoundedMean<uint64_t>(Sums[I], Level);
    }
}

void WriteFullMap(TChunkWriter& Out, TPictureRows& Rows, const uint8_t* Data, uint64_t Height) {
    if (Rows.Complete(Height)) {
        Out.Put(Data, Rows.RowBytes() * Height);
        return;
    }
    for (uint64_t Y = 0; Y < Height && !Out.Failed(); ++Y)
        std::memcpy(Out.Reserve(Rows.RowBytes()), Rows.Row(Y), Rows.RowBytes());
}

// How many of the record's MapsCount maps fit: each map halves the sides, and the chain stops (with the
// message) once the next halving would exceed a side.
unsigned MapsThatFit(uint64_t Width, uint64_t Height, unsigned MapsCount, bool& TooMany) {
    TooMany = false;
    uint64_t Q = 1;
    for (unsigned N = 1; N <= MapsCount; ++N) {
        Q <<= 1;
        if (Q > Height || Q > Width) {
            TooMany = true;
            return N;
        }
    }
    return MapsCount;
}

// The size of the file SaveTex writes for the image: header, palette, and the maps that fit.
uint64_t TexFileBytes(const SCommonFormat& Image) {
    bool TooMany = false;
    const unsigned Maps = MapsThatFit(Image.Width, Image.Height, Image.MapsCount, TooMany);
    const uint64_t Bpp = Image.IsPalette ? 1 : Image.HasAlpha ? 4 : 3;
    uint64_t Bytes = 14 + (Image.IsPalette ? PaletteSize : 0);
    for (unsigned N = 1; N <= Maps; ++N)
        Bytes += MapPixels(Image.Width, Image.Height, N) * Bpp;
    return Bytes;
}

// Maps 1 to MapsCount. Maps 2 and on are built by a second thread into one buffer while map 1 goes out
// (the record is only read meanwhile), then written in one go. True when the chain ran out of maps.
bool WriteMaps(TFileStream& Stream, const SCommonFormat& Image) {
    const uint64_t W = Image.Width, H = Image.Height;
    const uint8_t* Data = nullptr;
    uint64_t Bytes = 0;
    unsigned Bpp = 1;
    if (Image.IsPalette) {
        Data = Image.Indices.Data();
        Bytes = Image.Indices.Length();
    } else if (Image.HasAlpha) {
        Data = reinterpret_cast<const uint8_t*>(Image.RGBA.Data());
        Bytes = Image.RGBA.Length() * sizeof(SPixelRGBA);
        Bpp = 4;
    } else {
        Data = reinterpret_cast<const uint8_t*>(Image.RGB.Data());
        Bytes = Image.RGB.Length() * sizeof(SPixelRGB);
        Bpp = 3;
    }
    bool TooMany = false;
    const unsigned Maps = MapsThatFit(W, H, Image.MapsCount, TooMany);
    if (Maps == 0 || Stream.WriteFailed())
        return TooMany;

    TPictureRows Rows(Data, Bytes, W, Bpp);
    TChunkWriter Out(Stream);
    uint64_t MapBytes = 0;
    for (unsigned N = 2; N <= Maps; ++N)
        MapBytes += MapPixels(W, H, N) * Bpp;
    TDynArray<uint8_t> Built;
    uint8_t* Maps2 = nullptr; // where the builder puts maps 2 and on
    std::atomic<bool> BuiltOk{false};
    TPictureRows BuilderRows(Data, Bytes, W, Bpp);
    auto Build = [&] {
        try {
            BuildMaps(BuilderRows, W, H, Bpp, Maps, Maps2);
            BuiltOk = true;
        } catch (const std::bad_alloc&) {
        }
    };
    std::optional<background::TJob> Builder;
    if (MapBytes) {
        try {
            Built.SetLengthForOverwrite(std::max(MapBytes + 64, MinMapsBlock));
            // Placed as the file position they go to, within 64 bytes (see TChunkWriter), so that they are
            // written straight from here.
            const uint64_t MapsAt = uint64_t(Stream.Position()) + W * H * Bpp;
            Maps2 = Built.Data() + (MapsAt - reinterpret_cast<uintptr_t>(Built.Data())) % 64;
            // A small picture's maps are built sooner than they are handed over.
            if (Bytes < SmallPictureBytes)
                Build();
            else
                Builder.emplace(Build);
        } catch (const platform::EOutOfMemory&) {
        }
    }

    WriteFullMap(Out, Rows, Data, H);
    if (Builder)
        Builder->Wait();
    if (BuiltOk) {
        Out.PutPlaced(Maps2, MapBytes);
    } else {
        for (unsigned N = 2; N <= Maps && !Out.Failed(); ++N)
            WriteMapDirect(Out, Rows, W, H, Bpp, N - 1);
    }
    Out.Flush();
    return TooMany;
}

} // namespace

// Each header in one call: the stream is unbuffered.
void ReadTexHeader(TFileStream& Stream, STexHeader& Header) {
    ReadFields(Stream, Header.Width, Header.Height, Header.Format, Header.MipmapFlags, Header.Unknown, Header.FlagBits);
}

void WriteTexHeader(TFileStream& Stream, const STexHeader& Header) {
    WriteFields(Stream, Header.Width, Header.Height, Header.Format, Header.MipmapFlags, Header.Unknown,
                Header.FlagBits);
}

void CountTexMaps(TFileStream& Stream, STexHeader& Header) {
    Header.MapsCount = 0;
    uint64_t P = uint64_t(std::max<int64_t>(Stream.Position(), 0));
    const int64_t Size = Stream.Size();
    Stream.Seek(0, platform::soEnd);
    const uint64_t S = uint64_t(std::max<int64_t>(Size, 0));
    const uint64_t Bpp = FormatBytesPerPixel(Header.Format);
    if (FormatHasPalette(Header.Format))
        P += PaletteSize;
    for (unsigned N = 1; P < S; ++N) {
        ++Header.MapsCount;
        const uint64_t C = MapPixels(Header.Width, Header.Height, N);
        if (C == 0)
            break;
        P += C * Bpp;
    }
}

uint16_t LoadTex(const std::string& FileName, SCommonFormat& Image, uint8_t MapNumber) {
    if (!platform::FileExists(FileName))
        return teFileError;
    std::optional<TFileStream> Stream;
    try {
        Stream.emplace(FileName, platform::fmOpenRead);
    } catch (const platform::EFileStreamError&) {
        return teFileError;
    }

    STexHeader Header;
    ReadTexHeader(*Stream, Header);
    const int64_t DataStart = Stream->Position();
    CountTexMaps(*Stream, Header);
    Stream->Seek(DataStart, platform::soBeginning);

    uint16_t Result = teOk;
    FreeCommonFormat(Image);
    Image.IsPalette = FormatHasPalette(Header.Format);
    Image.HasAlpha = Header.Format == tfPA || Header.Format == tfRGBA;
    Image.MipmapFlags = Header.MipmapFlags;
    Image.Unknown = Header.Unknown;
    Image.FlagBits = Header.FlagBits;
    Image.MapsCount = Header.MapsCount;
    Image.TexFormat = Header.Format;

    const uint64_t Bpp = Image.IsPalette ? 1 : Image.HasAlpha ? 4 : 3;
    const unsigned Map = std::min<unsigned>(MapNumber, Header.MapsCount);
    uint64_t Skip = 0;
    for (unsigned N = 1; N < Map; ++N)
        Skip += MapPixels(Header.Width, Header.Height, N) * Bpp;
    Image.Width = Header.Width;
    Image.Height = Header.Height;
    if (Map > 1) {
        Image.Width = static_cast<uint16_t>(MapSide(Header.Width, Map));
        Image.Height = static_cast<uint16_t>(MapSide(Header.Height, Map));
    }
    // The bound looks at the full-size map, whichever map is read: a file that cannot hold a fraction of
    // it is no texture of that size. Its picture buffer is then not to be had, as when memory runs out.
    const int64_t FileBytes = Stream->Size();
    const uint64_t PicturesStart = uint64_t(DataStart) + (Image.IsPalette ? PaletteSize : 0);
    const uint64_t Held =
        uint64_t(std::max<int64_t>(FileBytes, 0)) > PicturesStart ? uint64_t(FileBytes) - PicturesStart : 0;
    const uint64_t BufferBpp = Image.IsPalette ? 1 : Image.HasAlpha ? 4 : 3;
    if (ClaimsFarMoreThanFileHolds(PixelCount(Header.Width, Header.Height) * BufferBpp, Held)) {
        if (Image.IsPalette)
            Image.Palette.SetLength(256);
    } else if (Header.Format == tfRGB || Header.Format == tfRGBA || Image.IsPalette) {
        AllocPictureForReading(Image);
    } else {
        AllocCommonFormat(Image);
    }

    const uint64_t Pixels = PixelCount(Image.Width, Image.Height);
    if (Header.Format == tfRGB || Header.Format == tfRGBA) {
        Stream->Seek(int64_t(Skip), platform::soCurrent);
        if (Header.Format == tfRGBA)
            ReadInto(*Stream, Image.RGBA.Data(), Image.RGBA.Length() * sizeof(SPixelRGBA), Pixels * 4);
        else
            ReadInto(*Stream, Image.RGB.Data(), Image.RGB.Length() * sizeof(SPixelRGB), Pixels * 3);
    } else if (Image.IsPalette) {
        ReadInto(*Stream, Image.Palette.Data(), Image.Palette.Length() * sizeof(SPaletteEntry), PaletteSize);
        // The palette read may have stopped short; the maps start behind the whole palette regardless.
        Stream->Seek(DataStart + PaletteSize + int64_t(Skip), platform::soBeginning);
        ReadInto(*Stream, Image.Indices.Data(), Image.Indices.Length(), Pixels);
    } else {
        Result = teUnsupportedFormat;
    }
    return Result;
}

void LoadTexParams(const std::string& FileName, SCommonFormat& Image) {
    if (!platform::FileExists(FileName))
        return;
    TFileStream Stream(FileName, platform::fmOpenRead);
    STexHeader Header;
    ReadTexHeader(Stream, Header);
    CountTexMaps(Stream, Header);
    Image.MipmapFlags = Header.MipmapFlags;
    Image.MapsCount = Header.MapsCount;
    Image.Unknown = Header.Unknown;
    Image.FlagBits = Header.FlagBits;
}

uint16_t SaveTex(const std::string& FileName, SCommonFormat& Image) {
    std::optional<TFileStream> Stream;
    try {
        Stream.emplace(FileName, platform::fmCreate);
    } catch (const platform::EFileStreamError&) {
        return teFileError;
    }
    // A file system without room for the whole texture gets none of it.
    if (!Stream->ExpectSize(int64_t(TexFileBytes(Image))))
        return teFileError;

    STexHeader Header;
    Header.Width = Image.Width;
    Header.Height = Image.Height;
    Header.Format = Image.TexFormat;
    if (Header.Format == 0)
        Header.Format = Image.IsPalette ? (Image.HasAlpha ? tfPA : tfP) : (Image.HasAlpha ? tfRGBA : tfRGB);
    Header.MipmapFlags = Image.MipmapFlags;
    Header.Unknown = Image.Unknown;
    Header.FlagBits = Image.FlagBits;
    WriteTexHeader(*Stream, Header);

    if (Image.IsPalette && !Stream->WriteFailed()) {
        uint8_t Palette[PaletteSize] = {};
        const uint64_t N = std::min<uint64_t>(Image.Palette.Length(), 256);
        if (N)
            std::memcpy(Palette, Image.Palette.Data(), N * sizeof(SPaletteEntry));
        Stream->Write(Palette, PaletteSize);
    }
    if (WriteMaps(*Stream, Image))
        platform::ShowMessage("Too many mipmaps. The image is too small.");

    // The file is only put in place when every byte reached it; a short file would read as a
    // different texture.
    return Stream->Commit() ? teOk : teFileError;
}

std::string TexFormatToText(uint16_t Format) {
    switch (Format) {
    case tfP:
        return "P (palette 256 colors)";
    case tfPA:
        return "PA (palette 256 colors)";
    case tfRGB:
        return "RGB (24 bits)";
    case tfRGBA:
        return "RGBA (32 bits)";
    default:
        return "Unknown format (" + std::to_string(Format) + ")";
    }
}

std::string MipmapFlagsToText(uint16_t Flags) {
    std::string Text;
    if (Flags & mfLow)
        Text += "Low ";
    if (Flags & mfMedium)
        Text += "Medium ";
    if (Flags & mfHigh)
        Text += "High ";
    if (Flags & mfVeryHigh)
        Text += "Very High";
    return Text;
}
