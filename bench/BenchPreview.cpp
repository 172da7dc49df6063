// The preview of a 4096 x 4096 RGBA texture through the real main window, from the list's selection to
// both image boxes painted: the first of that size (after a small picture, the blocks kept for reuse given
// back first, as after the program's start), the first after a large picture of another size, and one
// repeated (after another texture of the same size). The three take turns repetition by repetition.
// quarnel_bench_preview [--report=FILE] [--targets=FILE] [--scratch=DIR] [--repetitions=N]
#include "Application.h"
#include "BenchSupport.h"
#include "ConvertWindow.h"
#include "MainWindow.h"
#include "Memory.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace {

uint32_t Next(uint32_t& State) {
    State ^= State << 13;
    State ^= State >> 17;
    State ^= State << 5;
    return State;
}

// A one-map RGBA texture of random pixels, made byte by byte.
void MakeTexture(const std::string& Path, unsigned Width, unsigned Height, uint32_t Seed) {
    std::vector<uint8_t> Tex = {
        uint8_t(Width), uint8_t(Width >> 8), uint8_t(Height), uint8_t(Height >> 8), 18, 0, 1, 0, 0, 0, 0, 0, 0, 0};
    const uint64_t Bytes = uint64_t(Width) * Height * 4;
    Tex.reserve(Tex.size() + Bytes);
    for (uint64_t I = 0; I < Bytes; ++I)
        Tex.push_back(uint8_t(Next(Seed)));
    std::ofstream Out(Path, std::ios::binary);
    Out.write(reinterpret_cast<const char*>(Tex.data()), std::streamsize(Tex.size()));
    if (!Out)
        throw std::runtime_error("cannot write " + Path);
}

// Tells when both image boxes have been painted since Reset().
class TPaintWatch : public QObject {
public:
    TPaintWatch(QWidget* A, QWidget* B) : FA(A), FB(B) {
        A->installEventFilter(this);
        B->installEventFilter(this);
    }
    void Reset() { FPaintedA = FPaintedB = false; }
    bool Done() const { return FPaintedA && FPaintedB; }

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override {
        if (Event->type() == QEvent::Paint) {
            FPaintedA = FPaintedA || Watched == FA;
            FPaintedB = FPaintedB || Watched == FB;
        }
        return false;
    }

private:
    QObject* FA;
    QObject* FB;
    bool FPaintedA = false, FPaintedB = false;
};

TfrmMain* Main = nullptr;
TPaintWatch* Watch = nullptr;

int IndexOf(const std::string& Caption) {
    platform::TListItem* Item = Main->slvList->FindCaption(0, Caption);
    if (!Item)
        throw std::runtime_error("no list item " + Caption);
    return Item->Index();
}

// Selects the item as a click does and lets the loop run until both boxes are painted; milliseconds.
double Show(const std::string& Caption) {
    const int Index = IndexOf(Caption);
    Watch->Reset();
    QElapsedTimer Clock;
    Clock.start();
    Main->slvList->SetItemIndex(Index);
    for (int Round = 0; !Watch->Done() && Round < 100000; ++Round)
        QApplication::processEvents();
    const double Ms = double(Clock.nsecsElapsed()) / 1e6;
    if (!Watch->Done() || Main->lblDimension->Caption().isEmpty())
        throw std::runtime_error("the preview of " + Caption + " was not painted");
    return Ms;
}

} // namespace

int main(int argc, char** argv) {
    const std::string ReportFile = bench::Arg(argc, argv, "report", "");
    const std::string TargetsFile = bench::Arg(argc, argv, "targets", "");
    const int Repetitions = std::stoi(bench::Arg(argc, argv, "repetitions", "9"));
    const std::string Scratch = std::filesystem::absolute(
        bench::Arg(argc, argv, "scratch", std::filesystem::temp_directory_path() / "quarnel-bench"));
    qputenv("QT_QPA_PLATFORM", "offscreen");
    platform::TApplication App(argc, argv);
    App.Initialize();
    App.SetTitle("Quarnel");

    const std::string Folder = Scratch + "/preview";
    std::filesystem::remove_all(Folder);
    std::filesystem::create_directories(Folder);
    MakeTexture(Folder + "/a_small.tex", 64, 64, 1);
    MakeTexture(Folder + "/b_large.tex", 4096, 4096, 2);
    MakeTexture(Folder + "/c_large.tex", 4096, 4096, 3);
    MakeTexture(Folder + "/d_other.tex", 2048, 4096, 4);

    Main = new TfrmMain();
    frmMain = Main;
    frmConvert = new TfrmConvert();
    Main->show();
    QApplication::processEvents();
    Main->stvFolders->SetPath(Folder);
    Main->slvList->SetPath(Folder);
    QApplication::processEvents();
    TPaintWatch PaintWatch(Main->imgImage, Main->imgAlpha);
    Watch = &PaintWatch;

    std::vector<double> First, AfterOther, Repeated, Ratios;
    for (int Rep = -1; Rep < Repetitions; ++Rep) {
        Show("a_small.tex");
        platform::DropKeptBlocks();
        const double F = Show("b_large.tex");
        const double R = Show("c_large.tex");
        Show("d_other.tex");
        platform::DropKeptBlocks();
        const double O = Show("b_large.tex");
        std::fprintf(stderr, "repetition %d: first %.1f ms, repeated %.1f ms, after another large size %.1f ms\n", Rep,
                     F, R, O);
        if (Rep < 0)
            continue; // the first round warms the file cache and the window
        First.push_back(F);
        Repeated.push_back(R);
        AfterOther.push_back(O);
        Ratios.push_back(F / R);
    }
    const bench::TStats FS = bench::StatsOf(First), RS = bench::StatsOf(Repeated), OS = bench::StatsOf(AfterOther);
    const bench::TStats Ratio = bench::StatsOf(Ratios);
    std::string Out = "\n### Preview of a 4096 x 4096 RGBA texture (milliseconds from the selection to both boxes "
                      "painted: median / min / max over " +
                      std::to_string(Repetitions) +
                      " repetitions)\n\n| preview | median / min / max | vs repeated |\n|---|---|---|\n";
    Out += "| first of its size (after a 64 x 64 texture, kept blocks given back) | " + bench::Spread(FS) + " | " +
           bench::Fixed(Ratio.Median, 2) + "x (median of the repetitions' ratios) |\n";
    Out += "| first after a 2048 x 4096 texture (kept blocks given back) | " + bench::Spread(OS) + " | " +
           bench::Ratio(OS.Median, RS.Median) + " |\n";
    Out += "| repeated (after another 4096 x 4096 RGBA texture) | " + bench::Spread(RS) + " | |\n";
    bench::WriteTargets(TargetsFile,
                        {{"The first preview of a 4096 x 4096 RGBA texture within 1.5x of a repeated one of that size",
                          bench::Fixed(Ratio.Median, 2) + "x after a small texture, " +
                              bench::Ratio(OS.Median, RS.Median) + " after a 2048 x 4096 one",
                          Ratio.Median <= 1.5 && OS.Median <= 1.5 * RS.Median}});
    std::fputs(Out.c_str(), stdout);
    if (!ReportFile.empty())
        std::ofstream(ReportFile) << Out;
    delete frmConvert;
    delete Main;
    std::filesystem::remove_all(Folder);
    return 0;
}
