#include "Dialogs.h"

#include "UiTestHelpers.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest/QTest>
#include <algorithm>
#include <gtest/gtest.h>

using namespace platform;

namespace {

TEST(ShowMessageBox, IsAPlainBoxWithTheApplicationTitleAndOneButton) {
    auto Box = uitest::AnswerPlainBox();
    ShowMessageBox("Error during read");
    EXPECT_TRUE(Box->Shown);
    EXPECT_EQ(Box->Title, "Quarnel");
    EXPECT_EQ(Box->Text, "Error during read");
    EXPECT_EQ(Box->ButtonCount, 1);
}

TEST(ShowMessageBox, EnterPressesOk) {
    bool Answered = false;
    testsupport::AnswerNextModal([&](QWidget* Modal) {
        Answered = true;
        QApplication::setActiveWindow(Modal);
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : Modal, Qt::Key_Return);
    });
    ShowMessageBox("Not supported format");
    EXPECT_TRUE(Answered);
}

TEST(ShowMessageBox, KeepsTheTextAsItIs) {
    auto Box = uitest::AnswerPlainBox();
    ShowMessageBox("Wrong data in \"Unkdown\" field <b>");
    EXPECT_EQ(Box->Text, "Wrong data in \"Unkdown\" field <b>");
}

// The box as the user saw it, and the answer given.
struct TSeenDialog {
    QString Title, Text;
    QMessageBox::Icon Icon = QMessageBox::NoIcon;
    QStringList Captions; // left to right
};

// Enter: Tabs presses of Tab from the button that has the focus when the box comes up, then Return.
enum class Answer { Click, Esc, CloseBox, Enter };

struct DlgCase {
    const char* Name;
    std::vector<TMsgDlgBtn> Buttons;
    Answer How;
    const char* Clicked; // for Answer::Click
    int Expected;
    int Tabs = 0; // for Answer::Enter
};

class MessageDlgAnswers : public ::testing::TestWithParam<DlgCase> {};

int Ask(const std::vector<TMsgDlgBtn>& B) {
    const QString Msg = "Palette texture with alpha.\r\nDo you want to save it as RGBA?";
    switch (B.size()) {
    case 2: return MessageDlg(Msg, mtConfirmation, {B[0], B[1]});
    case 4: return MessageDlg(Msg, mtConfirmation, {B[0], B[1], B[2], B[3]});
    default: return MessageDlg(Msg, mtConfirmation, {B[0]});
    }
}

TEST_P(MessageDlgAnswers, GiveTheResultOfTheButtonOrCancelForAClosedBox) {
    const DlgCase& C = GetParam();
    TSeenDialog Seen;
    testsupport::AnswerNextModal([&](QWidget* Modal) {
        auto* Box = qobject_cast<QMessageBox*>(Modal);
        ASSERT_NE(Box, nullptr);
        Seen.Title = Box->windowTitle();
        Seen.Text = Box->text();
        Seen.Icon = Box->icon();
        auto Buttons = Box->findChildren<QPushButton*>();
        std::sort(Buttons.begin(), Buttons.end(), [](auto* A, auto* B) { return A->x() < B->x(); });
        for (auto* Button : Buttons)
            Seen.Captions << Button->text();
        switch (C.How) {
        case Answer::Click: EXPECT_TRUE(testsupport::ClickButton(Box, C.Clicked)); break;
        case Answer::Esc: QTest::keyClick(Box, Qt::Key_Escape); break;
        case Answer::CloseBox: Box->close(); break;
        case Answer::Enter:
            QApplication::setActiveWindow(Box);
            for (int I = 0; I < C.Tabs; ++I)
                QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : Box, Qt::Key_Tab);
            QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : Box, Qt::Key_Return);
            break;
        }
    });
    EXPECT_EQ(Ask(C.Buttons), C.Expected) << C.Name;
    EXPECT_EQ(Seen.Title, "Confirm");
    EXPECT_EQ(Seen.Icon, QMessageBox::Question);
    EXPECT_EQ(Seen.Text, "Palette texture with alpha.\r\nDo you want to save it as RGBA?");
    QStringList Asked;
    const char* Names[] = {"&Yes", "&No", "OK", "Cancel", "&Abort", "&Retry", "&Ignore", "&All", "N&o to All",
                           "Yes to &All"};
    for (TMsgDlgBtn B : C.Buttons)
        Asked << Names[B];
    EXPECT_EQ(Seen.Captions, Asked);
}

const std::vector<TMsgDlgBtn> YesNo{mbYes, mbNo};
const std::vector<TMsgDlgBtn> Batch{mbYes, mbNo, mbNoToAll, mbYesToAll};

INSTANTIATE_TEST_SUITE_P(
    Boxes, MessageDlgAnswers,
    ::testing::Values(DlgCase{"Yes", YesNo, Answer::Click, "&Yes", mrYes},
                      DlgCase{"No", YesNo, Answer::Click, "&No", mrNo},
                      DlgCase{"Closed", YesNo, Answer::CloseBox, "", mrCancel},
                      // Esc presses No when there is no Cancel button, as in the class library.
                      DlgCase{"Esc", YesNo, Answer::Esc, "", mrNo},
                      DlgCase{"BatchYes", Batch, Answer::Click, "&Yes", mrYes},
                      DlgCase{"BatchNoToAll", Batch, Answer::Click, "N&o to All", mrNoToAll},
                      DlgCase{"BatchYesToAll", Batch, Answer::Click, "Yes to &All", mrYesToAll},
                      DlgCase{"BatchClosed", Batch, Answer::CloseBox, "", mrCancel},
                      DlgCase{"Ok", {mbOK}, Answer::Click, "OK", mrOk},
                      // The default button has the focus, and Enter presses whichever button has it.
                      DlgCase{"EnterOnTheDefault", YesNo, Answer::Enter, "", mrYes, 0},
                      DlgCase{"TabToNoAndEnter", YesNo, Answer::Enter, "", mrNo, 1},
                      DlgCase{"BatchTabTwiceAndEnter", Batch, Answer::Enter, "", mrNoToAll, 2},
                      DlgCase{"BatchTabThriceAndEnter", Batch, Answer::Enter, "", mrYesToAll, 3}),
    [](const auto& Info) { return std::string(Info.param.Name); });

TEST(MessageDlg, CaptionsFollowTheType) {
    const std::pair<TMsgDlgType, QString> Cases[] = {
        {mtWarning, "Warning"}, {mtError, "Error"}, {mtInformation, "Information"}, {mtCustom, "Quarnel"}};
    for (const auto& [Type, Caption] : Cases) {
        QString Title;
        testsupport::AnswerNextModal([&](QWidget* Modal) {
            Title = Modal->windowTitle();
            testsupport::ClickButton(Modal, "OK");
        });
        EXPECT_EQ(MessageDlg("x", Type, {mbOK}), mrOk);
        EXPECT_EQ(Title, Caption);
    }
}

// ------------------------------------------------------------------------------------------ file dialogs

void WriteFile(const QString& Path, const QByteArray& Data = "x") {
    QFile F(Path);
    ASSERT_TRUE(F.open(QIODevice::WriteOnly));
    F.write(Data);
}

struct TSeenFileDialog {
    bool Shown = false;
    QString Directory, Proposed, Filter;
    QStringList Filters;
};

QPushButton* AcceptButton(QFileDialog* Dialog) {
    auto* Buttons = Dialog->findChild<QDialogButtonBox*>("buttonBox");
    return Buttons ? Buttons->button(Dialog->acceptMode() == QFileDialog::AcceptSave ? QDialogButtonBox::Save
                                                                                     : QDialogButtonBox::Open)
                   : nullptr;
}

// Types Name into the file-name field. The dialog lists its folder on a thread of its own and may refuse
// a name typed before that is done, so the typing is repeated until the dialog takes it.
void TypeName(QFileDialog* Dialog, const QString& Name) {
    auto* Edit = Dialog->findChild<QLineEdit*>("fileNameEdit");
    QPushButton* Accept = AcceptButton(Dialog);
    ASSERT_NE(Edit, nullptr);
    ASSERT_NE(Accept, nullptr);
    // Typing goes to the focused field of the active dialog, as the user's typing does.
    QApplication::setActiveWindow(Dialog);
    Edit->setFocus();
    const bool Taken = QTest::qWaitFor(
        [&]() {
            Edit->selectAll();
            QTest::keyClick(Edit, Qt::Key_Delete);
            QTest::keyClicks(Edit, Name);
            return Accept->isEnabled();
        },
        5000);
    EXPECT_TRUE(Taken) << Name.toStdString();
}

// Types Name and presses Enter, as a user would. Question, when given, answers the box that the dialog is
// expected to raise over itself.
void AnswerByTyping(TSeenFileDialog& Seen, const QString& Name, testsupport::TModalAnswer Question = {}) {
    testsupport::AnswerNextModal([&Seen, Name, Question](QWidget* Modal) {
        auto* Dialog = qobject_cast<QFileDialog*>(Modal);
        ASSERT_NE(Dialog, nullptr);
        Seen.Shown = true;
        Seen.Directory = Dialog->directory().absolutePath();
        Seen.Filters = Dialog->nameFilters();
        auto* Edit = Dialog->findChild<QLineEdit*>("fileNameEdit");
        ASSERT_NE(Edit, nullptr);
        Seen.Proposed = Edit->text();
        TypeName(Dialog, Name);
        if (Question)
            testsupport::AnswerNextModal(Question);
        QTest::keyClick(Edit, Qt::Key_Return);
    });
}

// Presses the button of a standard message box that has Role.
void PressRole(QWidget* Modal, QMessageBox::ButtonRole Role) {
    auto* Box = qobject_cast<QMessageBox*>(Modal);
    ASSERT_NE(Box, nullptr);
    for (auto* Button : Box->buttons())
        if (Box->buttonRole(Button) == Role) {
            QTest::mouseClick(Button, Qt::LeftButton);
            return;
        }
    ADD_FAILURE() << "no button of that role";
}

TEST(SaveDialog, GivesTheFullPathOfTheTypedName) {
    QTemporaryDir Dir;
    TSaveDialog Dialog;
    Dialog.InitialDir = Dir.path();
    Dialog.Filter = "TGA Files|*.tga";
    Dialog.FileName = Dir.filePath("wall.tga");
    TSeenFileDialog Seen;
    AnswerByTyping(Seen, "stone.tga");
    ASSERT_TRUE(Dialog.Execute());
    EXPECT_EQ(Dialog.FileName, QDir(Dir.path()).absoluteFilePath("stone.tga"));
    EXPECT_EQ(Seen.Directory, QDir(Dir.path()).absolutePath());
    EXPECT_EQ(Seen.Proposed, "wall.tga");
    EXPECT_EQ(Seen.Filters, QStringList{"TGA Files (*.tga)"});
}

TEST(SaveDialog, NoExtensionIsAddedAndSeveralFiltersAreKept) {
    QTemporaryDir Dir;
    TSaveDialog Dialog;
    Dialog.InitialDir = Dir.path();
    Dialog.Filter = "TEX Files|*.tex|Pictures|*.tga;*.jpg";
    TSeenFileDialog Seen;
    AnswerByTyping(Seen, "plain");
    ASSERT_TRUE(Dialog.Execute());
    EXPECT_EQ(Dialog.FileName, QDir(Dir.path()).absoluteFilePath("plain"));
    EXPECT_EQ(Seen.Filters, (QStringList{"TEX Files (*.tex)", "Pictures (*.tga *.jpg)"}));
}

TEST(SaveDialog, AsksBeforeAnExistingFileOnlyWithTheOverwritePrompt) {
    QTemporaryDir Dir;
    WriteFile(Dir.filePath("old.tga"));
    for (const bool Prompt : {true, false}) {
        TSaveDialog Dialog;
        Dialog.InitialDir = Dir.path();
        Dialog.Options = Prompt ? (ofOverwritePrompt | ofHideReadOnly | ofEnableSizing) : ofHideReadOnly;
        TSeenFileDialog Seen;
        bool Asked = false;
        testsupport::TModalAnswer Question;
        if (Prompt)
            Question = [&](QWidget* Modal) {
                Asked = true;
                PressRole(Modal, QMessageBox::YesRole);
            };
        AnswerByTyping(Seen, "old.tga", Question);
        ASSERT_TRUE(Dialog.Execute()) << Prompt;
        EXPECT_EQ(Asked, Prompt);
        EXPECT_EQ(Dialog.FileName, QDir(Dir.path()).absoluteFilePath("old.tga"));
    }
}

TEST(SaveDialog, AnsweringNoToTheOverwriteQuestionKeepsTheDialogOpen) {
    QTemporaryDir Dir;
    WriteFile(Dir.filePath("old.tga"));
    TSaveDialog Dialog;
    Dialog.InitialDir = Dir.path();
    Dialog.Options = ofOverwritePrompt;
    bool StillOpen = false;
    testsupport::AnswerNextModal([&](QWidget* Modal) {
        auto* Edit = Modal->findChild<QLineEdit*>("fileNameEdit");
        ASSERT_NE(Edit, nullptr);
        TypeName(qobject_cast<QFileDialog*>(Modal), "old.tga");
        testsupport::AnswerNextModal([](QWidget* Question) { PressRole(Question, QMessageBox::NoRole); });
        QTest::keyClick(Edit, Qt::Key_Return);
        StillOpen = Modal->isVisible();
        QTest::keyClick(Modal, Qt::Key_Escape);
    });
    EXPECT_FALSE(Dialog.Execute());
    EXPECT_TRUE(StillOpen);
}

TEST(SaveDialog, CancelledLeavesTheProposedName) {
    TSaveDialog Dialog;
    Dialog.FileName = "/tmp/proposed.tga";
    testsupport::AnswerNextModal([](QWidget* Modal) { QTest::keyClick(Modal, Qt::Key_Escape); });
    EXPECT_FALSE(Dialog.Execute());
    EXPECT_EQ(Dialog.FileName, "/tmp/proposed.tga");
}

// Presses the first button of any box that comes up over Outer, for as long as the guard lives.
std::unique_ptr<QTimer> AnswerAnyBoxOver(QWidget* Outer, bool& Answered) {
    auto Timer = std::make_unique<QTimer>();
    Timer->setInterval(5);
    QObject::connect(Timer.get(), &QTimer::timeout, [Outer, &Answered]() {
        QWidget* Modal = QApplication::activeModalWidget();
        if (Modal && Modal != Outer && Modal->isVisible()) {
            Answered = true;
            const auto Buttons = Modal->findChildren<QAbstractButton*>();
            if (!Buttons.isEmpty())
                QTest::mouseClick(Buttons.front(), Qt::LeftButton);
        }
    });
    Timer->start();
    return Timer;
}

TEST(OpenDialog, WithFileMustExistOnlyAnExistingFileIsTaken) {
    QTemporaryDir Dir;
    WriteFile(Dir.filePath("alpha.tga"));
    TOpenDialog Dialog;
    Dialog.InitialDir = Dir.path();
    Dialog.Filter = "TGA Files|*.tga";
    Dialog.Options = ofHideReadOnly | ofFileMustExist;
    bool StayedForMissing = false;
    testsupport::AnswerNextModal([&](QWidget* Modal) {
        auto* FileDialog = qobject_cast<QFileDialog*>(Modal);
        ASSERT_NE(FileDialog, nullptr);
        auto* Edit = Modal->findChild<QLineEdit*>("fileNameEdit");
        ASSERT_NE(Edit, nullptr);
        QApplication::setActiveWindow(FileDialog);
        Edit->setFocus();
        QTest::keyClicks(Edit, "missing.tga");
        {
            // The dialog either refuses the name at once or says so in a box of its own.
            bool Warned = false;
            auto Guard = AnswerAnyBoxOver(Modal, Warned);
            QTest::keyClick(Edit, Qt::Key_Return);
        }
        StayedForMissing = Modal->isVisible();
        TypeName(FileDialog, "alpha.tga");
        QTest::keyClick(Edit, Qt::Key_Return);
    });
    ASSERT_TRUE(Dialog.Execute());
    EXPECT_TRUE(StayedForMissing);
    EXPECT_EQ(Dialog.FileName, QDir(Dir.path()).absoluteFilePath("alpha.tga"));
}

} // namespace
