// The application object: title, message loop, ProcessMessages, Terminate, command-line arguments,
// and the last-resort catch for errors that reach the event loop.
#pragma once

#include <QApplication>
#include <QString>
#include <QStringList>
#include <string>

namespace platform {

class TForm;

class TApplication : public QApplication {
public:
    TApplication(int& Argc, char** Argv);
    ~TApplication() override;

    // Installs the real message boxes behind ShowMessage.
    void Initialize();
    void SetTitle(const QString& Title);
    QString Title() const { return FTitle; }

    // The first form created becomes the main form; Run shows it (raising its OnShow) and runs the loop
    // until Terminate or until the main form is closed.
    void SetMainForm(TForm* Form);
    TForm* MainForm() const { return FMainForm; }
    int Run();
    void ProcessMessages();
    // Ends the loop once control returns to it; before Run has started, Run then returns at once.
    void Terminate();
    bool Terminated() const { return FTerminated; }

    bool notify(QObject* Receiver, QEvent* Event) override;

private:
    QString FTitle;
    TForm* FMainForm = nullptr;
    bool FTerminated = false;
};

extern TApplication* Application;

// The arguments after the program's own name, as the system handed them over (already split into words),
// byte for byte: a file name among them is not decoded.
int ParamCount();
std::string ParamStr(int Index); // 0 is the program's path

} // namespace platform
