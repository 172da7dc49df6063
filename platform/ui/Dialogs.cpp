/*
 * Builds the application's message boxes and file dialogs out of Qt's own and translates between
 * the two vocabularies. Button kinds, captions and results sit in one table, which MessageDlg
 * walks to fill a box and to turn the button pressed back into an mr... value. Execute serves both
 * opening and saving, with IsSave choosing the mode, and hands its answer back through FileName.
 * Each box is modal and belongs to the window in front at that moment, so a call returns only
 * after the user has answered.
 */
#include "Dialogs.h"

#include "Application.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <vector>

namespace platform {

namespace {

QString ApplicationTitle() {
    if (Application && !Application->Title().isEmpty())
        return Application->Title();
    return QCoreApplication::applicationName();
}

// A modal window comes first, so a box raised from within a dialog stacks on that dialog. With no
// active window either, the result is null and the box has no parent.
QWidget* BoxOwner() {
    if (QWidget* Modal = QApplication::activeModalWidget())
        return Modal;
    return QApplication::activeWindow();
}

// Tells a box closed from its title bar apart from one answered with a button.
class TMessageBox : public QMessageBox {
public:
    using QMessageBox::QMessageBox;
    bool ClosedWithoutButton = false;

protected:
    // Replaces QMessageBox's own handler, which ignores the close box when there is no escape
    // button and otherwise reports that button as clicked. The flag lets MessageDlg give mrCancel
    // even for a Yes/No box, where Esc gives mrNo.
    void closeEvent(QCloseEvent* Event) override {
        ClosedWithoutButton = true;
        Event->accept();
        QDialog::reject();
    }
};

struct TButtonInfo {
    TMsgDlgBtn Button;
    const char* Caption;
    int Result;
};

constexpr TButtonInfo ButtonInfos[] = {
    {mbYes, "&Yes", mrYes},         {mbNo, "&No", mrNo},           {mbOK, "OK", mrOk},
    {mbCancel, "Cancel", mrCancel}, {mbAbort, "&Abort", mrAbort},  {mbRetry, "&Retry", mrRetry},
    {mbIgnore, "&Ignore", mrIgnore}, {mbAll, "&All", mrAll},       {mbNoToAll, "N&o to All", mrNoToAll},
    {mbYesToAll, "Yes to &All", mrYesToAll},
};

const TButtonInfo& InfoOf(TMsgDlgBtn Button) {
    for (const TButtonInfo& Info : ButtonInfos)
        if (Info.Button == Button)
            return Info;
    // Index 2 is the OK entry, so reordering the table changes this fallback.
    return ButtonInfos[2];
}

// "Description|pattern[|...]" as Qt writes it: "Description (pattern)" joined by ";;"; several patterns
// in one entry are separated by ";" in the class library and by blanks in Qt.
QString QtFilter(const QString& Filter) {
    const QStringList Parts = Filter.split('|');
    QStringList Entries;
    // Parts are taken in pairs, and a last description without a pattern is dropped.
    // "Text|*.txt;*.log|All|*" becomes "Text (*.txt *.log);;All (*)".
    for (int I = 0; I + 1 < Parts.size(); I += 2) {
        QString Patterns = Parts[I + 1];
        Patterns.replace(';', ' ');
        Entries << QString("%1 (%2)").arg(Parts[I], Patterns.simplified());
    }
    return Entries.join(";;");
}

} // namespace

void ShowMessageBox(const QString& Msg) {
    QMessageBox Box(QMessageBox::NoIcon, ApplicationTitle(), Msg, QMessageBox::Ok, BoxOwner());
    // Without this, Qt guesses the format, and a message containing tags could be rendered as rich
    // text.
    Box.setTextFormat(Qt::PlainText);
    Box.exec();
}

int MessageDlg(const QString& Msg, TMsgDlgType Type, std::initializer_list<TMsgDlgBtn> Buttons) {
    QString Caption;
    QMessageBox::Icon Icon = QMessageBox::NoIcon;
    switch (Type) {
    case mtWarning: Caption = "Warning"; Icon = QMessageBox::Warning; break;
    case mtError: Caption = "Error"; Icon = QMessageBox::Critical; break;
    case mtInformation: Caption = "Information"; Icon = QMessageBox::Information; break;
    case mtConfirmation: Caption = "Confirm"; Icon = QMessageBox::Question; break;
    case mtCustom: Caption = ApplicationTitle(); break;
    }
    TMessageBox Box(Icon, Caption, Msg, QMessageBox::NoButton, BoxOwner());
    Box.setTextFormat(Qt::PlainText);

    // One role for all keeps the buttons in the order asked instead of the desktop's order of roles.
    std::vector<std::pair<QAbstractButton*, int>> Added;
    QPushButton* Default = nullptr;
    QPushButton* Escape = nullptr;
    auto Has = [&](TMsgDlgBtn B) { return std::find(Buttons.begin(), Buttons.end(), B) != Buttons.end(); };
    for (TMsgDlgBtn B : Buttons) {
        const TButtonInfo& Info = InfoOf(B);
        QPushButton* Button = Box.addButton(QString::fromLatin1(Info.Caption), QMessageBox::ActionRole);
        Added.emplace_back(Button, Info.Result);
        // The class library's choice: OK, else Yes, else Retry is the default; Cancel, else No, else OK
        // answers Esc.
        const TMsgDlgBtn DefaultKind = Has(mbOK) ? mbOK : Has(mbYes) ? mbYes : mbRetry;
        // For Yes, No and Cancel, Enter means Yes and Esc means Cancel. For Abort, Retry and
        // Ignore, Retry is the default and no button is set for Esc.
        const TMsgDlgBtn EscapeKind = Has(mbCancel) ? mbCancel : Has(mbNo) ? mbNo : mbOK;
        if (B == DefaultKind)
            Default = Button;
        if (B == EscapeKind)
            Escape = Button;
    }
    // An empty list still needs a way out, so a single OK button answers both Enter and Esc.
    if (Added.empty()) {
        QPushButton* Button = Box.addButton("OK", QMessageBox::ActionRole);
        Added.emplace_back(Button, mrOk);
        Default = Escape = Button;
    }
    if (Default)
        Box.setDefaultButton(Default);
    if (Escape)
        Box.setEscapeButton(Escape);
    Box.exec();
    if (Box.ClosedWithoutButton)
        return mrCancel;
    // The result is found by button pointer, because exec's return value is opaque for buttons
    // added with their own captions.
    QAbstractButton* Clicked = Box.clickedButton();
    for (const auto& [Button, Result] : Added)
        if (Button == Clicked)
            return Result;
    return mrCancel;
}

bool TOpenDialog::Execute() {
    QFileDialog Dialog(BoxOwner());
    Dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    Dialog.setAcceptMode(IsSave() ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    if (IsSave()) {
        Dialog.setFileMode(QFileDialog::AnyFile);
        // Qt's option is the negative one, hence the inversion: without ofOverwritePrompt an
        // existing file is accepted without a question.
        Dialog.setOption(QFileDialog::DontConfirmOverwrite, !(Options & ofOverwritePrompt));
    } else {
        Dialog.setFileMode((Options & ofFileMustExist) ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    }
    if (!Filter.isEmpty())
        Dialog.setNameFilter(QtFilter(Filter));

    // A proposed name with a folder in it opens that folder, as the system's dialog does; otherwise the
    // initial folder.
    QString Folder = InitialDir;
    QString Name = FileName;
    if (!FileName.isEmpty()) {
        const QFileInfo Info(FileName);
        // With InitialDir "/x" and FileName "/a/b.txt", the dialog opens "/a" and proposes
        // "b.txt". A bare "b.txt" stays in "/x".
        if (FileName.contains('/')) {
            Folder = Info.absolutePath();
            Name = Info.fileName();
        }
    }
    if (!Folder.isEmpty())
        Dialog.setDirectory(Folder);
    if (!Name.isEmpty())
        Dialog.selectFile(Name);

    // Cancelling leaves FileName as the caller set it.
    if (Dialog.exec() != QDialog::Accepted)
        return false;
    const QStringList Chosen = Dialog.selectedFiles();
    if (Chosen.isEmpty())
        return false;
    FileName = QDir::cleanPath(QFileInfo(Chosen.front()).absoluteFilePath());
    return true;
}

} // namespace platform
