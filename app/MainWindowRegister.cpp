// "Register ext": TEX files open in the program, TEX and TGA files get a Convert command. The commands
// give the program exactly the arguments its command line reads: the file alone, or convert and the file.
#include "MainWindow.h"

#include "Registry.h"

#include <QCoreApplication>

void TfrmMain::btnRegisterExtClick(platform::TObject* /*Sender*/) {
    // The running executable as the system knows it, not the word the program was started with.
    const QString Program = QLatin1Char('"') + QCoreApplication::applicationFilePath() + QLatin1Char('"');
    const struct {
        const char* Key;
        QString Value;
    } Keys[] = {
        {"\\.tex\\shell\\open\\command", Program + QStringLiteral(" \"%1\"")},
        {"\\.tex\\shell\\Convert", QStringLiteral("Convert To TGA")},
        {"\\.tex\\shell\\Convert\\command", Program + QStringLiteral(" convert \"%1\"")},
        {"\\.tga\\shell\\Convert", QStringLiteral("Convert To TEX")},
        {"\\.tga\\shell\\Convert\\command", Program + QStringLiteral(" convert \"%1\"")},
    };

    platform::TRegistry Reg;
    Reg.SetRootKey(platform::HKEY_CLASSES_ROOT);
    for (const auto& K : Keys) {
        // A key that cannot be opened is passed over; a failed write ends the registration.
        if (Reg.OpenKey(QString::fromLatin1(K.Key), true)) {
            Reg.WriteString(QString(), K.Value);
            Reg.CloseKey();
        }
    }
}
