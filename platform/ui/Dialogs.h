// Message boxes and file dialogs. All are real modal Qt widgets (the file dialogs Qt's own, not the
// desktop's), so tests drive them as a user would: from a timer on QApplication::activeModalWidget().
#pragma once

#include "Controls.h"

#include <QString>
#include <initializer_list>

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

class TOpenDialog {
public:
    virtual ~TOpenDialog() = default;
    QString InitialDir;
    QString Filter;   // "Description|pattern[|Description|pattern...]"
    QString FileName; // proposed before Execute, chosen after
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

} // namespace platform
