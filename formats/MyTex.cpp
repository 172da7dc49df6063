// TEX reading and writing.
//
// Reading never refuses a short file: header fields, palette bytes and pixels the file does not supply
// stay 0. Only the format code can be refused. Writing produces the header, the palette of a palette
// image and MapsCount maps, each map built from the full-size picture: palette maps by sampling one
// index per block, true-colour maps by averaging each block with ties rounded to even.
#include "MyTex.h"

#include "Messages.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

using platform::TFileStream;

namespace {

constexpr int64_t PaletteSize = 1024;
constexpr size_t ChunkBytes = size_t{1} << 20;

bool FormatHasPalette(uint16_t Format) { return Format == tfP || Format == tfPA; }

// Bytes per pixel by format code, as the map counting sees it: unknown codes take 1.
uint64_t FormatBytesPerPixel(uint16_t Format) { return Format == tfRGBA ? 4 : Format == tfRGB ? 3 : 1; }

// Map n (1 = full size) of a Width x Height picture; map 17 and later have no pixels.
uint64_t MapSide(uint64_t Side, unsigned Map) { return Map > 17 ? 0 : Side >> (Map - 1); }
uint64_t MapPixels(uint64_t Width, uint64_t Height, unsigned Map) {
    return PixelCount(MapSide(Width, Map), MapSide(Height, Map));
}

// Reads one little-endian field. Bytes the stream no longer supplies keep their previous value.
template <class T> void ReadField(TFileStream& Stream, T& Field) {
    uint8_t Bytes[sizeof(T)];
    for (size_t I = 0; I < sizeof(T); ++I)
        Bytes[I] = static_cast<uint8_t>(uint64_t(Field) >> (8 * I));
    Stream.Read(Bytes, sizeof(T));
    uint64_t V = 0;
    for (size_t I = 0; I < sizeof(T); ++I)
        V |= uint64_t(Bytes[I]) << (8 * I);
    Field = static_cast<T>(V);
}

template <class T> void WriteField(TFileStream& Stream, T Field) {
    uint8_t Bytes[sizeof(T)];
    for (size_t I = 0; I < sizeof(T); ++I)
        Bytes[I] = static_cast<uint8_t>(uint64_t(Field) >> (8 * I));
    Stream.Write(Bytes, sizeof(T));
}

// Reads up to Wanted bytes, never more than the buffer holds.
void ReadInto(TFileStream& Stream, void* Buffer, uint64_t BufferBytes, uint64_t Wanted) {
    const uint64_t N = std::min(BufferBytes, Wanted);
    if (N)
        Stream.Read(Buffer, int64_t(N));
}

// Collects output into one large block per write.
class TChunkWriter {
public:
    explicit TChunkWriter(TFileStream& Stream) : FStream(Stream) { FChunk.reserve(ChunkBytes); }
    ~TChunkWriter() { Flush(); }
    TChunkWriter(const TChunkWriter&) = delete;
    TChunkWriter& operator=(const TChunkWriter&) = delete;

    uint8_t* Reserve(size_t Bytes) {
        if (FChunk.size() + Bytes > ChunkBytes)
            Flush();
        const size_t At = FChunk.size();
        FChunk.resize(At + Bytes);
        return FChunk.data() + At;
    }
    void Flush() {
        if (!FChunk.empty())
            FStream.Write(FChunk.data(), int64_t(FChunk.size()));
        FChunk.clear();
    }

private:
    TFileStream& FStream;
    std::vector<uint8_t> FChunk;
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

// Channel value of a block: Sum / 4^Level, rounded to nearest with ties to even.
inline uint8_t RoundedMean(uint64_t Sum, unsigned Level) {
    if (Level == 0)
        return static_cast<uint8_t>(Sum);
    const uint64_t Q2 = uint64_t{1} << (2 * Level);
    uint64_t V = Sum >> (2 * Level);
    const uint64_t Twice = (Sum & (Q2 - 1)) << 1;
    if (Twice > Q2 || (Twice == Q2 && (V & 1)))
        ++V;
    return static_cast<uint8_t>(V);
}

// Adds the 2 x 2 groups of two rows of per-channel values into one row of half the width; an odd last
// column is dropped.
template <unsigned Channels, class TIn, class TOut>
inline void AddPairs(const TIn* R0, const TIn* R1, TOut* Out, uint64_t OutWidth) {
    for (uint64_t X = 0; X < OutWidth; ++X) {
        const TIn* A0 = R0 + 2 * X * Channels;
        const TIn* A1 = R1 + 2 * X * Channels;
        for (unsigned C = 0; C < Channels; ++C)
            Out[X * Channels + C] = static_cast<TOut>(TOut(A0[C]) + A0[C + Channels] + A1[C] + A1[C + Channels]);
    }
}

// Halves a grid of per-channel block sums: each cell of the result is the sum of a 2 x 2 group, an odd
// last row or column dropped, which is exactly the block that the next map's pixel stands for. The
// result may be written over the source: every cell is written at or before the first cell it reads.
template <unsigned Channels, class TIn, class TOut>
void HalveSums(const TIn* In, uint64_t InWidth, uint64_t InHeight, TOut* Out) {
    const uint64_t W = InWidth / 2, H = InHeight / 2;
    for (uint64_t Y = 0; Y < H; ++Y) {
        const TIn* R0 = In + (2 * Y) * InWidth * Channels;
        AddPairs<Channels>(R0, R0 + InWidth * Channels, Out + Y * W * Channels, W);
    }
}

// Sums of the true-colour maps, carried from map to map. Up to map 5 a block's channel sum fits 16 bits
// (255 x 16 x 16 = 65,280); from map 6 on the sums, already 1024 times fewer, are kept in 64 bits.
template <unsigned Channels> class TMapSums {
public:
    // Level-1 sums (2 x 2 blocks) straight from the picture. Throws EOutOfMemory.
    TMapSums(TPictureRows& Rows, uint64_t Width, uint64_t Height) : FWidth(Width / 2), FHeight(Height / 2) {
        F16.SetLength(FWidth * FHeight * Channels);
        for (uint64_t Y = 0; Y < FHeight; ++Y)
            AddPairs<Channels>(Rows.Row(2 * Y, 0), Rows.Row(2 * Y + 1, 1), F16.Data() + Y * FWidth * Channels,
                               FWidth);
    }

    void Next() {
        const uint64_t W = FWidth / 2, H = FHeight / 2;
        if (FLevel < 4) {
            HalveSums<Channels>(F16.Data(), FWidth, FHeight, F16.Data());
            F16.SetLength(W * H * Channels);
        } else if (FLevel == 4) {
            F64.SetLength(W * H * Channels);
            HalveSums<Channels>(F16.Data(), FWidth, FHeight, F64.Data());
            F16.Clear();
        } else {
            HalveSums<Channels>(F64.Data(), FWidth, FHeight, F64.Data());
            F64.SetLength(W * H * Channels);
        }
        FWidth = W;
        FHeight = H;
        ++FLevel;
    }

    void WriteMap(TChunkWriter& Out) const {
        if (FLevel <= 4)
            WriteRounded(Out, F16.Data());
        else
            WriteRounded(Out, F64.Data());
    }

private:
    template <class T> void WriteRounded(TChunkWriter& Out, const T* Sums) const {
        const uint64_t RowBytes = FWidth * Channels;
        for (uint64_t Y = 0; Y < FHeight; ++Y) {
            uint8_t* O = Out.Reserve(RowBytes);
            const T* S = Sums + Y * RowBytes;
            for (uint64_t I = 0; I < RowBytes; ++I)
                O[I] = RoundedMean(S[I], FLevel);
        }
    }

    uint64_t FWidth, FHeight;
    unsigned FLevel = 1;
    TDynArray<uint16_t> F16;
    TDynArray<uint64_t> F64;
};

// Without memory for the carried sums: every block summed from the picture itself.
void WriteAveragedMapDirect(TChunkWriter& Out, TPictureRows& Rows, uint64_t Width, uint64_t Height,
                            unsigned Channels, unsigned Level) {
    const uint64_t Q = uint64_t{1} << Level;
    const uint64_t MW = Width / Q, MH = Height / Q;
    std::vector<uint64_t> Sums(MW * Channels);
    for (uint64_t Y = 0; Y < MH; ++Y) {
        std::fill(Sums.begin(), Sums.end(), 0);
        for (uint64_t R = Y * Q; R < Y * Q + Q; ++R) {
            const uint8_t* Row = Rows.Row(R);
            for (uint64_t X = 0; X < MW * Q; ++X)
                for (unsigned C = 0; C < Channels; ++C)
                    Sums[(X / Q) * Channels + C] += Row[X * Channels + C];
        }
        uint8_t* O = Out.Reserve(MW * Channels);
        for (uint64_t I = 0; I < MW * Channels; ++I)
            O[I] = RoundedMean(Sums[I], Level);
    }
}

void WriteSampledMap(TChunkWriter& Out, TPictureRows& Rows, uint64_t Width, uint64_t Height, unsigned Level) {
    const uint64_t Q = uint64_t{1} << Level;
    const uint64_t MW = Width / Q, MH = Height / Q;
    for (uint64_t Y = 0; Y < MH; ++Y) {
        // The block's last row and first column.
        const uint8_t* Row = Rows.Row(Y * Q + Q - 1);
        uint8_t* O = Out.Reserve(MW);
        for (uint64_t X = 0; X < MW; ++X)
            O[X] = Row[X * Q];
    }
}

void WriteFullMap(TChunkWriter& Out, TFileStream& Stream, TPictureRows& Rows, const uint8_t* Data,
                  uint64_t Height) {
    if (Rows.Complete(Height)) {
        Out.Flush();
        Stream.Write(Data, int64_t(Rows.RowBytes() * Height));
        return;
    }
    for (uint64_t Y = 0; Y < Height; ++Y)
        std::memcpy(Out.Reserve(Rows.RowBytes()), Rows.Row(Y), Rows.RowBytes());
}

// Maps 1 to MapsCount, stopping with the message once the next step would exceed a side. Channels 1 is
// a palette image.
template <unsigned Channels>
void WriteMapChain(TChunkWriter& Out, TFileStream& Stream, TPictureRows& Rows, const uint8_t* Data,
                   const SCommonFormat& Image) {
    const uint64_t W = Image.Width, H = Image.Height;
    std::optional<TMapSums<Channels>> Sums;
    bool SumsFailed = false;
    uint64_t Q = 1;
    for (unsigned N = 1; N <= Image.MapsCount; ++N) {
        const unsigned Level = N - 1;
        if (N == 1) {
            WriteFullMap(Out, Stream, Rows, Data, H);
        } else if constexpr (Channels == 1) {
            WriteSampledMap(Out, Rows, W, H, Level);
        } else {
            if (!SumsFailed) {
                try {
                    if (Sums)
                        Sums->Next();
                    else
                        Sums.emplace(Rows, W, H);
                } catch (const platform::EOutOfMemory&) {
                    Sums.reset();
                    SumsFailed = true;
                }
            }
            if (Sums)
                Sums->WriteMap(Out);
            else
                WriteAveragedMapDirect(Out, Rows, W, H, Channels, Level);
        }
        Q <<= 1;
        if (Q > H || Q > W) {
            Out.Flush();
            platform::ShowMessage("Too many mipmaps. The image is too small.");
            break;
        }
    }
}

void WriteMaps(TFileStream& Stream, const SCommonFormat& Image) {
    const uint64_t W = Image.Width;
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
    TPictureRows Rows(Data, Bytes, W, Bpp);
    TChunkWriter Out(Stream);
    if (Bpp == 4)
        WriteMapChain<4>(Out, Stream, Rows, Data, Image);
    else if (Bpp == 3)
        WriteMapChain<3>(Out, Stream, Rows, Data, Image);
    else
        WriteMapChain<1>(Out, Stream, Rows, Data, Image);
}

} // namespace

void ReadTexHeader(TFileStream& Stream, STexHeader& Header) {
    ReadField(Stream, Header.Width);
    ReadField(Stream, Header.Height);
    ReadField(Stream, Header.Format);
    ReadField(Stream, Header.MipmapFlags);
    ReadField(Stream, Header.Unknown);
    ReadField(Stream, Header.FlagBits);
}

void WriteTexHeader(TFileStream& Stream, const STexHeader& Header) {
    WriteField(Stream, Header.Width);
    WriteField(Stream, Header.Height);
    WriteField(Stream, Header.Format);
    WriteField(Stream, Header.MipmapFlags);
    WriteField(Stream, Header.Unknown);
    WriteField(Stream, Header.FlagBits);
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
    AllocCommonFormat(Image);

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

    if (Image.IsPalette) {
        uint8_t Palette[PaletteSize] = {};
        const uint64_t N = std::min<uint64_t>(Image.Palette.Length(), 256);
        if (N)
            std::memcpy(Palette, Image.Palette.Data(), N * sizeof(SPaletteEntry));
        Stream->Write(Palette, PaletteSize);
    }
    WriteMaps(*Stream, Image);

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
