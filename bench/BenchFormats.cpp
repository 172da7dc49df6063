// The formats side by side with their floors and peers, on the same generated inputs:
//   floors  read a file of the same size into fresh memory, write a new file of the same size, memcpy;
//   ours    LoadTex, LoadTGA, SaveTGA, SaveTex (one map, the full chain), CommonFormatToBitmaps;
//   peers   stb_image / stb_image_write in process; Pillow and ImageMagick as whole processes;
//   a plain exact mip cascade (block sums carried level to level, one rounding per pixel).
// quarnel_bench [--report=FILE] [--scratch=DIR] [--convert-once=PATH] [--pillow=PYTHON]
//               [--imagemagick=CONVERT] [--process-runs=N] [benchmark flags]
#include "BenchSupport.h"
#include "Messages.h"
#include "MyFileFormats.h"
#include "MyTGA.h"
#include "MyTex.h"

#include <stb_image.h>
#include <stb_image_write.h>

#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

enum TLayout { lyRGB, lyRGBA, lyPalette };
const char* LayoutName(TLayout L) { return L == lyRGB ? "RGB" : L == lyRGBA ? "RGBA" : "P"; }
unsigned Bpp(TLayout L) { return L == lyRGB ? 3 : L == lyRGBA ? 4 : 1; }

std::string Scratch;

struct TInput {
    int Side;
    TLayout Layout;
    std::string Tga, Tex; // files made here, byte by byte, not by the code under test
    uint64_t TgaBytes = 0, TexBytes = 0, TexFullBytes = 0;
    int FullMaps = 0;
    SCommonFormat Image; // the same picture in memory, for the writers
};

std::vector<TInput*> Inputs;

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

void Put16(std::vector<uint8_t>& B, unsigned V) {
    B.push_back(static_cast<uint8_t>(V));
    B.push_back(static_cast<uint8_t>(V >> 8));
}

int MapsUpTo(int Side) {
    int N = 0;
    while ((1 << N) <= Side)
        ++N;
    return N; // 13 at 4096: 4096 down to 1
}

TInput* MakeInput(int Side, TLayout Layout) {
    auto* In = new TInput{};
    In->Side = Side;
    In->Layout = Layout;
    const std::string Stem = Scratch + "/in_" + std::to_string(Side) + "_" + LayoutName(Layout);
    const uint64_t Pixels = uint64_t(Side) * uint64_t(Side);
    const unsigned B = Bpp(Layout);

    SCommonFormat& Image = In->Image;
    InitCommonFormat(Image);
    Image.Width = Image.Height = static_cast<uint16_t>(Side);
    Image.IsPalette = Layout == lyPalette;
    Image.HasAlpha = Layout == lyRGBA;
    if (!AllocCommonFormat(Image))
        throw std::runtime_error("out of memory making the inputs");
    uint32_t State = 0x9E3779B9u ^ static_cast<uint32_t>(Side * 3 + Layout);
    uint8_t* Pix = Layout == lyPalette ? Image.Indices.Data()
                   : Layout == lyRGBA  ? reinterpret_cast<uint8_t*>(Image.RGBA.Data())
                                       : reinterpret_cast<uint8_t*>(Image.RGB.Data());
    for (uint64_t I = 0; I < Pixels * B; ++I)
        Pix[I] = static_cast<uint8_t>(Next(State));
    if (Layout == lyPalette)
        for (auto& E : Image.Palette)
            E = {static_cast<uint8_t>(Next(State)), static_cast<uint8_t>(Next(State)),
                 static_cast<uint8_t>(Next(State)), static_cast<uint8_t>(Next(State))};

    // TGA: header, 24-bit colour map, rows bottom first, true colour blue first.
    std::vector<uint8_t> Tga;
    Tga.reserve(18 + 768 + Pixels * B);
    const bool Pal = Layout == lyPalette;
    Tga.insert(Tga.end(), {0, uint8_t(Pal ? 1 : 0), uint8_t(Pal ? 1 : 2)});
    Put16(Tga, 0);
    Put16(Tga, Pal ? 256 : 0);
    Tga.push_back(Pal ? 24 : 0);
    Put16(Tga, 0);
    Put16(Tga, 0);
    Put16(Tga, unsigned(Side));
    Put16(Tga, unsigned(Side));
    Tga.push_back(uint8_t(B * 8));
    Tga.push_back(Layout == lyRGBA ? 8 : 0);
    if (Pal)
        for (const auto& E : Image.Palette)
            Tga.insert(Tga.end(), {E.Blue, E.Green, E.Red});
    for (int Y = Side - 1; Y >= 0; --Y) {
        const uint8_t* Row = Pix + uint64_t(Y) * Side * B;
        for (int X = 0; X < Side; ++X) {
            const uint8_t* P = Row + uint64_t(X) * B;
            if (Pal)
                Tga.push_back(P[0]);
            else {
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
    Put16(Tex, unsigned(Side));
    Put16(Tex, unsigned(Side));
    Put16(Tex, Layout == lyRGB ? 17 : Layout == lyRGBA ? 18 : 1);
    Put16(Tex, 1);
    Put16(Tex, 0);
    Put16(Tex, 0);
    Put16(Tex, 0);
    if (Pal) {
        const auto* P = reinterpret_cast<const uint8_t*>(Image.Palette.Data());
        Tex.insert(Tex.end(), P, P + 1024);
    }
    Tex.insert(Tex.end(), Pix, Pix + Pixels * B);
    In->Tex = Stem + ".tex";
    In->TexBytes = Tex.size();
    WriteFile(In->Tex, Tex);

    In->FullMaps = MapsUpTo(Side);
    In->TexFullBytes = Tex.size();
    for (int N = 1; N < In->FullMaps; ++N)
        In->TexFullBytes += uint64_t(Side >> N) * uint64_t(Side >> N) * B;
    return In;
}

// Fresh: every call maps memory the process never touched, as a first allocation of an image gets it; glibc
// would hand a buffer below its mmap threshold (which rises to 32 MiB after the first free) back warm on
// every call, so the floor at 1024 and at 4096 colour-mapped measured copying alone, and at 4096 true
// colour the page faults as well. Warm: one buffer, faulted in before the timing, read into again and
// again: the copy from the page cache alone.
void FloorRead(benchmark::State& State, const std::string& Path, uint64_t Bytes, bool Fresh) {
    auto ReadAll = [&](void* Buf) {
        const int Fd = ::open(Path.c_str(), O_RDONLY);
        uint64_t Got = 0;
        while (Got < Bytes) {
            const ssize_t R = ::read(Fd, static_cast<char*>(Buf) + Got, Bytes - Got);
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
        std::vector<uint8_t> Buf(Bytes, 1);
        for (auto _ : State)
            ReadAll(Buf.data());
    } else {
        for (auto _ : State) {
            void* Buf = ::mmap(nullptr, Bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            if (Buf == MAP_FAILED) {
                State.SkipWithError("out of memory");
                break;
            }
            ReadAll(Buf);
            ::munmap(Buf, Bytes);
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
    if (Target == tgNew) {
        State.PauseTiming();
        ::unlink(Path.c_str());
        State.ResumeTiming();
    }
}

void FloorWrite(benchmark::State& State, uint64_t Bytes, TTarget Target) {
    std::vector<uint8_t> Data(Bytes, 0x5A);
    const std::string Path = Scratch + "/floor_write.bin";
    for (auto _ : State) {
        Prepare(State, Target, Path);
        const int Fd = ::open(Path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        uint64_t Put = 0;
        while (Put < Bytes) {
            const ssize_t W = ::write(Fd, Data.data() + Put, Bytes - Put);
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

void FloorMemcpy(benchmark::State& State, uint64_t Bytes) {
    std::vector<uint8_t> From(Bytes, 0x33), To(Bytes, 0);
    for (auto _ : State) {
        std::memcpy(To.data(), From.data(), Bytes);
        benchmark::ClobberMemory();
    }
    State.SetBytesProcessed(int64_t(State.iterations()) * int64_t(Bytes));
}

// The plain cascade: what map generation costs done simply and exactly.

void PlainCascade(benchmark::State& State, const TInput* In) {
    const SCommonFormat& Image = In->Image;
    const unsigned C = Bpp(In->Layout);
    const uint8_t* Pix = In->Layout == lyRGBA ? reinterpret_cast<const uint8_t*>(Image.RGBA.Data())
                                              : reinterpret_cast<const uint8_t*>(Image.RGB.Data());
    // 255 x 4096^2 still fits 32 bits; the inputs stay at or below 4096.
    std::vector<uint32_t> Prev, Cur;
    std::vector<uint8_t> Out(uint64_t(In->Side) * In->Side * C / 3 + 64);
    for (auto _ : State) {
        uint64_t W = In->Side, H = In->Side, At = 0;
        Prev.assign(Pix, Pix + W * H * C);
        for (int N = 2; N <= In->FullMaps; ++N) {
            const uint64_t NW = W / 2, NH = H / 2;
            Cur.resize(NW * NH * C);
            const unsigned Shift = 2 * unsigned(N - 1);
            const uint32_t Half = 1u << (Shift - 1), Mask = (1u << Shift) - 1;
            for (uint64_t Y = 0; Y < NH; ++Y)
                for (uint64_t X = 0; X < NW; ++X)
                    for (unsigned K = 0; K < C; ++K) {
                        const uint64_t A = ((2 * Y) * W + 2 * X) * C + K;
                        const uint32_t S = Prev[A] + Prev[A + C] + Prev[A + W * C] + Prev[A + W * C + C];
                        Cur[(Y * NW + X) * C + K] = S;
                        const uint32_t Q = S >> Shift, R = S & Mask;
                        Out[At + (Y * NW + X) * C + K] = uint8_t((R > Half || (R == Half && (Q & 1))) ? Q + 1 : Q);
                    }
            std::swap(Prev, Cur);
            At += NW * NH * C;
            W = NW;
            H = NH;
        }
        benchmark::DoNotOptimize(Out.data());
        benchmark::ClobberMemory();
    }
}

void BenchLoadTex(benchmark::State& State, const TInput* In) {
    SCommonFormat Image;
    InitCommonFormat(Image);
    for (auto _ : State)
        if (LoadTex(In->Tex, Image, 1) != teOk)
            State.SkipWithError("LoadTex failed");
    FreeCommonFormat(Image);
    State.SetBytesProcessed(int64_t(State.iterations()) * int64_t(In->TexBytes));
}

void BenchLoadTGA(benchmark::State& State, const TInput* In) {
    SCommonFormat Image;
    InitCommonFormat(Image);
    for (auto _ : State)
        if (!LoadTGA(In->Tga, Image))
            State.SkipWithError("LoadTGA failed");
    FreeCommonFormat(Image);
    State.SetBytesProcessed(int64_t(State.iterations()) * int64_t(In->TgaBytes));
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

void BenchSaveTex(benchmark::State& State, TInput* In, int Maps, TTarget Target) {
    const std::string Out = Scratch + (Maps == 1 ? "/out.tex" : "/out_full.tex");
    In->Image.MapsCount = uint8_t(Maps);
    for (auto _ : State) {
        Prepare(State, Target, Out);
        if (SaveTex(Out, In->Image) != teOk)
            State.SkipWithError("SaveTex failed");
    }
    In->Image.MapsCount = 0;
    State.SetBytesProcessed(int64_t(State.iterations()) * int64_t(Maps == 1 ? In->TexBytes : In->TexFullBytes));
}

void BenchToBitmaps(benchmark::State& State, const TInput* In) {
    platform::TBitmap Color, Alpha;
    for (auto _ : State) {
        CommonFormatToBitmaps(In->Image, Color, Alpha);
        benchmark::ClobberMemory();
    }
    State.SetBytesProcessed(int64_t(State.iterations()) * In->Side * In->Side * 3);
}

void BenchStbLoad(benchmark::State& State, const TInput* In) {
    for (auto _ : State) {
        int W = 0, H = 0, N = 0;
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
    stbi_write_tga_with_rle = 0;
    for (auto _ : State) {
        Prepare(State, tgNew, Out);
        if (!stbi_write_tga(Out.c_str(), In->Side, In->Side, int(Bpp(In->Layout)), Pix))
            State.SkipWithError("stbi_write_tga failed");
    }
    State.SetBytesProcessed(int64_t(State.iterations()) * int64_t(In->TgaBytes));
}

std::string Name(const char* Op, const TInput* In) {
    return std::string(Op) + "/" + std::to_string(In->Side) + "/" + LayoutName(In->Layout);
}

template <class F> void Register(const std::string& N, F&& Fn) {
    benchmark::RegisterBenchmark(N.c_str(), std::forward<F>(Fn))->Unit(benchmark::kMillisecond)->UseRealTime();
}

void RegisterAll() {
    for (TInput* In : Inputs) {
        Register(Name("floor.read.tex", In), [In](benchmark::State& S) { FloorRead(S, In->Tex, In->TexBytes, true); });
        Register(Name("floor.read.tex.warm", In),
                 [In](benchmark::State& S) { FloorRead(S, In->Tex, In->TexBytes, false); });
        Register(Name("LoadTex", In), [In](benchmark::State& S) { BenchLoadTex(S, In); });
        Register(Name("floor.read.tga", In), [In](benchmark::State& S) { FloorRead(S, In->Tga, In->TgaBytes, true); });
        Register(Name("floor.read.tga.warm", In),
                 [In](benchmark::State& S) { FloorRead(S, In->Tga, In->TgaBytes, false); });
        Register(Name("LoadTGA", In), [In](benchmark::State& S) { BenchLoadTGA(S, In); });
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
        Register(Name("floor.memcpy.bitmap", In),
                 [In](benchmark::State& S) { FloorMemcpy(S, uint64_t(In->Side) * In->Side * 3); });
        Register(Name("CommonFormatToBitmaps", In), [In](benchmark::State& S) { BenchToBitmaps(S, In); });
    }
}

struct TReport {
    const bench::TCollectingReporter& R;
    std::string Out;
    void Row(const std::string& Op, const TInput* In, const std::string& Floor, const std::string& Peer,
             const std::string& Note = "") {
        const bench::TStats S = R.Get(Name(Op.c_str(), In));
        const bench::TStats F = R.Get(Name(Floor.c_str(), In));
        const bench::TStats P = Peer.empty() ? bench::TStats{} : R.Get(Name(Peer.c_str(), In));
        Out += "| " + Op + " | " + std::to_string(In->Side) + " " + LayoutName(In->Layout) + " | " + bench::Spread(S) +
               " | " + (F.Valid ? Floor + " " + bench::Ratio(S.Median, F.Median) : "") + " | " +
               (P.Valid ? Peer + " " + bench::Ratio(S.Median, P.Median) : "") + " | " + Note + " |\n";
    }
};

// Our one-file converter beside the peers, with its peak resident memory; the input files are those
// the in-process run made.
int WholeProcesses(const std::string& ReportFile, const std::string& ConvertOnce, const std::string& Pillow,
                   const std::string& Magick, int Runs) {
    const std::string Tga = Scratch + "/in_4096_RGBA.tga", Tex = Scratch + "/in_4096_RGBA.tex";
    if (!std::filesystem::exists(Tga) || !std::filesystem::exists(Tex)) {
        std::fprintf(stderr, "run the in-process benchmarks first: %s is missing\n", Tga.c_str());
        return 1;
    }
    std::string Out = "\n### Whole processes (4096 RGBA; milliseconds per process: median / min / max over " +
                      std::to_string(Runs) +
                      " runs; includes start-up)\n\n"
                      "| process | median / min / max | peak resident | peak / image buffers (64 MiB) |\n"
                      "|---|---|---|---|\n";
    auto Process = [&](const std::string& Label, const std::vector<std::string>& Argv) {
        const bench::TProcessRun P = bench::TimeProcess(Argv, Runs);
        if (!P.Ok) {
            Out += "| " + Label + " | failed | | |\n";
            return;
        }
        const double MiB = double(P.PeakKiB) / 1024.0;
        Out += "| " + Label + " | " + bench::Spread(P.Ms) + " | " + bench::Fixed(MiB, 1) + " MiB | " +
               bench::Fixed(MiB / 64.0, 2) + "x |\n";
    };
    if (!ConvertOnce.empty()) {
        Process("convert_once tga -> tga", {ConvertOnce, Tga, Scratch + "/once.tga"});
        Process("convert_once tga -> tex (1 map)", {ConvertOnce, Tga, Scratch + "/once.tex", "1"});
        Process("convert_once tga -> tex (13 maps)", {ConvertOnce, Tga, Scratch + "/once_full.tex", "13"});
        Process("convert_once tex -> tga", {ConvertOnce, Tex, Scratch + "/once_back.tga"});
    }
    if (!Pillow.empty())
        Process("Pillow (python3) tga -> tga",
                {Pillow, "-c", "import sys; from PIL import Image; Image.open(sys.argv[1]).save(sys.argv[2])", Tga,
                 Scratch + "/pillow.tga"});
    if (!Magick.empty())
        Process("ImageMagick convert tga -> tga", {Magick, Tga, Scratch + "/magick.tga"});
    std::fputs(Out.c_str(), stdout);
    if (!ReportFile.empty())
        std::ofstream(ReportFile) << Out;
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    const std::string ReportFile = bench::Arg(argc, argv, "report", "");
    Scratch = bench::Arg(argc, argv, "scratch", std::filesystem::temp_directory_path() / "quarnel-bench");
    const std::string ConvertOnce = bench::Arg(argc, argv, "convert-once", "");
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
        return WholeProcesses(ReportFile, ConvertOnce, Pillow, Magick, ProcessRuns);
    platform::SetShowMessageHandler([](const std::string&) {}); // the full chain ends on "too small"
    for (int Side : {1024, 4096})
        for (TLayout L : {lyRGB, lyRGBA, lyPalette})
            Inputs.push_back(MakeInput(Side, L));
    RegisterAll();
    bench::TCollectingReporter Reporter;
    benchmark::RunSpecifiedBenchmarks(&Reporter);

    TReport Rep{Reporter, {}};
    Rep.Out += "### In process (milliseconds per call: median / min / max over the repetitions)\n\n"
               "| operation | input | median / min / max | vs floor | vs peer | note |\n"
               "|---|---|---|---|---|---|\n";
    for (const TInput* In : Inputs) {
        // The note puts the same load beside the copy alone, into a buffer reused warm.
        const auto VsWarm = [&](const char* Op, const char* Warm) {
            return std::string("vs ") + Warm + " " +
                   bench::Ratio(Reporter.Get(Name(Op, In)).Median, Reporter.Get(Name(Warm, In)).Median);
        };
        Rep.Row("floor.read.tex", In, "", "", "fresh memory every call");
        Rep.Row("floor.read.tex.warm", In, "", "", "one buffer, reused");
        Rep.Row("LoadTex", In, "floor.read.tex", "", VsWarm("LoadTex", "floor.read.tex.warm"));
        Rep.Row("floor.read.tga", In, "", "", "fresh memory every call");
        Rep.Row("floor.read.tga.warm", In, "", "", "one buffer, reused");
        Rep.Row("LoadTGA", In, "floor.read.tga", "stbi_load",
                VsWarm("LoadTGA", "floor.read.tga.warm") +
                    (In->Layout == lyPalette ? "; stb expands the colour map to RGB" : ""));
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
                    bench::Ratio(Reporter.Get(Name("floor.write.texfull", In)).Median,
                                 Reporter.Get(Name("floor.write.tex1", In)).Median));
        Rep.Row("floor.write.tga.replace", In, "", "", "over the last call's file");
        Rep.Row("SaveTGA.replace", In, "floor.write.tga.replace", "");
        Rep.Row("floor.write.tex1.replace", In, "", "", "over the last call's file");
        Rep.Row("SaveTex.1map.replace", In, "floor.write.tex1.replace", "");
        Rep.Row("floor.write.texfull.replace", In, "", "", "over the last call's file");
        Rep.Row("SaveTex.full.replace", In, "floor.write.texfull.replace", "SaveTex.1map.replace",
                "peer column: vs one map; the floors: texfull / tex1 " +
                    bench::Ratio(Reporter.Get(Name("floor.write.texfull.replace", In)).Median,
                                 Reporter.Get(Name("floor.write.tex1.replace", In)).Median));
        if (In->Layout != lyPalette) {
            Rep.Row("cascade.plain", In, "", "", "maps 2 and on, in memory only");
            const bench::TStats Full = Reporter.Get(Name("SaveTex.full", In));
            const bench::TStats One = Reporter.Get(Name("SaveTex.1map", In));
            const bench::TStats Plain = Reporter.Get(Name("cascade.plain", In));
            Rep.Out += "| SaveTex.full vs cascade.plain | " + std::to_string(In->Side) + " " + LayoutName(In->Layout) +
                       " | | whole call " + bench::Ratio(Full.Median, Plain.Median) + " | maps only (full - 1map) " +
                       bench::Ratio(Full.Median - One.Median, Plain.Median) + " | |\n";
        }
        Rep.Row("floor.memcpy.bitmap", In, "", "");
        Rep.Row("CommonFormatToBitmaps", In, "floor.memcpy.bitmap", "");
    }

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
