// A batch conversion of TEX files to TGA through the real main window (the list pointed at a folder,
// every item selected, the batch button pressed), against the same LoadTex + PaletteToTrueColor +
// SaveTGA calls in a plain loop over the same files, in the same order, into the same output names. The
// two take turns repetition by repetition (which goes first alternating too), so that a change in the
// machine's load or the disk's write-back lands on both.
// quarnel_bench_batch [--report=FILE] [--targets=FILE] [--scratch=DIR] [--repetitions=N] [--cases=small|large]
#include "Application.h"
#include "BenchSupport.h"
#include "ConvertWindow.h"
#include "MainWindow.h"
#include "MyFileFormats.h"
#include "MyTGA.h"
#include "MyTex.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <unistd.h>

namespace {

struct TCase {
    const char* Name; // the benchmarks' names end in it
    int Count;
    int Side;
    std::string Folder;
    std::vector<std::string> Sources; // list order
};

TCase Small{"1000x64", 1000, 64, {}, {}};
TCase Large{"200x1024", 200, 1024, {}, {}};

uint32_t Next(uint32_t& State) {
    State ^= State << 13;
    State ^= State >> 17;
    State ^= State << 5;
    return State;
}

void Put16(std::vector<uint8_t>& B, unsigned V) {
    B.push_back(static_cast<uint8_t>(V));
    B.push_back(static_cast<uint8_t>(V >> 8));
}

// One-map TEX files, made byte by byte; the formats take turns: colour-mapped, RGB, RGBA.
void MakeCase(TCase& C, const std::string& Scratch) {
    C.Folder = Scratch + "/batch_" + C.Name;
    std::filesystem::remove_all(C.Folder);
    std::filesystem::create_directories(C.Folder);
    const uint16_t Formats[] = {tfP, tfRGB, tfRGBA};
    uint32_t State = 0x2545F491u ^ static_cast<uint32_t>(C.Side);
    for (int I = 0; I < C.Count; ++I) {
        const uint16_t Format = Formats[I % 3];
        const uint64_t Pixels = uint64_t(C.Side) * uint64_t(C.Side);
        const uint64_t Bytes = Pixels * (Format == tfP ? 1 : Format == tfRGB ? 3 : 4);
        std::vector<uint8_t> Tex;
        Tex.reserve(14 + 1024 + Bytes);
        Put16(Tex, unsigned(C.Side));
        Put16(Tex, unsigned(C.Side));
        Put16(Tex, Format);
        Put16(Tex, 1);
        Put16(Tex, 0);
        Put16(Tex, 0);
        Put16(Tex, 0);
        const uint64_t Body = (Format == tfP ? 1024 : 0) + Bytes;
        for (uint64_t B = 0; B < Body; ++B)
            Tex.push_back(static_cast<uint8_t>(Next(State)));
        char Name[32];
        std::snprintf(Name, sizeof Name, "/t%05d.tex", I);
        const std::string Path = C.Folder + Name;
        std::ofstream Out(Path, std::ios::binary);
        Out.write(reinterpret_cast<const char*>(Tex.data()), static_cast<std::streamsize>(Tex.size()));
        if (!Out)
            throw std::runtime_error("cannot write " + Path);
        C.Sources.push_back(Path);
    }
}

std::string OutputOf(const std::string& Source) {
    return Source.substr(0, Source.size() - 4) + ".tga";
}

void RemoveOutputs(const TCase& C) {
    for (const auto& S : C.Sources)
        std::filesystem::remove(OutputOf(S));
}

std::string ReadAll(const std::string& Path) {
    std::ifstream In(Path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(In), {});
}

TfrmMain* Main = nullptr;

// Points the list at the case's folder (holding the sources only) and selects every item through the
// list's own API. The list is not refreshed during the runs, so the outputs stay out of it.
bool SelectCase(const TCase& C) {
    RemoveOutputs(C);
    Main->stvFolders->SetPath(C.Folder);
    Main->slvList->SetPath(C.Folder);
    QApplication::processEvents();
    const int Count = Main->slvList->ItemCount();
    QElapsedTimer Clock;
    Clock.start();
    for (int I = 0; I < Count; ++I)
        Main->slvList->Item(I)->SetSelected(true);
    QApplication::processEvents();
    std::fprintf(stderr, "%s: %d items selected one by one in %.1f s\n", C.Name, Count, double(Clock.elapsed()) / 1000);
    return Count == C.Count && Main->slvList->SelCount() == C.Count && Main->btnConvertSelectedToTGA->isEnabled();
}

// Tells when a widget has been painted since Reset().
class TPaintWatch : public QObject {
public:
    void Reset() { Painted = false; }
    bool Painted = false;

protected:
    bool eventFilter(QObject*, QEvent* Event) override {
        if (Event->type() == QEvent::Paint)
            Painted = true;
        return false;
    }
};
TPaintWatch* Restored = nullptr;

// The batch as the user sees it: from the click until the window it restores at its end has been painted.
// Left to the next run, that repaint fell to whichever batch came next through the window, and to none
// when the plain loop came next.
void RunWindow() {
    Restored->Reset();
    Main->btnConvertSelectedToTGA->Click();
    for (int Round = 0; !Restored->Painted && Round < 1000; ++Round)
        QApplication::processEvents();
}

void RunPlain(const TCase& C) {
    SCommonFormat Image;
    InitCommonFormat(Image);
    for (const auto& Source : C.Sources) {
        if (LoadTex(Source, Image, 1) != teOk)
            continue;
        PaletteToTrueColor(Image);
        SaveTGA(OutputOf(Source), Image);
    }
    FreeCommonFormat(Image);
}

// Both ways must leave the same files behind, or the comparison means nothing.
void CheckSameOutputs(const TCase& C) {
    RemoveOutputs(C);
    RunPlain(C);
    std::vector<std::string> Plain;
    for (const auto& S : C.Sources)
        Plain.push_back(ReadAll(OutputOf(S)));
    if (!SelectCase(C))
        throw std::runtime_error(std::string("the list did not select the whole folder of ") + C.Name);
    RunWindow();
    for (size_t I = 0; I < C.Sources.size(); ++I)
        if (Plain[I].empty() || ReadAll(OutputOf(C.Sources[I])) != Plain[I])
            throw std::runtime_error("the window's output differs for " + C.Sources[I]);
}

// Every batch writes new files (the last run's outputs removed, untimed) and starts with the previous
// one's writes on disk: otherwise whichever way runs after a pause meets no write-back and the other way
// pays for both.
double Timed(const TCase& C, const std::function<void()>& Run) {
    RemoveOutputs(C);
    ::sync();
    QElapsedTimer Clock;
    Clock.start();
    Run();
    return double(Clock.nsecsElapsed()) / 1e6;
}

// The list still showing the case, all selected (the runs never refresh it), saves selecting anew: one
// item at a time that takes the list seconds for a thousand items.
bool StillSelected(const TCase& C) {
    return Main->slvList->Path() == C.Folder && Main->slvList->ItemCount() == C.Count &&
           Main->slvList->SelCount() == C.Count;
}

} // namespace

int main(int argc, char** argv) {
    const std::string ReportFile = bench::Arg(argc, argv, "report", "");
    const std::string TargetsFile = bench::Arg(argc, argv, "targets", "");
    const int Repetitions = std::stoi(bench::Arg(argc, argv, "repetitions", "7"));
    const std::string Cases = bench::Arg(argc, argv, "cases", "all");
    // Absolute, as the list names its files: both ways must write the very same paths.
    const std::string Scratch = std::filesystem::absolute(
        bench::Arg(argc, argv, "scratch", std::filesystem::temp_directory_path() / "quarnel-bench"));
    qputenv("QT_QPA_PLATFORM", "offscreen");
    platform::TApplication App(argc, argv);
    App.Initialize();
    App.SetTitle("Quarnel");
    Main = new TfrmMain();
    frmMain = Main;
    frmConvert = new TfrmConvert();
    Main->show();
    QApplication::processEvents();
    TPaintWatch PanelPainted;
    Main->Panel1->installEventFilter(&PanelPainted);
    Restored = &PanelPainted;

    std::string Out =
        "\n### Batch conversion TEX to TGA (milliseconds per batch: median / min / max over " +
        std::to_string(Repetitions) +
        " repetitions, the two ways taking turns)\n\n"
        "| files | through the window | plain loop | window / plain (median of the repetitions' ratios) |\n"
        "|---|---|---|---|\n";
    bench::TTarget Target{"The batch through the real window within 1.2x of the same loads and saves in a plain loop, "
                          "interleaved",
                          "", true};
    std::vector<TCase*> Run;
    if (Cases != "large")
        Run.push_back(&Small);
    if (Cases != "small")
        Run.push_back(&Large);
    for (TCase* C : Run) {
        MakeCase(*C, Scratch);
        CheckSameOutputs(*C);
        if (!StillSelected(*C) && !SelectCase(*C))
            throw std::runtime_error(std::string("the list did not select the whole folder of ") + C->Name);
        std::vector<double> Window, Plain, Ratios;
        for (int Rep = 0; Rep < Repetitions; ++Rep) {
            double W = 0, P = 0;
            if (Rep % 2 == 0) {
                W = Timed(*C, RunWindow);
                P = Timed(*C, [C] { RunPlain(*C); });
            } else {
                P = Timed(*C, [C] { RunPlain(*C); });
                W = Timed(*C, RunWindow);
            }
            Window.push_back(W);
            Plain.push_back(P);
            Ratios.push_back(W / P);
            std::fprintf(stderr, "%s repetition %d: window %.1f ms, plain %.1f ms\n", C->Name, Rep, W, P);
        }
        const bench::TStats WS = bench::StatsOf(Window), PS = bench::StatsOf(Plain), RS = bench::StatsOf(Ratios);
        Out += "| " + std::to_string(C->Count) + " of " + std::to_string(C->Side) + " x " + std::to_string(C->Side) +
               " (P / RGB / RGBA in turn) | " + bench::Spread(WS) + " | " + bench::Spread(PS) + " | " +
               bench::Fixed(RS.Median, 2) + "x (" + bench::Fixed(RS.Min, 2) + "x - " + bench::Fixed(RS.Max, 2) +
               "x) |\n";
        Target.Measured += (Target.Measured.empty() ? "" : ", ") + bench::Fixed(RS.Median, 2) + "x " +
                           std::to_string(C->Count) + " x " + std::to_string(C->Side);
        Target.Met = Target.Met && RS.Median <= 1.2;
    }
    bench::WriteTargets(TargetsFile, {Target});
    std::fputs(Out.c_str(), stdout);
    if (!ReportFile.empty())
        std::ofstream(ReportFile) << Out;
    for (const TCase* C : Run)
        std::filesystem::remove_all(C->Folder);
    delete frmConvert;
    delete Main;
    return 0;
}
