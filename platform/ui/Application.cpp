#include "Application.h"

#include "Controls.h"
#include "Dialogs.h"
#include "FileNames.h"
#include "Messages.h"

#include <QShowEvent>
#include <unistd.h>
#include <vector>

namespace platform {

TApplication* Application = nullptr;

namespace {

std::vector<std::string>& RawArguments() {
    static std::vector<std::string> Arguments;
    return Arguments;
}

// Runs before QApplication's constructor, which takes the arguments it knows (-style, -platform ...) out
// of argv: the program sees every argument exactly as it was given.
int& CaptureArguments(int& Argc, char** Argv) {
    RawArguments().assign(Argv, Argv + Argc);
    return Argc;
}

// Qt remembers a quit asked for outside the main loop and then ends every later modal loop at once, so
// a quit is passed on only while the loop runs.
bool LoopRunning = false;

} // namespace

TApplication::TApplication(int& Argc, char** Argv) : QApplication(CaptureArguments(Argc, Argv), Argv) {
    Application = this;
}

TApplication::~TApplication() {
    if (Application == this)
        Application = nullptr;
}

void TApplication::Initialize() {
    SetShowMessageHandler([](const std::string& Msg) { ShowMessageBox(QString::fromStdString(Msg)); });
}

void TApplication::SetTitle(const QString& Title) {
    FTitle = Title;
    setApplicationName(Title);
}

void TApplication::SetMainForm(TForm* Form) {
    FMainForm = Form;
}

int TApplication::Run() {
    if (FMainForm)
        FMainForm->show(); // raises OnShow, which may already have terminated the application
    if (FTerminated)
        return 0;
    if (FMainForm && FMainForm->isHidden())
        return 0;
    LoopRunning = true;
    const int Result = exec();
    LoopRunning = false;
    return Result;
}

void TApplication::ProcessMessages() {
    processEvents();
}

void TApplication::Terminate() {
    FTerminated = true;
    if (LoopRunning)
        quit();
}

bool TApplication::notify(QObject* Receiver, QEvent* Event) {
    try {
        return QApplication::notify(Receiver, Event);
    } catch (const std::exception& E) {
        ShowException(E);
    } catch (...) {
        ShowException(std::runtime_error("Unknown error"));
    }
    return false;
}

int ParamCount() {
    return RawArguments().empty() ? 0 : int(RawArguments().size()) - 1;
}

std::string ParamStr(int Index) {
    if (Index == 0) {
        // The running executable as the system reports it (its bytes), not the first word of the command line.
        std::vector<char> Link(4096);
        const ssize_t Length = readlink("/proc/self/exe", Link.data(), Link.size());
        if (Length > 0 && size_t(Length) < Link.size())
            return std::string(Link.data(), size_t(Length));
        if (QCoreApplication::instance())
            return NativeName(QCoreApplication::applicationFilePath());
        return RawArguments().empty() ? std::string() : RawArguments().front();
    }
    if (Index < 0 || Index >= int(RawArguments().size()))
        return std::string();
    return RawArguments()[static_cast<size_t>(Index)];
}

} // namespace platform
