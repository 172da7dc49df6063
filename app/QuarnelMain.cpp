#include "QuarnelMain.h"

#include "Application.h"
#include "ConvertWindow.h"
#include "MainWindow.h"
#include "WindowFont.h"

int QuarnelMain(int argc, char** argv, const std::function<void()>& BeforeRun) {
    platform::TApplication App(argc, argv);
    App.Initialize();
    App.SetTitle("Quarnel");
    // Message boxes and file dialogs too, and controls whose font comes from the application.
    App.setFont(ClassicWindowFont());
    frmMain = new TfrmMain();
    frmConvert = new TfrmConvert();
    if (BeforeRun)
        BeforeRun();
    const int Result = App.Run();
    delete frmConvert;
    delete frmMain;
    return Result;
}
