// The program's main block: the application object with its title and the windows' font, the main window
// and the conversion-parameters dialog, and the message loop.
#pragma once

#include <functional>

// Runs the program on its command line and gives the loop's exit code. BeforeRun, when given, runs once
// both windows exist, just before the loop starts: the command-line test harness arms its answers there.
int QuarnelMain(int argc, char** argv, const std::function<void()>& BeforeRun = {});
