// The application object of the window targets: made once, on the platform QT_QPA_PLATFORM names
// (offscreen in every run), and kept for the whole process.
#pragma once

#include "Application.h"

namespace fuzz {

inline void StartApplication() {
    static int Argc = 1;
    static char Name[] = "quarnel-fuzz";
    static char* Argv[] = {Name, nullptr};
    static auto* App = [] {
        auto* A = new platform::TApplication(Argc, Argv);
        A->SetTitle("Quarnel");
        return A;
    }();
    (void)App;
}

} // namespace fuzz
