// main() for GoogleTest suites that drive real widgets: one application object for the whole run, on
// whatever platform QT_QPA_PLATFORM names (offscreen under ctest, and by default, so that listing the
// tests at build time needs no display).
#include "Application.h"
#include "ModalHelpers.h"
#ifdef QUARNEL_TEST_PROGRAM_FONT
#include "WindowFont.h"
#endif

#include <QtGlobal>
#include <gtest/gtest.h>

namespace {
// An answer armed by one test and never used must not fire into the next one.
class DisarmAnswers : public ::testing::EmptyTestEventListener {
    void OnTestEnd(const ::testing::TestInfo&) override { testsupport::CancelPendingAnswers(); }
};
} // namespace

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
#ifdef QUARNEL_TEST_FONTCONFIG
    qputenv("FONTCONFIG_FILE", QUARNEL_TEST_FONTCONFIG);
#endif
    ::testing::InitGoogleTest(&argc, argv);
    platform::TApplication App(argc, argv);
    App.Initialize();
    App.SetTitle("Quarnel");
#ifdef QUARNEL_TEST_PROGRAM_FONT
    // As the program starts: its font for the boxes and the file dialogs too.
    App.setFont(ClassicWindowFont());
#endif
    ::testing::UnitTest::GetInstance()->listeners().Append(new DisarmAnswers);
    return RUN_ALL_TESTS();
}
