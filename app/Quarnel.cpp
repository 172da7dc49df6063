// The program's main block: the application object, the two windows, the message loop.
#include "Application.h"
#include "ConvertWindow.h"
#include "MainWindow.h"
#include "WindowFont.h"

int main(int argc, char** argv) {
    platform::TApplication App(argc, argv);
    App.Initialize();
    App.SetTitle("Quarnel");
    // Message boxes and file dialogs too, and controls whose font comes from the application.
    App.setFont(ClassicWindowFont());
    frmMain = new TfrmMain();
    frmConvert = new TfrmConvert();
    const int Result = App.Run();
    delete frmConvert;
    delete frmMain;
    return Result;
}
