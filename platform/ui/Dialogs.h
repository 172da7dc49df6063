// Message boxes and file dialogs. All are real modal Qt widgets (the file dialogs Qt's own, not the
// desktop's), so tests drive them as a user would: the boxes from a timer on
// QApplication::activeModalWidget(), the file dialogs through a hook that their own Execute runs.
#pragma once

#include "Controls.h"

#include <QString>
#include <functional>
#include <initializer_list>
#include <string>

class QFileDialog;

namespace platform {

// The plain message box: the application's title as caption, one OK button. Installed behind the core
// ShowMessage seam by TApplication::Initialize.
void ShowMessageBox(const QString& Msg);

enum TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };
enum TMsgDlgBtn { mbYes, mbNo, mbOK, mbCancel, mbAbort, mbRetry, mbIgnore, mbAll, mbNoToAll, mbYesToAll };

// Captions as the class library gives them: "&Yes", "&No", "OK", "Cancel", ..., "N&o to All", "Yes to &All".
// mtConfirmation: caption "Confirm", question icon. Gives the mr... of the button chosen, or mrCancel
// when the box was closed without one.
int MessageDlg(const QString& Msg, TMsgDlgType Type, std::initializer_list<TMsgDlgBtn> Buttons);

enum TOpenOption : unsigned { ofOverwritePrompt = 1, ofHideReadOnly = 2, ofEnableSizing = 4, ofFileMustExist = 8 };

// The folder and the names are bytes (see FileNames.h); Qt's dialog works on text. It cannot list a folder
// whose name is not UTF-8, and shows such a file's name with U+FFFD. So the proposed name goes through as
// its bytes for as long as the user keeps it, a file picked from the listing is matched back to the bytes
// it has on disk, and a name typed by the user is taken as UTF-8.
class TOpenDialog {
public:
    virtual ~TOpenDialog() = default;
    std::string InitialDir;
    QString Filter;       // "Description|pattern[|Description|pattern...]"
    std::string FileName; // proposed before Execute, chosen after
    unsigned Options = ofHideReadOnly | ofEnableSizing;
    // True when the user confirmed a name; the full path is then in FileName.
    virtual bool Execute();

protected:
    virtual bool IsSave() const { return false; }
};

class TSaveDialog : public TOpenDialog {
protected:
    bool IsSave() const override { return true; }
};

// Tests play the user's part here. The hook runs with the real dialog inside Execute's own modal loop, once
// the dialog is shown and has listed its folder (Qt lists it on a thread of its own and then selects the
// proposal), and answers it through its widgets; Execute then goes on as after a user's answer. An empty
// hook leaves the dialogs to the user.
using TFileDialogHook = std::function<void(QFileDialog& Dialog)>;
void SetFileDialogHookForTesting(TFileDialogHook Hook);

} // namespace platform
