// The formats side by side with their floors and peers, on the same generated inputs:
//   floors  read a file of the same size into fresh memory of the loads' kind and into a warm buffer,
//           write a new file of the same size, memcpy into a warm and into a fresh buffer;
//   ours    LoadTex, LoadTGA (cold and warm), SaveTGA, SaveTex (one map, the full chain),
//           CommonFormatToBitmaps (into bitmaps of the size already and into new ones);
//   peers   stb_image / stb_image_write in process; Pillow and ImageMagick as whole processes;
//   a plain exact mip cascade (block sums carried level to level from the picture's own bytes).
// With --processes-only, whole processes instead: the program itself, the formats alone, a process floor.
// quarnel_bench [--report=FILE] [--targets=FILE] [--scratch=DIR] [benchmark flags]
// quarnel_bench --processes-only=yes [--quarnel=PATH] [--convert-once=PATH] [--copy-once=PATH]
//               [--pillow=PYTHON] [--imagemagick=CONVERT] [--process-runs=N] [--report=FILE] [--targets=FILE]
#include "BenchSupport.h"
#include "Messages.h"
#include "MyFileFormats.h"
#include "MyTGA.h"
#include "MyTex.h"

#include <stb_image.h>
#include <stb_image_write.h>

#include "Memory.h"

#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

enum TLayout { lyRGB, lyRGBA, lyPalette };
const char* LayoutName(TLayout L) {
    return L == lyRGB ? "RGB" : L == lyRGBA ? "RGBA" : "P";
}
unsigned Bpp(TLayout L) {
    return L == lyRGB ? 3 : L == lyRGBA ? 4 : 1;
}

std::string Scratch;

// One generated picture in three forms: a TGA file, a TEX file and the image in memory. MakeInput
// allocates it, the registered benchmarks keep pointers to it, and main frees the image and then
// the struct once the report is built.
struct TInput {
    int Side;
    TLayout Layout;
    std::string Tga, Tex; // files made here, byte by byte, not by the code under test
    // Exact file sizes, used both as the length the floors read or write and for the
    // bytes-per-second figures. TexFullBytes is the size of a TEX with the whole map chain,
    // although no such file is made as an input.
    uint64_t TgaBytes = 0, TexBytes = 0, TexFullBytes = 0;
    int FullMaps = 0;
    SCommonFormat Image; // the same picture in memory, for the writers
};

std::vector<TInput*> Inputs;

// A xorshift step: the state is carried by the caller, so the same seed gives the same bytes on
// every run. A state of zero would stay zero for ever, so the seed must not be zero.
uint32_t Next(uint32_t& State) {
    State ^= State << 13;
    State ^= State >> 17;
    State ^= State << 5;
    return State;
}

void WriteFile(const std::string& Path, const std::vector<uint8_t>& Bytes) {
    std::ofstream Out(Path, std::ios::binary);
    Out.write(reinterpret_cast<const char*>(Bytes.data()), static_cast<std::streamsize>(Bytes.size()));
    if (!Out)
        throw std::runtime_error("cannot write " + Path);
}

// Low byte first, whatever the byte order of the machine: 4096, which is 0x1000, goes out as 00
// 10. Bits above the sixteenth are dropped.
void Put16(std::vector<uint8_t>& B, unsigned V) {
    B.push_back(static_cast<uint8_t>(V));
    B.push_back(static_cast<uint8_t>(V >> 8));
}

// Counts the powers of two up to Side, which for a power of two is the length of the chain down to
// 1 x 1: 11 at 1024. A Side of 0 gives 0.
int MapsUpTo(int Side) {
    int N = 0;
    while ((1 << N) <= Side)
        ++N;
    return N; // 13 at 4096: 4096 down to 1
}

// Builds the picture once in memory and then writes both files from those same pixels, so the
// loaders and the writers work on equal content. The files are put together here field by field;
// using SaveTGA or SaveTex for them would make the loaders' input depend on the code being
// measured.
TInput* MakeInput(int Side, TLayout Layout) {
    auto* In = new TInput{};
    In->Side = Side;
    In->Layout = Layout;
    const std::string Stem = Scratch + "/in_" + std::to_string(Side) + "_" + LayoutName(Layout);
    const uint64_t Pixels = uint64_t(Side) * uint64_t(Side);
    const unsigned B = Bpp(Layout);

    SCommonFormat& Image = In->Image;
    InitCommonFormat(Image);
    // Width and Height are 16-bit, and the layout flags have to be set before AllocCommonFormat,
    // which is given nothing but the image to go by.
    Image.Width = Image.Height = static_cast<uint16_t>(Side);
    Image.IsPalette = Layout == lyPalette;
    Image.HasAlpha = Layout == lyRGBA;
    if (!AllocCommonFormat(Image))
        throw std::runtime_error("out of memory making the inputs");
    // Side * 3 + Layout differs for every pair of side and layout used here, 3072 to 3074 and
    // 12288 to 12290, so each input gets its own sequence, repeatable from run to run.
    uint32_t State = 0x9E3779B9u ^ static_cast<uint32_t>(Side * 3 + Layout);
    // The three stores are filled through one byte pointer, which relies on the RGBA and RGB
    // elements being packed, 4 and 3 bytes each. Only the store that belongs to the layout is
    // used.
    uint8_t* Pix = Layout == lyPalette ? Image.Indices.Data()
                   : Layout == lyRGBA  ? reinterpret_cast<uint8_t*>(Image.RGBA.Data())
                                       : reinterpret_cast<uint8_t*>(Image.RGB.Data());
    // Random bytes leave a run-length or other packing next to nothing to shorten, so the work
    // stays close to one copy of every byte.
    for (uint64_t I = 0; I < Pixels * B; ++I)
        Pix[I] = static_cast<uint8_t>(Next(State));
    if (Layout == lyPalette)
        for (auto& E : Image.Palette)
            E = {static_cast<uint8_t>(Next(State)), static_cast<uint8_t>(Next(State)),
                 static_cast<uint8_t>(Next(State)), static_cast<uint8_t>(Next(State))};

    // TGA: header, 24-bit colour map, rows bottom first, true colour blue first.
    std::vector<uint8_t> Tga;
    // 18 bytes of header, 768 for 256 colours of 3 bytes, then the pixels. With the room taken at
    // once the vector never has to grow and copy itself; true colour leaves the 768 unused.
    Tga.reserve(18 + 768 + Pixels * B);
    const bool Pal = Layout == lyPalette;
    // No identification text, then whether a colour map follows, then the image type: 1 for
    // colour-mapped and 2 for true colour, both without run-length packing.
    Tga.insert(Tga.end(), {0, uint8_t(Pal ? 1 : 0), uint8_t(Pal ? 1 : 2)});
    Put16(Tga, 0);
    Put16(Tga, Pal ? 256 : 0);
    Tga.push_back(Pal ? 24 : 0);
    Put16(Tga, 0);
    Put16(Tga, 0);
    Put16(Tga, unsigned(Side));
    Put16(Tga, unsigned(Side));
    Tga.push_back(uint8_t(B * 8));
    // The low four bits give the number of alpha bits per pixel. The bit for rows stored top first
    // stays clear, which is why the loop below starts at the last row.
    Tga.push_back(Layout == lyRGBA ? 8 : 0);
    if (Pal)
        for (const auto& E : Image.Palette)
            Tga.insert(Tga.end(), {E.Blue, E.Green, E.Red});
    for (int Y = Side - 1; Y >= 0; --Y) {
        // The index is widened to 64 bits before the multiplications, so the offset is not worked
        // out in int.
        const uint8_t* Row = Pix + uint64_t(Y) * Side * B;
        for (int X = 0; X < Side; ++X) {
            const uint8_t* P = Row + uint64_t(X) * B;
            if (Pal)
                Tga.push_back(P[0]);
            else {
                // Memory is red first and the file blue first, so bytes 0 and 2 change places; a
                // fourth byte, the alpha, follows unchanged. Palette indices go out as they are.
                Tga.insert(Tga.end(), {P[2], P[1], P[0]});
                if (B == 4)
                    Tga.push_back(P[3]);
            }
        }
    }
    In->Tga = Stem + ".tga";
    In->TgaBytes = Tga.size();
    WriteFile(In->Tga, Tga);

    // TEX with one map: header, palette, pixels as in memory.
    std::vector<uint8_t> Tex;
    // Seven 16-bit fields make a header of 14 bytes. The 1024 RGB file is therefore 14 + 1024 x
    // 1024 x 3 = 3145742 bytes long.
    Put16(Tex, unsigned(Side));
    Put16(Tex, unsigned(Side));
    Put16(Tex, Layout == lyRGB ? 17 : Layout == lyRGBA ? 18 : 1);
    Put16(Tex, 1);
    Put16(Tex, 0);
    Put16(Tex, 0);
    Put16(Tex, 0);
    if (Pal) {
        // The palette is copied as it lies in memory, 256 entries of 4 bytes, unlike the TGA
        // above, which takes three bytes of each entry and reorders them.
        const auto* P = reinterpret_cast<const uint8_t*>(Image.Palette.Data());
        Tex.insert(Tex.end(), P, P + 1024);
    }
    Tex.insert(Tex.end(), Pix, Pix + Pixels * B);
    In->Tex = Stem + ".tex";
    In->TexBytes = Tex.size();
    WriteFile(In->Tex, Tex);

    In->FullMaps = MapsUpTo(Side);
    In->TexFullBytes = Tex.size();
    // Starts from the one-map file and adds the pixels of each smaller map; header and palette are
    // counted once. At 1024 RGB the maps from 512 down to 1 hold 349525 pixels, so 1048575 bytes
    // are added to 3145742, giving 4194317.
    for (int N = 1; N < In->FullMaps; ++N)
        In->TexFullBytes += uint64_t(Side >> N) * uint64_t(Side >> N) * B;
    return In;
}

// Fresh: every call reads into memory mapped anew, of the kind the loads get (huge pages from 1 MiB on);
// making and dropping the mapping is not timed, the faults the read takes in it are. Warm: one such
// buffer, faulted in before the timing, read into again and again: the copy from the page cache alone.
void FloorRead(benchmark::State& State, const std::string& Path, uint64_t Bytes, bool Fresh) {
    auto ReadAll = [&](uint8_t* Buf) {
        const int Fd = ::open(Path.c_str(), O_RDONLY);
        uint64_t Got = 0;
        while (Got < Bytes) {
            const ssize_t R = ::read(Fd, Buf + Got, Bytes - Got);
            if (R <= 0)
                break;
            Got += uint64_t(R);
        }
        ::close(Fd);
        benchmark::DoNotOptimize(Buf);
        if (Got != Bytes)
            State.SkipWithError("short read");
    };
    if (!Fresh) {
        const bench::TBlock Buf(Bytes, true);
        for (auto _ : State)
            ReadAll(Buf.Data());
    } else {
        for (auto _ : State) {
            std::optional<bench::TBlock> Buf;
            bench::Untimed(State, [&] { Buf.emplace(Bytes); });
            ReadAll(Buf->Data());
            bench::Untimed(State, [&] { Buf.reset(); });
        }
    }
    State.SetBytesProcessed(int64_t(State.iterations()) * int64_t(Bytes));
}

// Writing where no file of the name is (the output of the last call removed, untimed), or over the last
// call's output. Replacing a file costs much more on ext4: the new data is pushed to the disk on the spot
// (at the rename over it, or at the close of a file truncated to nothing), so that a crash cannot leave
// an empty file where the old one was.
enum TTarget { tgNew, tgReplace };

void Prepare(benchmark::State& State, TTarget Target, const std::string& Path) {
    if (Target == tgNew)
        bench::Untimed(State, [&] { ::unlink(Path.c_str()); });
}

// The bytes in one write from a page-aligned buffer to the start of the file, the case the kernel copies
// fastest.
void FloorWrite(benchmark::State& State, uint64_t Bytes, TTarget Target) {
    const bench::TBlock Data(Bytes, true);
    const std::string Path = Scratch + "/floor_write.bin";
    for (auto _ : State) {
        Prepare(State, Target, Path);
        const int Fd = ::open(Path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        uint64_t Put = 0;
        while (Put < Bytes) {
            const ssize_t W = ::write(Fd, Data.Data() + Put, Bytes - Put);
            if (W <= 0)
                break;
            Put += uint64_t(W);
        }
        ::close(Fd);
        if (Put != Bytes)
            State.SkipWithError("short write");
    }
    State.SetBytesProcessed(int64_t(State.iterations()) * int64_t(Bytes));
}

// The colour bitmap's bytes copied into a warm buffer, or into one mapped anew for every call (the
// mapping untimed), as a bitmap of a new size gets it.
void FloorMemcpy(benchmark::State& State, uint64_t Bytes, bool Fresh) {
    const bench::TBlock From(Bytes, true);
    std::optional<bench::TBlock> To;
    if (!Fresh)
        To.emplace(Bytes, true);
    for (auto _ : State) {
        if (Fresh)
            bench::Untimed(State, [&] { To.emplace(Bytes); });
        std::memcpy(To->Data(), From.Data(), Bytes);
        benchmark::ClobberMemory();
        if (Fresh)
            bench::Untimed(State, [&] { To.reset(); });
    }
    State.SetBytesProcessed(int64_t(State.iterations()) * int64_t(Bytes));
}

// One level: the 2 x 2 groups of the level before (the picture's own bytes for the first) summed into
// this level's sums, and each sum's rounded mean, halves to even, into this level's map.
template <unsigned C, class TIn, class TSum>
void CascadeLevel(const TIn* Prev, uint64_t W, uint64_t H, TSum* Sums, uint8_t* Out, unsigned Level) {
    const uint64_t NW = W / 2, NH = H / 2;
    const unsigned Shift = 2 * Level;
    const TSum HalfLess1 = static_cast<TSum>((TSum{1} << (Shift - 1)) - 1);
    for (uint64_t Y = 0; Y < NH; ++Y) {
        const TIn* R0 = Prev + 2 * Y * W * C;
        const TIn* R1 = R0 + W * C;
        TSum* S = Sums + Y * NW * C;
        uint8_t* O = Out + Y * NW * C;
        for (uint64_t X = 0; X < NW; ++X)
            for (unsigned K = 0; K < C; ++K) {
                const TSum V = static_cast<TSum>(TSum(R0[2 * X * C + K]) + TSum(R0[2 * X * C + C + K]) +
                                                 TSum(R1[2 * X * C + K]) + TSum(R1[2 * X * C + C + K]));
                S[X * C + K] = V;
                O[X * C + K] = static_cast<uint8_t>(static_cast<TSum>(V + HalfLess1 + ((V >> Shift) & 1)) >> Shift);
            }
    }
}

// Maps 2 and on of the picture, each level from the sums of the one before, starting from the picture's own
// bytes; sums in 16 bits while they fit (levels 1 to 4), 32 bits after (255 x 4^12 still fits, and 4096
// has 12 levels). Every buffer is made before the timing.
template <unsigned C> class TPlainCascade {
public:
    explicit TPlainCascade(const TInput* In) : FIn(In) {
        uint64_t OutBytes = 0;
        for (unsigned K = 1; K < unsigned(In->FullMaps); ++K) {
            const uint64_t Cells = uint64_t(In->Side >> K) * uint64_t(In->Side >> K) * C;
            FSums.push_back(std::make_unique<bench::TBlock>(Cells * (K <= 4 ? 2 : 4), true));
            OutBytes += Cells;
        }
        FOut = std::make_unique<bench::TBlock>(OutBytes, true);
    }
    const bench::TBlock& Out() const { return *FOut; }

    void Run() {
        const SCommonFormat& Image = FIn->Image;
        const auto* Pix = C == 4 ? reinterpret_cast<const uint8_t*>(Image.RGBA.Data())
                                 : reinterpret_cast<const uint8_t*>(Image.RGB.Data());
        uint64_t W = uint64_t(FIn->Side), H = W, At = 0;
        for (unsigned K = 1; K <= FSums.size(); ++K) {
            uint8_t* S = FSums[K - 1]->Data();
            uint8_t* O = FOut->Data() + At;
            const uint8_t* Prev = K == 1 ? Pix : FSums[K - 2]->Data();
            if (K == 1)
                CascadeLevel<C>(Pix, W, H, reinterpret_cast<uint16_t*>(S), O, K);
            else if (K <= 4)
                CascadeLevel<C>(reinterpret_cast<const uint16_t*>(Prev), W, H, reinterpret_cast<uint16_t*>(S), O, K);
            else if (K == 5)
                CascadeLevel<C>(reinterpret_cast<const uint16_t*>(Prev), W, H, reinterpret_cast<uint32_t*>(S), O, K);
            else
                CascadeLevel<C>(reinterpret_cast<const uint32_t*>(Prev), W, H, reinterpret_cast<uint32_t*>(S), O, K);
            W /= 2;
            H /= 2;
            At += W * H * C;
        }
    }

private:
    const TInput* FIn;
    std::vector<std::unique_ptr<bench::TBlock>> FSums;
    std::unique_ptr<bench::TBlock> FOut;
};

template <unsigned C> void PlainCascadeOf(benchmark::State& State, const TInput* In) {
    TPlainCascade<C> Cascade(In);
    for (auto _ : State) {
        Cascade.Run();
        benchmark::DoNotOptimize(Cascade.Out().Data());
        benchmark::ClobberMemory();
    }
}

void PlainCascade(benchmark::State& State, const TInput* In) {
    if (In->Layout == lyRGBA)
        PlainCascadeOf<4>(State, In);
    else
        PlainCascadeOf<3>(State, In);
}

// The cascade must give the very maps SaveTex writes, or it is no reference for them.
template <unsigned C> void CheckCascadeOf(TInput* In) {
    TPlainCascade<C> Cascade(In);
    Cascade.Run();
    const std::string Path = Scratch + "/cascade_check.tex";
    In->Image.MapsCount = uint8_t(In->FullMaps);
    const bool Saved = SaveTex(Path, In->Image) == teOk;
    In->Image.MapsCount = 0;
    std::ifstream File(Path, std::ios::binary);
    const std::string Bytes((std::istreambuf_iterator<char>(File)), {});
    const uint64_t Maps2 = 14 + uint64_t(In->Side) * uint64_t(In->Side) * C;
    if (!Saved || Bytes.size() != Maps2 + Cascade.Out().Bytes() ||
        std::memcmp(Bytes.data() + Maps2, Cascade.Out().Data(), Cascade.Out().Bytes()) != 0)
        throw std::runtime_error("the plain cascade's maps differ from SaveTex's");
    std::filesystem::remove(Path);
}

void CheckCascade(TInput* In) {
    if (In->Layout == lyRGBA)
        CheckCascadeOf<4>(In);
    else if (In->Layout == lyRGB)
        CheckCascadeOf<3>(In);
}

// Warm: the record keeps its buffer from the call before, as previewing one file after another of the
// same size does. Cold: the record emptied and the blocks kept for reuse given back first (untimed), as
// the first load of a size finds it.
void BenchLoad(benchmark::State& State, const TInput* In, bool Tex, bool Cold) {
    SCommonFormat Image;
    InitCommonFormat(Image);
    for (auto _ : State) {
        if (Cold)
            bench::Untimed(State, [&] {
                FreeCommonFormat(Image);
                platform::DropKeptBlocks();
            });
        if (Tex ? LoadTex(In->Tex, Image, 1) != teOk : !LoadTGA(In->Tga, Image))
            State.SkipWithError("the load failed");
    }
    FreeCommonFormat(Image);
    State.SetBytesProcessed(int64_t(State.iterations()) * int64_t(Tex ? In->TexBytes : In->TgaBytes));
}

void BenchSaveTGA(benchmark::State& State, TInput* In, TTarget Target) {
    const std::string Out = Scratch + "/out.tga";
    for (auto _ : State) {
        Prepare(State, Target, Out);
        if (!SaveTGA(Out, In->Image))
            State.SkipWithError("SaveTGA failed");
    }
    State.SetBytesProcessed(int64_t(State.iterations()) * int64_t(In->TgaBytes));
}

// Both the one-map and the full-chain benchmark; they write to different names, so a replace run
// of one does not overwrite the file of the other. The input is not const because the number of
// maps to write is passed in the image itself.
void BenchSaveTex(benchmark::State& State, TInput* In, int Maps, TTarget Target) {
    const std::string Out = Scratch + (Maps == 1 ? "/out.tex" : "/out_full.tex");
    In->Image.MapsCount = uint8_t(Maps);
    for (auto _ : State) {
        Prepare(State, Target, Out);
        if (SaveTex(Out, In->Image) != teOk)
            State.SkipWithError("SaveTex failed");
    }
    // The image is shared with the other benchmarks of this input, so the map count is put back to
    // 0 and does not carry over into them.
    In->Image.MapsCount = 0;
    State.SetBytesProcessed(int64_t(State.iterations()) * int64_t(Maps == 1 ? In->TexBytes : In->TexFullBytes));
}

// Kept: the bitmaps already have the picture's size, as when the picture before had it. New: they come
// from the box's own size (256 x 256, cleared white) with the blocks kept for reuse given back (untimed),
// as the first preview of a size finds them.
void BenchToBitmaps(benchmark::State& State, const TInput* In, bool New) {
    platform::TBitmap Color, Alpha;
    for (auto _ : State) {
        if (New)
            bench::Untimed(State, [&] {
                for (platform::TBitmap* B : {&Color, &Alpha}) {
                    B->SetSize(256, 256);
                    B->FillRect(0, 0, 256, 256, 255, 255, 255);
                }
                platform::DropKeptBlocks();
            });
        CommonFormatToBitmaps(In->Image, Color, Alpha);
        benchmark::ClobberMemory();
    }
    State.SetBytesProcessed(int64_t(State.iterations()) * In->Side * In->Side * 3);
}

void BenchStbLoad(benchmark::State& State, const TInput* In) {
    for (auto _ : State) {
        int W = 0, H = 0, N = 0;
        // The last argument 0 asks for the channels the file has instead of a forced count. The
        // picture is allocated by stb and released below on every pass, so both are part of the
        // time.
        stbi_uc* P = stbi_load(In->Tga.c_str(), &W, &H, &N, 0);
        if (!P)
            State.SkipWithError("stbi_load failed");
        benchmark::DoNotOptimize(P);
        stbi_image_free(P);
    }
    State.SetBytesProcessed(int64_t(State.iterations()) * int64_t(In->TgaBytes));
}

// stb writes true colour from a red-first buffer; a palette picture goes out as its indices (grey), the
// nearest it has to the same bytes.
void BenchStbWrite(benchmark::State& State, const TInput* In) {
    const std::string Out = Scratch + "/stb_out.tga";
    const SCommonFormat& Image = In->Image;
    const void* Pix = In->Layout == lyPalette ? static_cast<const void*>(Image.Indices.Data())
                      : In->Layout == lyRGBA  ? static_cast<const void*>(Image.RGBA.Data())
                                              : static_cast<const void*>(Image.RGB.Data());
    // A global switch of the library that is on by default. Off, the file is written unpacked like
    // the generated TGA, and stb does not spend time looking for runs.
    stbi_write_tga_with_rle = 0;
    for (auto _ : State) {
        Prepare(State, tgNew, Out);
        if (!stbi_write_tga(Out.c_str(), In->Side, In->Side, int(Bpp(In->Layout)), Pix))
            State.SkipWithError("stbi_write_tga failed");
    }
    State.SetBytesProcessed(int64_t(State.iterations()) * int64_t(In->TgaBytes));
}

// Makes the key under which a result is registered and later looked up, such as LoadTex/4096/RGBA.
// RegisterAll and the report both go through here, so the operation text is the only part that has
// to agree between them.
std::string Name(const char* Op, const TInput* In) {
    return std::string(Op) + "/" + std::to_string(In->Side) + "/" + LayoutName(In->Layout);
}

template <class F> void Register(const std::string& N, F&& Fn) {
    benchmark::RegisterBenchmark(N.c_str(), std::forward<F>(Fn))->Unit(benchmark::kMillisecond)->UseRealTime();
}

void RegisterAll() {
    for (TInput* In : Inputs) {
        for (const bool Tex : {true, false}) {
            const std::string Kind = Tex ? "tex" : "tga";
            const std::string File = Tex ? In->Tex : In->Tga;
            const uint64_t Bytes = Tex ? In->TexBytes : In->TgaBytes;
            const std::string Load = Tex ? "LoadTex" : "LoadTGA";
            Register(Name(("floor.read." + Kind).c_str(), In),
                     [File, Bytes](benchmark::State& S) { FloorRead(S, File, Bytes, true); });
            Register(Name((Load + ".cold").c_str(), In),
                     [In, Tex](benchmark::State& S) { BenchLoad(S, In, Tex, true); });
            Register(Name(("floor.read." + Kind + ".warm").c_str(), In),
                     [File, Bytes](benchmark::State& S) { FloorRead(S, File, Bytes, false); });
            Register(Name(Load.c_str(), In), [In, Tex](benchmark::State& S) { BenchLoad(S, In, Tex, false); });
        }
        Register(Name("stbi_load", In), [In](benchmark::State& S) { BenchStbLoad(S, In); });
        for (const TTarget T : {tgNew, tgReplace}) {
            const std::string Suffix = T == tgNew ? "" : ".replace";
            auto N = [&](const char* Op) { return Name((Op + Suffix).c_str(), In); };
            Register(N("floor.write.tga"), [In, T](benchmark::State& S) { FloorWrite(S, In->TgaBytes, T); });
            Register(N("SaveTGA"), [In, T](benchmark::State& S) { BenchSaveTGA(S, In, T); });
            if (T == tgNew)
                Register(N("stbi_write_tga"), [In](benchmark::State& S) { BenchStbWrite(S, In); });
            Register(N("floor.write.tex1"), [In, T](benchmark::State& S) { FloorWrite(S, In->TexBytes, T); });
            Register(N("SaveTex.1map"), [In, T](benchmark::State& S) { BenchSaveTex(S, In, 1, T); });
            Register(N("floor.write.texfull"), [In, T](benchmark::State& S) { FloorWrite(S, In->TexFullBytes, T); });
            Register(N("SaveTex.full"), [In, T](benchmark::State& S) { BenchSaveTex(S, In, In->FullMaps, T); });
        }
        if (In->Layout != lyPalette)
            Register(Name("cascade.plain", In), [In](benchmark::State& S) { PlainCascade(S, In); });
        const uint64_t BitmapBytes = uint64_t(In->Side) * uint64_t(In->Side) * 3;
        Register(Name("floor.memcpy.bitmap", In),
                 [BitmapBytes](benchmark::State& S) { FloorMemcpy(S, BitmapBytes, false); });
        Register(Name("CommonFormatToBitmaps", In), [In](benchmark::State& S) { BenchToBitmaps(S, In, false); });
        Register(Name("floor.memcpy.bitmap.fresh", In),
                 [BitmapBytes](benchmark::State& S) { FloorMemcpy(S, BitmapBytes, true); });
        Register(Name("CommonFormatToBitmaps.new", In), [In](benchmark::State& S) { BenchToBitmaps(S, In, true); });
    }
}

struct TReport {
    const bench::TCollectingReporter& R;
    std::string Out;
    // Makes one table row from the medians and spread of Op. The floor and peer cells stay blank
    // where the lookup found no valid result, which also happens when a benchmark was filtered out
    // on the command line.
    void Row(const std::string& Op, const TInput* In, const std::string& Floor, const std::string& Peer,
             const std::string& Note = "") {
        const bench::TStats S = R.Get(Name(Op.c_str(), In));
        // An empty Floor is looked up all the same, as /1024/RGB for instance, a key RegisterAll
        // gives to no benchmark.
        const bench::TStats F = R.Get(Name(Floor.c_str(), In));
        const bench::TStats P = Peer.empty() ? bench::TStats{} : R.Get(Name(Peer.c_str(), In));
        Out += "| " + Op + " | " + std::to_string(In->Side) + " " + LayoutName(In->Layout) + " | " + bench::Spread(S) +
               " | " + (F.Valid ? Floor + " " + bench::Ratio(S.Median, F.Median) : "") + " | " +
               (P.Valid ? Peer + " " + bench::Ratio(S.Median, P.Median) : "") + " | " + Note + " |\n";
    }
};

// The targets this program measures, each over every input it applies to: met when every ratio is within
// its limit.
struct TTargets {
    const bench::TCollectingReporter& R;
    struct TOne {
        const char* What;
        double Limit;
        std::string Measured;
        bool Met = true;
    };
    std::vector<TOne> List{
        {"`LoadTex` cold within 1.1x of the fresh read", 1.1, {}},
        {"`LoadTGA` cold within 1.1x of the fresh read", 1.1, {}},
        {"`SaveTGA` at most 1.5x the write floor", 1.5, {}},
        {"`SaveTGA` never slower than stb_image_write", 1.0, {}},
        {"`SaveTex` with one map within 1.25x of the write floor of its bytes", 1.25, {}},
        {"`SaveTex` with all maps within 1.3x of one map", 1.3, {}},
        {"`SaveTex` with all maps at most 0.5x the plain exact cascade", 0.5, {}},
        {"`CommonFormatToBitmaps`, 4096 RGBA, within 2x of a memcpy of the colour bitmap's bytes", 2.0, {}},
    };
    void Add(std::size_t Target, const std::string& Label, double Ours, double Floor) {
        TOne& T = List[Target];
        if (!T.Measured.empty())
            T.Measured += ", ";
        T.Measured += bench::Ratio(Ours, Floor) + " " + Label;
        T.Met = T.Met && Floor > 0 && Ours <= T.Limit * Floor;
    }
    std::vector<bench::TTarget> Rows() const {
        std::vector<bench::TTarget> Out;
        for (const TOne& T : List)
            Out.push_back({T.What, T.Measured, T.Met});
        return Out;
    }
};

// Whole processes, each timed from its spawn to its exit and with its peak resident memory: the program
// itself (`quarnel convert`, a texture to TGA beside it, on the offscreen platform with an empty home
// folder), the formats alone in a one-file converter, a plain process that reads the input and writes as
// many bytes (the floor: what any process doing that work must pay), and the peers. Every output is
// removed before each run, so each run writes a new file, as the in-process writers do. The inputs are the
// files the in-process run made.
int WholeProcesses(const std::string& ReportFile, const std::string& TargetsFile, const std::string& Quarnel,
                   const std::string& ConvertOnce, const std::string& CopyOnce, const std::string& Pillow,
                   const std::string& Magick, int Runs) {
    const std::string Tga = Scratch + "/in_4096_RGBA.tga", Tex = Scratch + "/in_4096_RGBA.tex";
    if (!std::filesystem::exists(Tga) || !std::filesystem::exists(Tex)) {
        std::fprintf(stderr, "run the in-process benchmarks first: %s is missing\n", Tga.c_str());
        return 1;
    }
    // The program writes its TGA beside the texture: copies in a folder of their own keep the inputs whole.
    const std::string Folder = Scratch + "/processes";
    std::filesystem::create_directories(Folder);
    for (const char* Side : {"1024", "4096"})
        std::filesystem::copy_file(Scratch + "/in_" + std::string(Side) + "_RGBA.tex", Folder + "/t" + Side + ".tex",
                                   std::filesystem::copy_options::overwrite_existing);
    const std::string Home = Scratch + "/home-empty";
    std::filesystem::create_directories(Home);
    setenv("HOME", Home.c_str(), 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);

    std::string Out = "\n### Whole processes (milliseconds per process: median / min / max over " +
                      std::to_string(Runs) +
                      " runs; start-up included)\n\n"
                      "| process | median / min / max | vs the process floor | peak resident | peak / image buffers |\n"
                      "|---|---|---|---|---|\n";
    std::map<std::string, double> Medians;
    bench::TTarget Peak{"Peak resident memory of one 4096 RGBA conversion at most 2.2x the image's own buffers", "",
                        true};
    auto Process = [&](const std::string& Label, const std::vector<std::string>& Argv, const std::string& Output,
                       const std::string& Floor, double ImageMiB) {
        const bench::TProcessRun P = bench::TimeProcess(Argv, Runs, [&] { std::filesystem::remove(Output); });
        if (!P.Ok) {
            Out += "| " + Label + " | failed | | | |\n";
            return;
        }
        Medians[Label] = P.Ms.Median;
        const double MiB = double(P.PeakKiB) / 1024.0;
        if (ImageMiB == 64 && Label.find("quarnel") != std::string::npos) {
            Peak.Measured += (Peak.Measured.empty() ? "" : ", ") + bench::Fixed(MiB / ImageMiB, 2) + "x " + Label;
            Peak.Met = Peak.Met && MiB <= 2.2 * ImageMiB;
        }
        Out += "| " + Label + " | " + bench::Spread(P.Ms) + " | " +
               (Floor.empty() ? std::string() : bench::Ratio(P.Ms.Median, Medians[Floor])) + " | " +
               bench::Fixed(MiB, 1) + " MiB | " + bench::Fixed(MiB / ImageMiB, 2) + "x of " +
               bench::Fixed(ImageMiB, 0) + " MiB |\n";
    };
    for (const char* Side : {"1024", "4096"}) {
        const std::string In = Folder + "/t" + Side + ".tex", Result = Folder + "/t" + Side + ".tga";
        const double ImageMiB = std::string(Side) == "1024" ? 4 : 64;
        const std::string Floor = std::string("floor: read ") + Side + " RGBA tex, write as many bytes";
        if (!CopyOnce.empty())
            Process(Floor, {CopyOnce, In, Result}, Result, "", ImageMiB);
        if (!Quarnel.empty())
            Process(std::string("quarnel convert ") + Side + " RGBA tex -> tga", {Quarnel, "convert", In}, Result,
                    CopyOnce.empty() ? "" : Floor, ImageMiB);
        if (!ConvertOnce.empty())
            Process(std::string("convert_once ") + Side + " RGBA tex -> tga", {ConvertOnce, In, Result}, Result,
                    CopyOnce.empty() ? "" : Floor, ImageMiB);
    }
    if (!ConvertOnce.empty()) {
        Process("convert_once 4096 RGBA tga -> tga", {ConvertOnce, Tga, Scratch + "/once.tga"}, Scratch + "/once.tga",
                "", 64);
        Process("convert_once 4096 RGBA tga -> tex (1 map)", {ConvertOnce, Tga, Scratch + "/once.tex", "1"},
                Scratch + "/once.tex", "", 64);
        Process("convert_once 4096 RGBA tga -> tex (13 maps)", {ConvertOnce, Tga, Scratch + "/once_full.tex", "13"},
                Scratch + "/once_full.tex", "", 64);
    }
    if (!Pillow.empty())
        Process("Pillow (python3) 4096 RGBA tga -> tga",
                {Pillow, "-c", "import sys; from PIL import Image; Image.open(sys.argv[1]).save(sys.argv[2])", Tga,
                 Scratch + "/pillow.tga"},
                Scratch + "/pillow.tga", "", 64);
    if (!Magick.empty())
        Process("ImageMagick convert 4096 RGBA tga -> tga", {Magick, Tga, Scratch + "/magick.tga"},
                Scratch + "/magick.tga", "", 64);
    if (!Peak.Measured.empty())
        bench::WriteTargets(TargetsFile, {Peak});
    std::fputs(Out.c_str(), stdout);
    if (!ReportFile.empty())
        std::ofstream(ReportFile) << Out;
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    const std::string ReportFile = bench::Arg(argc, argv, "report", "");
    const std::string TargetsFile = bench::Arg(argc, argv, "targets", "");
    Scratch = bench::Arg(argc, argv, "scratch", std::filesystem::temp_directory_path() / "quarnel-bench");
    const std::string ConvertOnce = bench::Arg(argc, argv, "convert-once", "");
    const std::string CopyOnce = bench::Arg(argc, argv, "copy-once", "");
    const std::string Quarnel = bench::Arg(argc, argv, "quarnel", "");
    const std::string Pillow = bench::Arg(argc, argv, "pillow", "");
    const std::string Magick = bench::Arg(argc, argv, "imagemagick", "");
    const int ProcessRuns = std::stoi(bench::Arg(argc, argv, "process-runs", "5"));
    // A child's peak resident memory as the kernel reports it includes what its parent held when it was
    // spawned, so the whole processes are timed from a small process of their own: this one, run again
    // with --processes-only after the in-process run has made the input files.
    const bool ProcessesOnly = bench::Arg(argc, argv, "processes-only", "no") != "no";
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 2;

    std::filesystem::create_directories(Scratch);
    if (ProcessesOnly)
        return WholeProcesses(ReportFile, TargetsFile, Quarnel, ConvertOnce, CopyOnce, Pillow, Magick, ProcessRuns);
    platform::SetShowMessageHandler([](const std::string&) {}); // the full chain ends on "too small"
    for (int Side : {1024, 4096})
        for (TLayout L : {lyRGB, lyRGBA, lyPalette})
            Inputs.push_back(MakeInput(Side, L));
    for (TInput* In : Inputs)
        CheckCascade(In);
    RegisterAll();
    bench::TCollectingReporter Reporter;
    benchmark::RunSpecifiedBenchmarks(&Reporter);

    TReport Rep{Reporter, {}};
    TTargets Targets{Reporter};
    Rep.Out += "### In process (milliseconds per call: median / min / max over the repetitions)\n\n"
               "| operation | input | median / min / max | vs floor | vs peer | note |\n"
               "|---|---|---|---|---|---|\n";
    for (const TInput* In : Inputs) {
        const auto Median = [&](const char* Op) { return Reporter.Get(Name(Op, In)).Median; };
        Rep.Row("floor.read.tex", In, "", "", "fresh huge pages every call, the mapping untimed");
        Rep.Row("LoadTex.cold", In, "floor.read.tex", "", "its kept blocks given back first");
        Rep.Row("floor.read.tex.warm", In, "", "", "one huge-page buffer, reused");
        Rep.Row("LoadTex", In, "floor.read.tex.warm", "", "warm: the record's block from the call before");
        Rep.Row("floor.read.tga", In, "", "", "fresh huge pages every call, the mapping untimed");
        Rep.Row("LoadTGA.cold", In, "floor.read.tga", "stbi_load",
                In->Layout == lyPalette ? "stb expands the colour map to RGB" : "");
        Rep.Row("floor.read.tga.warm", In, "", "", "one huge-page buffer, reused");
        Rep.Row("LoadTGA", In, "floor.read.tga.warm", "stbi_load", "warm");
        Rep.Row("stbi_load", In, "floor.read.tga", "");
        Rep.Row("floor.write.tga", In, "", "", "a new file");
        Rep.Row("SaveTGA", In, "floor.write.tga", "stbi_write_tga",
                In->Layout == lyPalette ? "stb writes the indices as grey, no colour map" : "");
        Rep.Row("stbi_write_tga", In, "floor.write.tga", "", "rle off");
        Rep.Row("floor.write.tex1", In, "", "", "a new file");
        Rep.Row("SaveTex.1map", In, "floor.write.tex1", "");
        Rep.Row("floor.write.texfull", In, "", "", "a new file");
        Rep.Row("SaveTex.full", In, "floor.write.texfull", "SaveTex.1map",
                std::to_string(In->FullMaps) + " maps; peer column: vs one map; the floors: texfull / tex1 " +
                    bench::Ratio(Median("floor.write.texfull"), Median("floor.write.tex1")));
        Rep.Row("floor.write.tga.replace", In, "", "", "over the last call's file");
        Rep.Row("SaveTGA.replace", In, "floor.write.tga.replace", "");
        Rep.Row("floor.write.tex1.replace", In, "", "", "over the last call's file");
        Rep.Row("SaveTex.1map.replace", In, "floor.write.tex1.replace", "");
        Rep.Row("floor.write.texfull.replace", In, "", "", "over the last call's file");
        Rep.Row("SaveTex.full.replace", In, "floor.write.texfull.replace", "SaveTex.1map.replace",
                "peer column: vs one map; the floors: texfull / tex1 " +
                    bench::Ratio(Median("floor.write.texfull.replace"), Median("floor.write.tex1.replace")));
        if (In->Layout != lyPalette) {
            Rep.Row("cascade.plain", In, "", "", "maps 2 and on from the picture's bytes, in memory only");
            Rep.Out += "| SaveTex.full vs cascade.plain | " + std::to_string(In->Side) + " " + LayoutName(In->Layout) +
                       " | | whole call " + bench::Ratio(Median("SaveTex.full"), Median("cascade.plain")) +
                       " | maps only (full - 1map) " +
                       bench::Ratio(Median("SaveTex.full") - Median("SaveTex.1map"), Median("cascade.plain")) +
                       " | |\n";
        }
        Rep.Row("floor.memcpy.bitmap", In, "", "", "into a warm buffer");
        Rep.Row("CommonFormatToBitmaps", In, "floor.memcpy.bitmap", "", "bitmaps of the picture's size already");
        Rep.Row("floor.memcpy.bitmap.fresh", In, "", "", "into fresh huge pages, the mapping untimed");
        Rep.Row("CommonFormatToBitmaps.new", In, "floor.memcpy.bitmap.fresh", "CommonFormatToBitmaps",
                "from the box's size, kept blocks given back first; peer column: vs kept bitmaps");

        const std::string Label = std::to_string(In->Side) + " " + LayoutName(In->Layout);
        Targets.Add(0, Label, Median("LoadTex.cold"), Median("floor.read.tex"));
        Targets.Add(1, Label, Median("LoadTGA.cold"), Median("floor.read.tga"));
        Targets.Add(2, Label, Median("SaveTGA"), Median("floor.write.tga"));
        Targets.Add(3, Label, Median("SaveTGA"), Median("stbi_write_tga"));
        Targets.Add(4, Label, Median("SaveTex.1map"), Median("floor.write.tex1"));
        Targets.Add(5, Label, Median("SaveTex.full"), Median("SaveTex.1map"));
        if (In->Layout != lyPalette)
            Targets.Add(6, Label, Median("SaveTex.full"), Median("cascade.plain"));
        if (In->Side == 4096 && In->Layout == lyRGBA)
            Targets.Add(7, Label, Median("CommonFormatToBitmaps"), Median("floor.memcpy.bitmap"));
    }
    bench::WriteTargets(TargetsFile, Targets.Rows());

    std::fputs(Rep.Out.c_str(), stdout);
    if (!ReportFile.empty()) {
        std::ofstream F(ReportFile);
        F << Rep.Out;
    }
    for (TInput* In : Inputs) {
        FreeCommonFormat(In->Image);
        delete In;
    }
    benchmark::Shutdown();
    return 0;
}
