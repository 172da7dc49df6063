#include "Shell.h"

#include <QDesktopServices>
#include <QUrl>

namespace platform {

namespace {
TShellExecuteHook& Hook() {
    static TShellExecuteHook Current;
    return Current;
}
} // namespace

bool ShellExecute(QWidget*, const QString& Verb, const QString& File, const QString&, const QString&, int) {
    if (Hook())
        return Hook()(Verb, File);
    if (Verb != "open")
        return false;
    // A link ("mailto:", "https:") goes as it is; a plain path becomes a file URL.
    QUrl Url(File);
    if (Url.scheme().size() < 2)
        Url = QUrl::fromLocalFile(File);
    return QDesktopServices::openUrl(Url);
}

void SetShellExecuteHookForTesting(TShellExecuteHook Hook_) {
    Hook() = std::move(Hook_);
}

} // namespace platform
