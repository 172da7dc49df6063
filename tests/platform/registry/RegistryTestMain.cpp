// main() for the registry suite. Run as "--classify FILE..." it prints the MIME type Qt's database gives
// each file, one a line: the suite starts itself that way, because a database reads the user's data home
// only once per process.
#include <QCoreApplication>
#include <QMimeDatabase>
#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    if (argc >= 2 && std::strcmp(argv[1], "--classify") == 0) {
        QCoreApplication App(argc, argv);
        const QMimeDatabase Database;
        for (int I = 2; I < argc; ++I)
            std::printf("%s\n", qPrintable(Database.mimeTypeForFile(QString::fromLocal8Bit(argv[I])).name()));
        return 0;
    }
    ::testing::InitGoogleTest(&argc, argv);
    QCoreApplication App(argc, argv);
    return RUN_ALL_TESTS();
}
