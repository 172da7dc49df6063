// main() for GoogleTest suites that drive real widgets: one application object for the whole run, on
// whatever platform QT_QPA_PLATFORM names (offscreen under ctest).
#include "Application.h"

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    platform::TApplication App(argc, argv);
    App.Initialize();
    App.SetTitle("Quarnel");
    return RUN_ALL_TESTS();
}
