// main() for the registration suite, which is also the program the registered commands start:
//  - with QUARNEL_TEST_RECORD_ARGV set, it writes its arguments (each ended by a NUL) to that file and
//    ends, standing in for the program that a file manager starts;
//  - with "--press-register" it shows the main window, presses "Register ext" and ends, so that a copy
//    placed in an awkward folder registers itself from there;
//  - otherwise it runs the tests, over XDG homes of its own set before the application exists.
#include "Application.h"
#include "MainWindow.h"

#include <QtTest/QTest>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <string>

namespace {

int RecordArguments(const char* Record, int argc, char** argv) {
    const std::string Part = std::string(Record) + ".part";
    FILE* Out = std::fopen(Part.c_str(), "wb");
    if (!Out)
        return 1;
    for (int I = 1; I < argc; ++I)
        std::fwrite(argv[I], 1, std::strlen(argv[I]) + 1, Out);
    std::fclose(Out);
    return std::rename(Part.c_str(), Record) == 0 ? 0 : 1;
}

int PressRegister(int argc, char** argv) {
    platform::TApplication App(argc, argv);
    App.Initialize();
    App.SetTitle("Quarnel");
    TfrmMain Form;
    Form.show();
    if (!QTest::qWaitForWindowExposed(&Form))
        return 2;
    QTest::mouseClick(Form.btnRegisterExt, Qt::LeftButton);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (const char* Record = std::getenv("QUARNEL_TEST_RECORD_ARGV"))
        return RecordArguments(Record, argc, argv);
    if (argc == 2 && std::strcmp(argv[1], "--press-register") == 0)
        return PressRegister(argc, argv);

    // Nothing of the real user's desktop is read or written, whatever a test forgets.
    char Root[] = "/tmp/quarnel-registration-XXXXXX";
    if (!mkdtemp(Root))
        return 1;
    setenv("XDG_DATA_HOME", (std::string(Root) + "/data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (std::string(Root) + "/config").c_str(), 1);

    ::testing::InitGoogleTest(&argc, argv);
    int Result = 0;
    {
        platform::TApplication App(argc, argv);
        App.Initialize();
        App.SetTitle("Quarnel");
        Result = RUN_ALL_TESTS();
    }
    std::filesystem::remove_all(Root);
    return Result;
}
