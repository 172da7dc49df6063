// Opening a link or a file in the desktop's own program.
#pragma once

#include <QString>
#include <functional>

class QWidget;

namespace platform {

constexpr int SW_SHOWNORMAL = 1;

// Asks the desktop to open File with Verb ("open"); the result is the desktop's and may be ignored.
bool ShellExecute(QWidget* Owner, const QString& Verb, const QString& File, const QString& Parameters,
                  const QString& Directory, int ShowCommand);

// Tests see what would have been opened instead of opening it; an empty hook restores the desktop.
using TShellExecuteHook = std::function<bool(const QString& Verb, const QString& File)>;
void SetShellExecuteHookForTesting(TShellExecuteHook Hook);

} // namespace platform
