#include "Application.h"
#include "Controls.h"
#include "Messages.h"
#include "Shell.h"

#include "UiTestHelpers.h"

#include <QFileInfo>
#include <QTimer>
#include <gtest/gtest.h>
#include <stdexcept>

using namespace platform;

namespace {

TEST(Application, InitializeShowsMessagesInTheRealBox) {
    auto Box = uitest::AnswerPlainBox();
    ShowMessage("Not supported format");
    EXPECT_TRUE(Box->Shown);
    EXPECT_EQ(Box->Title, "Quarnel");
    EXPECT_EQ(Box->Text, "Not supported format");
}

TEST(Application, TheFirstArgumentIsTheRunningProgram) {
    const QFileInfo Program(QString::fromStdString(ParamStr(0)));
    EXPECT_TRUE(Program.isAbsolute());
    EXPECT_TRUE(Program.isExecutable());
    EXPECT_GE(ParamCount(), 0);
    EXPECT_EQ(ParamStr(ParamCount() + 1), "");
    EXPECT_EQ(ParamStr(-1), "");
}

// The loop runs until the main form closes; a Terminate during OnShow makes Run return right after the
// show, without a loop. One test, since Terminated stays set for the rest of the run, as it does in the
// program.
TEST(Application, RunShowsTheMainFormAndEndsWithItOrWithTerminate) {
    ASSERT_NE(Application, nullptr);
    ASSERT_FALSE(Application->Terminated());
    TForm Main;
    Application->SetMainForm(&Main);
    int Shows = 0;
    bool LoopRan = false;
    Main.OnShow = [&](TObject*) {
        ++Shows;
        // The callback waits in the event queue, so LoopRan turns true only if Run goes on to
        // process events after the show.
        QTimer::singleShot(0, [&]() {
            LoopRan = true;
            Main.close();
        });
    };
    EXPECT_EQ(Application->Run(), 0);
    EXPECT_EQ(Shows, 1);
    EXPECT_TRUE(LoopRan);
    EXPECT_FALSE(Main.isVisible());
    EXPECT_TRUE(Application->Terminated());

    // Modal boxes still work after the loop has ended.
    auto Box = uitest::AnswerPlainBox();
    ShowMessage("after the loop");
    EXPECT_TRUE(Box->Shown);

    TForm CommandLine;
    Application->SetMainForm(&CommandLine);
    bool TimerRan = false;
    CommandLine.OnShow = [&](TObject*) {
        QTimer::singleShot(0, [&]() { TimerRan = true; });
        Application->Terminate();
    };
    EXPECT_EQ(Application->Run(), 0);
    EXPECT_TRUE(CommandLine.isVisible());
    EXPECT_FALSE(TimerRan); // no loop ran
    // Runs the timer left over from OnShow while TimerRan, which it writes by reference, still
    // exists.
    QApplication::processEvents();
    Application->SetMainForm(nullptr);
}

TEST(Application, AFormDestroyedStopsBeingTheMainForm) {
    auto* Form = new TForm();
    Application->SetMainForm(Form);
    delete Form;
    EXPECT_EQ(Application->MainForm(), nullptr);
}

TEST(Application, ProcessMessagesRunsWhatIsPending) {
    bool Ran = false;
    QTimer::singleShot(0, [&]() { Ran = true; });
    Application->ProcessMessages();
    EXPECT_TRUE(Ran);
}

struct ThrownCase {
    const char* Name;
    std::function<void()> Throw;
    const char* Shown;
};
inline void PrintTo(const ThrownCase& C, std::ostream* Out) {
    *Out << C.Name;
}

class DefaultErrorBox : public ::testing::TestWithParam<ThrownCase> {};

TEST_P(DefaultErrorBox, DispatchShowsWhatEscapesAHandlerAndGoesOn) {
    auto Box = uitest::AnswerPlainBox();
    bool After = false;
    // An exception getting out of Dispatch would end the test here, before After is set.
    Dispatch(GetParam().Throw);
    After = true;
    EXPECT_TRUE(After);
    EXPECT_TRUE(Box->Shown);
    EXPECT_EQ(Box->Text, GetParam().Shown);
    EXPECT_EQ(Box->Title, "Quarnel");
}

INSTANTIATE_TEST_SUITE_P(Errors, DefaultErrorBox,
                         ::testing::Values(ThrownCase{"runtime", [] { throw std::runtime_error("Cannot open file"); },
                                                      "Cannot open file"},
                                           ThrownCase{"bad_alloc", [] { throw std::bad_alloc(); }, "std::bad_alloc"},
                                           ThrownCase{"other", [] { throw 42; }, "Unknown error"}),
                         [](const auto& Info) { return std::string(Info.param.Name); });

TEST(DefaultErrorBox, ErrorsReachingTheEventLoopAreCaughtThere) {
    auto Box = uitest::AnswerPlainBox();
    // The throw leaves a timer callback with no Dispatch around it here; the wait below keeps
    // events running for up to 5000 ms until the box was shown.
    QTimer::singleShot(0, []() { throw std::runtime_error("late error"); });
    QTRY_VERIFY_WITH_TIMEOUT(Box->Shown, 5000);
    EXPECT_EQ(Box->Text, "late error");
}

TEST(Shell, TheTestingHookSeesWhatWouldBeOpened) {
    QString Verb, File;
    SetShellExecuteHookForTesting([&](const QString& V, const QString& F) {
        Verb = V;
        File = F;
        return true;
    });
    EXPECT_TRUE(ShellExecute(nullptr, "open", "mailto:quarnel@example.org", "", "", SW_SHOWNORMAL));
    EXPECT_EQ(Verb, "open");
    EXPECT_EQ(File, "mailto:quarnel@example.org");
    // The hook holds references to Verb and File, so it is cleared before they go out of scope.
    SetShellExecuteHookForTesting({});
}

} // namespace
