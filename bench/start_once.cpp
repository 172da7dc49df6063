// The program's start as a whole process: the main block as app/Quarnel.cpp has it, ended once the main
// window has been painted and the event loop has gone quiet. It prints "idle after N ms": from the moment
// in QUARNEL_BENCH_SPAWNED_NS (CLOCK_MONOTONIC nanoseconds, set by whoever started it) to the last event
// handled before 100 ms passed with none, so work that other threads hand to the loop after the first
// paint counts too. Arguments are passed on as the program's own.
#include "Application.h"
#include "ConvertWindow.h"
#include "MainWindow.h"
#include "WindowFont.h"

#include <QEvent>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {

int64_t NowNs() {
    timespec Now{};
    clock_gettime(CLOCK_MONOTONIC, &Now);
    return int64_t(Now.tv_sec) * 1000000000 + Now.tv_nsec;
}

constexpr int64_t QuietNs = 100'000'000;

class TIdleWatch : public QObject {
public:
    TIdleWatch() {
        FCheck.setInterval(5);
        QObject::connect(&FCheck, &QTimer::timeout, [this] { Check(); });
    }

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override {
        if (Watched != &FCheck) {
            FLast = NowNs();
            if (Event->type() == QEvent::Paint && Watched == frmMain && !FCheck.isActive())
                FCheck.start();
        }
        return QObject::eventFilter(Watched, Event);
    }

private:
    void Check() {
        if (NowNs() - FLast < QuietNs)
            return;
        FCheck.stop();
        const char* Spawned = std::getenv("QUARNEL_BENCH_SPAWNED_NS");
        const int64_t From = Spawned ? std::atoll(Spawned) : FLast;
        std::printf("idle after %.3f ms\n", double(FLast - From) / 1e6);
        std::fflush(stdout);
        frmMain->close();
    }

    QTimer FCheck;
    int64_t FLast = NowNs();
};

} // namespace

int main(int argc, char** argv) {
    platform::TApplication App(argc, argv);
    App.Initialize();
    App.SetTitle("Quarnel");
    App.setFont(ClassicWindowFont());
    TIdleWatch Idle;
    App.installEventFilter(&Idle);
    frmMain = new TfrmMain();
    frmConvert = new TfrmConvert();
    const int Result = App.Run();
    App.removeEventFilter(&Idle);
    delete frmConvert;
    delete frmMain;
    return Result;
}
