// Shared by the registry and desktop tests: a private XDG data and config home for each test, a fake
// program that records the arguments it was started with, and the desktop's own tools run as children.
#pragma once

#include "RegistryStore.h"
#include "TexFixtures.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QThread>
#include <cstdlib>
#include <gtest/gtest.h>
#include <optional>

// Readable failure messages for Qt's strings.
inline void PrintTo(const QString& S, std::ostream* Out) {
    *Out << '"' << S.toStdString() << '"';
}
inline void PrintTo(const QByteArray& S, std::ostream* Out) {
    *Out << '"' << S.toStdString() << '"';
}

namespace testsupport {

inline QString Q(const std::string& S) {
    return QString::fromStdString(S);
}

// Points XDG_DATA_HOME and XDG_CONFIG_HOME into a scratch folder for the test's lifetime.
class TXdgHomeTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* Name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME"}) {
            const char* Old = std::getenv(Name);
            FSaved.push_back({Name, Old ? std::optional<std::string>(Old) : std::nullopt});
        }
        setenv("XDG_DATA_HOME", DataHome().c_str(), 1);
        setenv("XDG_CONFIG_HOME", Scratch.Path("config").c_str(), 1);
    }
    void TearDown() override {
        for (const auto& [Name, Value] : FSaved) {
            if (Value)
                setenv(Name.c_str(), Value->c_str(), 1);
            else
                unsetenv(Name.c_str());
        }
    }

public:
    std::string DataHome() const { return Scratch.Path("data"); }
    std::string Data(const std::string& Name) const { return DataHome() + "/" + Name; }
    std::string RegistryFile() const { return Data("quarnel/registry.ini"); }

    platform::TRegistryStore LoadStore() const {
        platform::TRegistryStore Store;
        EXPECT_TRUE(Store.Load(Q(RegistryFile())));
        return Store;
    }

    TScratchDir Scratch;

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> FSaved;
};

// The environment of the test itself (with its XDG homes) for a child.
inline QProcessEnvironment ChildEnvironment() {
    return QProcessEnvironment::systemEnvironment();
}

struct TChildResult {
    int ExitCode = -1;
    QByteArray Output;
};

inline TChildResult RunChild(const QString& Program, const QStringList& Arguments,
                             const QProcessEnvironment& Environment = ChildEnvironment(),
                             const QString& WorkingFolder = QString()) {
    QProcess Child;
    Child.setProcessEnvironment(Environment);
    Child.setProcessChannelMode(QProcess::MergedChannels);
    if (!WorkingFolder.isEmpty())
        Child.setWorkingDirectory(WorkingFolder);
    Child.start(Program, Arguments);
    if (!Child.waitForStarted() || !Child.waitForFinished(60000)) {
        Child.kill();
        Child.waitForFinished();
        return {-1, Child.readAll()};
    }
    return {Child.exitStatus() == QProcess::NormalExit ? Child.exitCode() : -1, Child.readAll()};
}

// A program that writes its arguments (without its own name), each ended by a NUL, to Record.
inline void WriteFakeProgram(const std::string& Path, const std::string& Record) {
    std::string Quoted = Record;
    for (size_t At = 0; (At = Quoted.find('\'', At)) != std::string::npos; At += 4)
        Quoted.replace(At, 1, "'\\''");
    const std::string Script = "#!/bin/sh\n"
                               "for a in \"$@\"; do printf '%s\\0' \"$a\"; done > '" +
                               Quoted +
                               ".part'\n"
                               "mv '" +
                               Quoted + ".part' '" + Quoted + "'\n";
    WriteFile(Path, TBytes(Script.begin(), Script.end()));
    std::filesystem::permissions(Path, std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                                           std::filesystem::perms::group_exec);
}

// The arguments the fake program recorded, once it has; nothing when it did not run within a while.
inline std::optional<QStringList> WaitForRecord(const std::string& Record, int TimeoutMs = 20000) {
    QDeadlineTimer Deadline(TimeoutMs);
    while (!std::filesystem::exists(Record)) {
        if (Deadline.hasExpired())
            return std::nullopt;
        QThread::msleep(10);
    }
    const TBytes Bytes = ReadFile(Record);
    std::filesystem::remove(Record);
    QStringList Words;
    QByteArray Word;
    for (const uint8_t B : Bytes) {
        if (B == 0) {
            Words << QString::fromUtf8(Word);
            Word.clear();
        } else {
            Word += static_cast<char>(B);
        }
    }
    return Words;
}

} // namespace testsupport
