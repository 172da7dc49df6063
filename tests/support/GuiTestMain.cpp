// main() for GoogleTest suites that drive real widgets: one application object for the whole run, on
// whatever platform QT_QPA_PLATFORM names (offscreen under ctest, and by default, so that listing the
// tests at build time needs no display).
#include "Application.h"
#include "ModalHelpers.h"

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
    ::testing::InitGoogleTest(&argc, argv);
    platform::TApplication App(argc, argv);
    App.Initialize();
    App.SetTitle("Quarnel");
    ::testing::UnitTest::GetInstance()->listeners().Append(new DisarmAnswers);
    return RUN_ALL_TESTS();
}
