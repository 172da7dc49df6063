// The program's main block as app/Quarnel.cpp has it, with the time of each step written to standard
// error as "phase NAME MS": milliseconds since QUARNEL_BENCH_SPAWNED_NS (CLOCK_MONOTONIC nanoseconds, set
// by whoever started it). The font is looked up on its own between the application object and the main
// window, where the main window's first caption would look it up, so that the font's cost shows apart.
// Arguments are passed on as the program's own: run with "convert FILE" it converts and ends.
#include "Application.h"
#include "ConvertWindow.h"
#include "MainWindow.h"
#include "WindowFont.h"

#include <QFontMetrics>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {

double SinceSpawn() {
    timespec Now{};
    clock_gettime(CLOCK_MONOTONIC, &Now);
    const char* Spawned = std::getenv("QUARNEL_BENCH_SPAWNED_NS");
    const double From = Spawned ? std::atof(Spawned) : 0;
    return (double(Now.tv_sec) * 1e9 + double(Now.tv_nsec) - From) / 1e6;
}

void Phase(const char* Name) {
    std::fprintf(stderr, "phase %s %.3f\n", Name, SinceSpawn());
}

// Runs before main, after the libraries were loaded and their own constructors ran.
struct TLoaded {
    TLoaded() { Phase("libraries-loaded"); }
} Loaded;

} // namespace

int main(int argc, char** argv) {
    platform::TApplication App(argc, argv);
    App.Initialize();
    App.SetTitle("Quarnel");
    App.setFont(ClassicWindowFont());
    Phase("application-object");
    {
        const QFontMetrics Metrics(App.font());
        volatile int Width = Metrics.horizontalAdvance(QStringLiteral("Files filter:"));
        (void)Width;
    }
    Phase("font-found");
    frmMain = new TfrmMain();
    Phase("main-window");
    frmConvert = new TfrmConvert();
    Phase("conversion-dialog");
    const int Result = App.Run();
    Phase("message-loop");
    delete frmConvert;
    delete frmMain;
    Phase("windows-destroyed");
    return Result;
}
