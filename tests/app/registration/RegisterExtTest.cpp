// "Register ext" pressed in the real main window: the five commands with the program's own path, the same
// again on a second press, silence when keys cannot be created, the default error box when a write fails,
// and the registered commands starting this very program with exactly the arguments its command line reads.
#include "MainWindow.h"
#include "Messages.h"
#include "ModalHelpers.h"
#include "Registry.h"
#include "RegistryTestSupport.h"

#include <QApplication>
#include <QStandardPaths>
#include <QtTest/QTest>
#include <filesystem>
#include <memory>

using namespace testsupport;

namespace {

const char* const KeyPaths[] = {
    "HKEY_CLASSES_ROOT\\.tex",
    "HKEY_CLASSES_ROOT\\.tex\\shell",
    "HKEY_CLASSES_ROOT\\.tex\\shell\\open",
    "HKEY_CLASSES_ROOT\\.tex\\shell\\open\\command",
    "HKEY_CLASSES_ROOT\\.tex\\shell\\Convert",
    "HKEY_CLASSES_ROOT\\.tex\\shell\\Convert\\command",
    "HKEY_CLASSES_ROOT\\.tga",
    "HKEY_CLASSES_ROOT\\.tga\\shell",
    "HKEY_CLASSES_ROOT\\.tga\\shell\\Convert",
    "HKEY_CLASSES_ROOT\\.tga\\shell\\Convert\\command",
};

// The default values the five keys must hold for a program at Program; keys not named hold none.
std::map<QString, QString> ExpectedValues(const QString& Program) {
    const QString Quoted = '"' + Program + '"';
    return {
        {"HKEY_CLASSES_ROOT\\.tex\\shell\\open\\command", Quoted + " \"%1\""},
        {"HKEY_CLASSES_ROOT\\.tex\\shell\\Convert", "Convert To TGA"},
        {"HKEY_CLASSES_ROOT\\.tex\\shell\\Convert\\command", Quoted + " convert \"%1\""},
        {"HKEY_CLASSES_ROOT\\.tga\\shell\\Convert", "Convert To TEX"},
        {"HKEY_CLASSES_ROOT\\.tga\\shell\\Convert\\command", Quoted + " convert \"%1\""},
    };
}

class RegisterExtTest : public TXdgHomeTest {
protected:
    void SetUp() override {
        TXdgHomeTest::SetUp();
        FPreviousHandler = platform::SetShowMessageHandler(nullptr);
        platform::SetShowMessageHandler(FPreviousHandler);
        Form = std::make_unique<TfrmMain>();
        Form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Form.get()));
    }
    void TearDown() override {
        Form.reset();
        platform::TRegistry::FailWritesAfterForTesting(-1);
        platform::SetShowMessageHandler(FPreviousHandler);
        TXdgHomeTest::TearDown();
    }

    // Messages that come up from now on are kept instead of shown.
    void RecordMessages() {
        platform::SetShowMessageHandler([this](const std::string& Msg) { Messages.push_back(Msg); });
    }
    void PressRegister() { QTest::mouseClick(Form->btnRegisterExt, Qt::LeftButton); }

    // Every key of the store with its default value, or "(none)" for a key without one; named values are
    // listed as "(named)".
    std::vector<std::pair<QString, QString>> Contents() const {
        std::vector<std::pair<QString, QString>> Out;
        const auto Store = LoadStore();
        for (const auto& K : Store.Keys()) {
            QString Value = "(none)";
            for (const auto& V : K.Values)
                Value = V.Name.isEmpty() ? V.Data : Value + " (named)";
            Out.push_back({K.Path, Value});
        }
        return Out;
    }
    std::vector<std::pair<QString, QString>> ExpectedContents(const QString& Program, size_t Keys = 10) const {
        const auto Values = ExpectedValues(Program);
        std::vector<std::pair<QString, QString>> Out;
        for (size_t I = 0; I < Keys; ++I) {
            const auto It = Values.find(KeyPaths[I]);
            Out.push_back({KeyPaths[I], It == Values.end() ? "(none)" : It->second});
        }
        return Out;
    }

    // Starts the desktop file's command (or its action's) with File, as GLib's launcher does, with the
    // program in its recording mode; gives the arguments it received.
    std::optional<QStringList> Launch(const std::string& DesktopFile, const std::string& File,
                                      const QString& Group = "Desktop Entry") {
        std::string Entry = DesktopFile;
        if (Group != "Desktop Entry") {
            QString Exec;
            QString Current;
            const TBytes Bytes = ReadFile(DesktopFile);
            for (const QString& Line : QString::fromUtf8(std::string(Bytes.begin(), Bytes.end())).split('\n')) {
                if (Line.startsWith('['))
                    Current = Line.mid(1, Line.size() - 2);
                else if (Current == Group && Line.startsWith("Exec="))
                    Exec = Line.mid(5);
            }
            Entry = Scratch.Path("action.desktop");
            const std::string Text =
                "[Desktop Entry]\nType=Application\nName=Action\nExec=" + Exec.toStdString() + "\n";
            WriteFile(Entry, TBytes(Text.begin(), Text.end()));
        }
        auto Environment = ChildEnvironment();
        Environment.insert("QUARNEL_TEST_RECORD_ARGV", Q(Scratch.Path("argv")));
        const auto Result = RunChild("gio", {"launch", Q(Entry), Q(File)}, Environment);
        EXPECT_EQ(Result.ExitCode, 0) << Result.Output.toStdString();
        if (Result.ExitCode != 0)
            return std::nullopt;
        return WaitForRecord(Scratch.Path("argv"));
    }

    std::unique_ptr<TfrmMain> Form;
    std::vector<std::string> Messages;

private:
    platform::TShowMessageHandler FPreviousHandler;
};

TEST_F(RegisterExtTest, WritesTheFiveCommandsWithTheProgramsOwnPath) {
    RecordMessages();
    PressRegister();
    EXPECT_EQ(Messages, std::vector<std::string>()) << "no message on success";
    EXPECT_EQ(Contents(), ExpectedContents(QCoreApplication::applicationFilePath()));
    EXPECT_TRUE(std::filesystem::is_regular_file(Data("applications/quarnel.desktop")));
}

TEST_F(RegisterExtTest, SecondPressRewritesTheSameValuesAndKeepsTheRest) {
    RecordMessages();
    PressRegister();
    const TBytes First = ReadFile(RegistryFile());
    PressRegister();
    EXPECT_EQ(ReadFile(RegistryFile()), First);

    // Something else stored in and below the keys meanwhile, and one of the values changed by hand.
    auto Store = LoadStore();
    Store.FindKey("HKEY_CLASSES_ROOT\\.tex\\shell\\open\\command")->SetValue("Other", "kept");
    Store.FindKey("HKEY_CLASSES_ROOT\\.tga\\shell\\Convert")->SetValue("", "changed by hand");
    Store.AddKey("HKEY_CLASSES_ROOT\\.tga\\shell\\open\\command").SetValue("", "viewer \"%1\"");
    ASSERT_TRUE(Store.Save(Q(RegistryFile())));
    PressRegister();
    EXPECT_EQ(Messages, std::vector<std::string>());

    auto Expected = ExpectedContents(QCoreApplication::applicationFilePath());
    Expected[3].second += " (named)";
    Expected.push_back({"HKEY_CLASSES_ROOT\\.tga\\shell\\open", "(none)"});
    Expected.push_back({"HKEY_CLASSES_ROOT\\.tga\\shell\\open\\command", "viewer \"%1\""});
    EXPECT_EQ(Contents(), Expected);
    EXPECT_EQ(LoadStore().FindKey("HKEY_CLASSES_ROOT\\.tex\\shell\\open\\command")->FindValue("Other")->Data, "kept");
}

TEST_F(RegisterExtTest, KeysThatCannotBeCreatedAreSkippedWithoutAMessage) {
    std::filesystem::create_directories(DataHome());
    WriteFile(Data("quarnel"), {'x'});
    RecordMessages();
    PressRegister();
    EXPECT_EQ(Messages, std::vector<std::string>());
    EXPECT_EQ(ReadFile(Data("quarnel")), TBytes({'x'}));
    EXPECT_FALSE(std::filesystem::exists(Data("applications")));
}

// The third value cannot be written: the real error box says so, the two values before it stay, and the
// keys after it are not touched.
TEST_F(RegisterExtTest, AFailedWriteReachesTheDefaultErrorBox) {
    platform::TRegistry::FailWritesAfterForTesting(2);
    QString Shown;
    int Boxes = 0;
    AnswerNextModal([&](QWidget* Modal) {
        ++Boxes;
        Shown = ModalText(Modal);
        if (auto* Box = qobject_cast<QMessageBox*>(Modal))
            QTest::mouseClick(Box->buttons().first(), Qt::LeftButton);
        else
            Modal->close();
    });
    PressRegister();
    QTRY_COMPARE_WITH_TIMEOUT(Boxes, 1, 10000);
    EXPECT_EQ(Shown, "Failed to set data for ''");
    auto Expected = ExpectedContents(QCoreApplication::applicationFilePath(), 6);
    Expected[5].second = "(none)";
    EXPECT_EQ(Contents(), Expected)
        << "the third key is created, its value is not written, the TGA keys are not reached";
    // The verbs that are complete are published; the TEX Convert verb, without its command, is not.
    EXPECT_TRUE(std::filesystem::exists(Data("applications/quarnel.desktop")));
    EXPECT_FALSE(std::filesystem::exists(Data("kio/servicemenus/quarnel-convert-tex.desktop")));

    // The window goes on: the next press, with the disk well again, completes the registration.
    platform::TRegistry::FailWritesAfterForTesting(-1);
    RecordMessages();
    PressRegister();
    EXPECT_EQ(Messages, std::vector<std::string>());
    EXPECT_EQ(Contents(), ExpectedContents(QCoreApplication::applicationFilePath()));
}

// This program, copied into a folder whose path holds blanks, quotes and a dollar sign, registers itself
// from there; the desktop then starts that copy with the file alone for open and with convert and the file
// for the two Convert commands.
TEST_F(RegisterExtTest, RegisteredCommandsStartTheProgramWithExactlyItsArguments) {
    if (QStandardPaths::findExecutable("gio").isEmpty())
        GTEST_SKIP() << "gio (libglib2.0-bin) is not installed";
    const std::string Folder = Scratch.Path("my \"odd\" $HOME 'programs' \\ here");
    std::filesystem::create_directories(Folder);
    const std::string Program = Folder + "/quarnel copy";
    std::error_code Error;
    std::filesystem::create_hard_link(QCoreApplication::applicationFilePath().toStdString(), Program, Error);
    if (Error)
        std::filesystem::copy_file(QCoreApplication::applicationFilePath().toStdString(), Program);

    auto Environment = ChildEnvironment();
    Environment.insert("QT_QPA_PLATFORM", "offscreen");
    const auto Pressed = RunChild(Q(Program), {"--press-register"}, Environment);
    ASSERT_EQ(Pressed.ExitCode, 0) << Pressed.Output.toStdString();
    EXPECT_EQ(Contents(), ExpectedContents(Q(Program)));

    const std::string Files = Scratch.Path("textures \"and\" $PATH 'images' \\ %f");
    std::filesystem::create_directories(Files);
    const std::string Tex = Files + "/a \"b\" $c.tex";
    const std::string Tga = Files + "/it's a picture.tga";
    EXPECT_EQ(Launch(Data("applications/quarnel.desktop"), Tex), QStringList({Q(Tex)}));
    EXPECT_EQ(Launch(Data("kio/servicemenus/quarnel-convert-tex.desktop"), Tex, "Desktop Action quarnel"),
              QStringList({"convert", Q(Tex)}));
    EXPECT_EQ(Launch(Data("kio/servicemenus/quarnel-convert-tga.desktop"), Tga, "Desktop Action quarnel"),
              QStringList({"convert", Q(Tga)}));
}

} // namespace
