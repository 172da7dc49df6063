// Listing a folder of 10,000 files through the file list with the program's filter on every entry,
// against QDir::entryList alone.
// quarnel_bench_filelist [--report=FILE] [--scratch=DIR] [benchmark flags]
#include "BenchSupport.h"
#include "MainWindow.h"
#include "ShellControls.h"

#include <QApplication>
#include <QDir>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace {

std::string Folder;
constexpr int FileCount = 10000;

void MakeFolder() {
    std::filesystem::create_directories(Folder);
    for (int I = 0; I < FileCount; ++I) {
        // Every fifth name has no dot, so the "*.*" filter has something to refuse.
        const std::string Name = "texture_" + std::to_string(I) + (I % 5 ? ".tex" : "");
        std::ofstream(Folder + "/" + Name).put('x');
    }
}

void BenchShellList(benchmark::State& State) {
    platform::TShellListView List(nullptr);
    List.OnAddFolder = [](platform::TObject*, platform::TShellFolder* AFolder, bool& CanAdd) {
        if (!AFolder->IsFolder() && !FileNameFitsFilter(AFolder->DisplayName(), "*.*"))
            CanAdd = false;
    };
    List.SetPath(Folder);
    for (auto _ : State)
        List.Refresh();
    if (List.ItemCount() != FileCount - FileCount / 5)
        State.SkipWithError("unexpected number of items");
}

void BenchEntryList(benchmark::State& State) {
    for (auto _ : State) {
        const QStringList Names = QDir(QString::fromStdString(Folder))
                                      .entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::DirsFirst | QDir::Name);
        benchmark::DoNotOptimize(Names.size());
    }
}

} // namespace

int main(int argc, char** argv) {
    const std::string ReportFile = bench::Arg(argc, argv, "report", "");
    Folder = bench::Arg(argc, argv, "scratch", std::filesystem::temp_directory_path() / "quarnel-bench") + "/list10000";
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication App(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 2;
    MakeFolder();
    benchmark::RegisterBenchmark("TShellListView.Refresh+filter", BenchShellList)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark("QDir.entryList", BenchEntryList)->Unit(benchmark::kMillisecond)->UseRealTime();
    bench::TCollectingReporter Reporter;
    benchmark::RunSpecifiedBenchmarks(&Reporter);

    const bench::TStats List = Reporter.Get("TShellListView.Refresh+filter");
    const bench::TStats Dir = Reporter.Get("QDir.entryList");
    std::string Out = "\n### File list (10,000 files, filter \"*.*\"; milliseconds per listing)\n\n"
                      "| listing | median / min / max | vs QDir::entryList |\n|---|---|---|\n";
    Out += "| TShellListView refresh with the OnAddFolder filter | " + bench::Spread(List) + " | " +
           bench::Ratio(List.Median, Dir.Median) + " |\n";
    Out += "| QDir::entryList alone | " + bench::Spread(Dir) + " | |\n";
    std::fputs(Out.c_str(), stdout);
    if (!ReportFile.empty())
        std::ofstream(ReportFile) << Out;
    benchmark::Shutdown();
    return 0;
}
