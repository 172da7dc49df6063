#include "Dialogs.h"

#include "Application.h"
#include "FileNames.h"
#include "FileStream.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QMessageBox>
#include <QPushButton>
#include <dirent.h>
#include <memory>
#include <sys/stat.h>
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
    {mbYes, "&Yes", mrYes},
    {mbNo, "&No", mrNo},
    {mbOK, "OK", mrOk},
    {mbCancel, "Cancel", mrCancel},
    {mbAbort, "&Abort", mrAbort},
    {mbRetry, "&Retry", mrRetry},
    {mbIgnore, "&Ignore", mrIgnore},
    {mbAll, "&All", mrAll},
    {mbNoToAll, "N&o to All", mrNoToAll},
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

TFileDialogHook& FileDialogHook() {
    static TFileDialogHook Hook;
    return Hook;
}

std::string JoinPath(const std::string& Folder, const std::string& Name) {
    return !Folder.empty() && Folder.back() == '/' ? Folder + Name : Folder + "/" + Name;
}

// The bytes of an absolute path that Qt handed back as text. A part that reads U+FFFD and is not there
// as its UTF-8 bytes may be a name that is not UTF-8 at all: the one entry of its folder that reads the
// same on screen gives its bytes. With none, or several alike, the part is taken as written.
std::string NameOnDisk(const QString& Path) {
    std::string Result = "/";
    for (const QString& Part : Path.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        std::string Name = NativeName(Part);
        struct stat St {};
        if (Part.contains(QChar(0xFFFD)) && lstat(JoinPath(Result, Name).c_str(), &St) != 0) {
            if (DIR* Dir = opendir(Result.c_str())) {
                std::vector<std::string> Alike;
                while (const dirent* Entry = readdir(Dir))
                    if (DisplayText(Entry->d_name) == Part)
                        Alike.emplace_back(Entry->d_name);
                closedir(Dir);
                if (Alike.size() == 1)
                    Name = Alike.front();
            }
        }
        Result = JoinPath(Result, Name);
    }
    return Result;
}

// Qt's dialog, told the bytes of the name it proposes. Qt checks the chosen name through its text, and so
// finds no file whose name is not UTF-8: it would replace one without asking. Such a name gets here the
// question that Qt asks for any other.
class TFileDialog : public QFileDialog {
public:
    TFileDialog(QWidget* Parent, bool Save, bool Prompt) : QFileDialog(Parent), FSave(Save), FPrompt(Prompt) {}

    void Propose(std::string Bytes) {
        FProposedBytes = std::move(Bytes);
        FProposedText = DisplayText(FProposedBytes);
    }

    std::string BytesOf(const QString& Chosen) const {
        const QString Clean = QDir::cleanPath(QFileInfo(Chosen).absoluteFilePath());
        return !FProposedBytes.empty() && Clean == FProposedText ? FProposedBytes : NameOnDisk(Clean);
    }

protected:
    void accept() override {
        const QStringList Files = selectedFiles();
        if (FSave && Files.size() == 1 && !QFileInfo::exists(Files.front())) {
            const std::string Bytes = BytesOf(Files.front());
            if (DirectoryExists(Bytes))
                return; // a folder Qt cannot open: the dialog stays, as for a name it refuses
            if (FPrompt && FileExists(Bytes) &&
                QMessageBox::warning(this, windowTitle(),
                                     QFileDialog::tr("%1 already exists.\nDo you want to replace it?")
                                         .arg(QFileInfo(Files.front()).fileName()),
                                     QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
                return;
        }
        QFileDialog::accept();
    }

private:
    bool FSave;
    bool FPrompt;
    std::string FProposedBytes;
    QString FProposedText;
};

// Runs the test's hook once the dialog is up and its folder listed; the first selection of the proposal
// happens when the listing comes in, and input before that would be overwritten.
void AnswerWhenListed(TFileDialog& Dialog, const TFileDialogHook& Hook) {
    auto Answered = std::make_shared<bool>(false);
    const auto Answer = [&Dialog, Hook, Answered] {
        if (*Answered || !Dialog.isVisible())
            return;
        *Answered = true;
        Hook(Dialog);
    };
    const QString Folder = Dialog.directory().absolutePath();
    auto* Model = Dialog.findChild<QFileSystemModel*>();
    if (!Model || !QFileInfo(Folder).isDir()) {
        QMetaObject::invokeMethod(&Dialog, Answer, Qt::QueuedConnection); // nothing to list
        return;
    }
    QObject::connect(Model, &QFileSystemModel::directoryLoaded, &Dialog,
                     [&Dialog, Answer, Folder](const QString& Path) {
                         if (QDir(Path) == QDir(Folder))
                             QMetaObject::invokeMethod(&Dialog, Answer, Qt::QueuedConnection);
                     });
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
    case mtWarning:
        Caption = "Warning";
        Icon = QMessageBox::Warning;
        break;
    case mtError:
        Caption = "Error";
        Icon = QMessageBox::Critical;
        break;
    case mtInformation:
        Caption = "Information";
        Icon = QMessageBox::Information;
        break;
    case mtConfirmation:
        Caption = "Confirm";
        Icon = QMessageBox::Question;
        break;
    case mtCustom:
        Caption = ApplicationTitle();
        break;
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
        const TMsgDlgBtn EscapeKind = Has(mbCancel) ? mbCancel : Has(mbNo) ? mbNo : mbOK;
        if (B == DefaultKind)
            Default = Button;
        if (B == EscapeKind)
            Escape = Button;
    }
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
    QAbstractButton* Clicked = Box.clickedButton();
    for (const auto& [Button, Result] : Added)
        if (Button == Clicked)
            return Result;
    return mrCancel;
}

bool TOpenDialog::Execute() {
    TFileDialog Dialog(BoxOwner(), IsSave(), (Options & ofOverwritePrompt) != 0);
    Dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    Dialog.setAcceptMode(IsSave() ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    if (IsSave()) {
        Dialog.setFileMode(QFileDialog::AnyFile);
        Dialog.setOption(QFileDialog::DontConfirmOverwrite, !(Options & ofOverwritePrompt));
    } else {
        Dialog.setFileMode((Options & ofFileMustExist) ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    }
    if (!Filter.isEmpty())
        Dialog.setNameFilter(QtFilter(Filter));

    // A proposed name with a folder in it opens that folder, as the system's dialog does; otherwise the
    // initial folder.
    std::string Folder = InitialDir;
    std::string Name = FileName;
    if (FileName.find('/') != std::string::npos) {
        Folder = ExtractFilePath(FileName);
        Name = ExtractFileName(FileName);
    }
    Folder = Folder.empty() ? std::string() : ExpandFileName(Folder);
    // Qt cannot open a folder whose name is not text; it then shows the nearest folder above that it can,
    // and the proposal with its path from there, which is where it goes.
    std::string Shown = Folder;
    while (DirectoryExists(Shown) && !QFileInfo(DisplayText(Shown)).isDir())
        Shown = ExtractFileDir(Shown);
    if (!Shown.empty())
        Dialog.setDirectory(DisplayText(Shown));
    if (!Name.empty()) {
        const std::string Proposal =
            JoinPath(Folder.empty() ? NativeName(Dialog.directory().absolutePath()) : Folder, Name);
        Dialog.selectFile(DisplayText(Shown == Folder ? Name : Proposal));
        Dialog.Propose(Proposal);
    }

    if (const TFileDialogHook& Hook = FileDialogHook())
        AnswerWhenListed(Dialog, Hook);
    if (Dialog.exec() != QDialog::Accepted)
        return false;
    const QStringList Chosen = Dialog.selectedFiles();
    if (Chosen.isEmpty())
        return false;
    FileName = Dialog.BytesOf(Chosen.front());
    return true;
}

void SetFileDialogHookForTesting(TFileDialogHook Hook) {
    FileDialogHook() = std::move(Hook);
}

} // namespace platform
