// Listing a folder of 10,000 files through the file list with the program's filter on every entry, the
// list then painted as the window shows it (its layout of every entry included), against QDir::entryList
// alone: the list refreshed over the folder it shows (as every keystroke in the filter does), and a new
// list's first listing of the folder; the refresh without the paint, for the record.
// quarnel_bench_filelist [--report=FILE] [--targets=FILE] [--scratch=DIR] [benchmark flags]
#include "BenchSupport.h"
#include "MainWindow.h"
#include "ShellControls.h"
#include "WindowFont.h"

#include <QApplication>
#include <QDir>
#include <QEvent>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>

namespace {

std::string Scratch, Folder;
// The table heading in main and the folder name list10000 repeat this count as text, so a change
// here has to be carried there too.
constexpr int FileCount = 10000;

void MakeFolder() {
    // Files of an earlier run are overwritten under the same names and nothing is deleted, so the
    // count checked in BenchShellList needs a folder without other entries that pass the filter.
    std::filesystem::create_directories(Folder);
    for (int I = 0; I < FileCount; ++I) {
        // Every fifth name has no dot, so the "*.*" filter has something to refuse.
        const std::string Name = "texture_" + std::to_string(I) + (I % 5 ? ".tex" : "");
        std::ofstream(Folder + "/" + Name).put('x');
    }
}

// Tells when the list's viewport has been painted.
class TPaintWatch : public QObject {
public:
    bool Painted = false;

protected:
    bool eventFilter(QObject*, QEvent* Event) override {
        if (Event->type() == QEvent::Paint)
            Painted = true;
        return false;
    }
};

// The list at its size in the main window, in the window's font, shown on the offscreen platform. With
// Paint, each refresh is followed by the loop's own work until the list has been painted: the layout of
// every entry that the refresh put off, then the paint of what shows.
void BenchShellList(benchmark::State& State, bool Paint) {
    platform::TShellListView List(nullptr);
    List.OnAddFolder = [](platform::TObject*, platform::TShellFolder* AFolder, bool& CanAdd) {
        if (!AFolder->IsFolder() && !FileNameFitsFilter(AFolder->DisplayName(), "*.*"))
            CanAdd = false;
    };
    List.setFont(ClassicWindowFont());
    List.resize(282, 368);
    List.SetPath(Folder);
    List.show();
    QApplication::processEvents();
    TPaintWatch Watch;
    List.viewport()->installEventFilter(&Watch);
    for (auto _ : State) {
        Watch.Painted = false;
        List.Refresh();
        for (int Round = 0; Paint && !Watch.Painted && Round < 1000; ++Round)
            QApplication::processEvents();
        if (Paint && !Watch.Painted)
            State.SkipWithError("the list was not painted");
    }
    List.viewport()->removeEventFilter(&Watch);
    if (List.ItemCount() != FileCount - FileCount / 5)
        State.SkipWithError("unexpected number of items");
}

// A list made and shown (untimed) for every listing, then pointed at the folder and painted: what the
// first listing of a folder costs, nothing of it measured before.
void BenchFirstListing(benchmark::State& State) {
    TPaintWatch Watch;
    for (auto _ : State) {
        std::unique_ptr<platform::TShellListView> List;
        bench::Untimed(State, [&] {
            List = std::make_unique<platform::TShellListView>(nullptr);
            List->OnAddFolder = [](platform::TObject*, platform::TShellFolder* AFolder, bool& CanAdd) {
                if (!AFolder->IsFolder() && !FileNameFitsFilter(AFolder->DisplayName(), "*.*"))
                    CanAdd = false;
            };
            List->setFont(ClassicWindowFont());
            List->resize(282, 368);
            List->SetPath(Scratch + "/empty-folder");
            List->show();
            QApplication::processEvents();
            List->viewport()->installEventFilter(&Watch);
            Watch.Painted = false;
        });
        List->SetPath(Folder);
        for (int Round = 0; !Watch.Painted && Round < 1000; ++Round)
            QApplication::processEvents();
        if (!Watch.Painted || List->ItemCount() != FileCount - FileCount / 5)
            State.SkipWithError("the list was not painted whole");
        bench::Untimed(State, [&] { List.reset(); });
    }
}

void BenchEntryList(benchmark::State& State) {
    for (auto _ : State) {
        // A new QDir on each pass brings no listing remembered from the pass before.
        const QStringList Names = QDir(QString::fromStdString(Folder))
                                      .entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::DirsFirst | QDir::Name);
        benchmark::DoNotOptimize(Names.size());
    }
}

} // namespace

int main(int argc, char** argv) {
    const std::string ReportFile = bench::Arg(argc, argv, "report", "");
    const std::string TargetsFile = bench::Arg(argc, argv, "targets", "");
    Scratch = bench::Arg(argc, argv, "scratch", std::filesystem::temp_directory_path() / "quarnel-bench");
    Folder = Scratch + "/list10000";
    std::filesystem::create_directories(Scratch + "/empty-folder");
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication App(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 2;
    MakeFolder();
    benchmark::RegisterBenchmark("TShellListView.Refresh+filter+paint", BenchShellList, true)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark("TShellListView.first+filter+paint", BenchFirstListing)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark("TShellListView.Refresh+filter", BenchShellList, false)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark("QDir.entryList", BenchEntryList)->Unit(benchmark::kMillisecond)->UseRealTime();
    bench::TCollectingReporter Reporter;
    benchmark::RunSpecifiedBenchmarks(&Reporter);

    const bench::TStats Painted = Reporter.Get("TShellListView.Refresh+filter+paint");
    const bench::TStats First = Reporter.Get("TShellListView.first+filter+paint");
    const bench::TStats List = Reporter.Get("TShellListView.Refresh+filter");
    const bench::TStats Dir = Reporter.Get("QDir.entryList");
    std::string Out = "\n### File list (10,000 files, filter \"*.*\"; milliseconds per listing)\n\n"
                      "| listing | median / min / max | vs QDir::entryList |\n|---|---|---|\n";
    Out += "| TShellListView refresh with the OnAddFolder filter, then painted | " + bench::Spread(Painted) + " | " +
           bench::Ratio(Painted.Median, Dir.Median) + " |\n";
    Out += "| a new TShellListView's first listing with the filter, then painted | " + bench::Spread(First) + " | " +
           bench::Ratio(First.Median, Dir.Median) + " |\n";
    Out += "| TShellListView refresh with the OnAddFolder filter, not painted | " + bench::Spread(List) + " | " +
           bench::Ratio(List.Median, Dir.Median) + " |\n";
    Out += "| QDir::entryList alone | " + bench::Spread(Dir) + " | |\n";
    bench::WriteTargets(TargetsFile,
                        {{"The file list of 10,000 files with its paint within 2x `QDir::entryList`",
                          bench::Ratio(Painted.Median, Dir.Median) + " refreshed, " +
                              bench::Ratio(First.Median, Dir.Median) + " listed first",
                          Dir.Valid && Painted.Median <= 2 * Dir.Median && First.Median <= 2 * Dir.Median}});
    std::fputs(Out.c_str(), stdout);
    if (!ReportFile.empty())
        std::ofstream(ReportFile) << Out;
    benchmark::Shutdown();
    return 0;
}
