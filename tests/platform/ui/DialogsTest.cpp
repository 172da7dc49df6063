/*
 * Drives the message boxes and the open and save dialogs through their real modal windows, with
 * key presses and clicks. A modal call does not return until its window closes, so the tests first
 * register an answer, then make the call, and check afterwards what the answer recorded. The
 * answer runs inside the modal call and writes to the test's locals by reference; it also has to
 * close the window, or the call would go on waiting. The later tests turn to file names whose
 * bytes are not valid UTF-8, which a QString cannot carry unchanged.
 */
#include "Dialogs.h"

#include "FileNames.h"
#include "TexFixtures.h"
#include "UiTestHelpers.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest/QTest>
#include <algorithm>
#include <cstdio>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace platform;

namespace {

TEST(ShowMessageBox, IsAPlainBoxWithTheApplicationTitleAndOneButton) {
    // Registered before the call, since ShowMessageBox blocks; the recorded values are read only
    // once it has returned.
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
        // QApplication::focusWidget() knows only the active window's focus, so the box is made
        // active first. If nothing has the focus, the key goes to the box itself.
        QApplication::setActiveWindow(Modal);
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : Modal, Qt::Key_Return);
    });
    ShowMessageBox("Not supported format");
    EXPECT_TRUE(Answered);
}

TEST(ShowMessageBox, KeepsTheTextAsItIs) {
    auto Box = uitest::AnswerPlainBox();
    // Quotes and tag-like characters are what a rich-text label could swallow or restyle; the
    // expected string must stay identical to this one, odd spelling included.
    ShowMessageBox("Wrong data in \"Unkdown\" field <b>");
    EXPECT_EQ(Box->Text, "Wrong data in \"Unkdown\" field <b>");
}

// The box as the user saw it, and the answer given.
struct TSeenDialog {
    QString Title, Text;
    // Starts at a value the test does not expect, so a box that never came up cannot pass the icon
    // check.
    QMessageBox::Icon Icon = QMessageBox::NoIcon;
    QStringList Captions; // left to right
};

// Enter: Tabs presses of Tab from the button that has the focus when the box comes up, then Return.
enum class Answer { Click, Esc, CloseBox, Enter };

// One row of the table below. Clicked matters only to Answer::Click and Tabs only to
// Answer::Enter; the other rows pass an empty caption and leave Tabs at 0. Expected is the mr
// value that MessageDlg must return.
struct DlgCase {
    const char* Name;
    std::vector<TMsgDlgBtn> Buttons;
    Answer How;
    const char* Clicked; // for Answer::Click
    int Expected;
    int Tabs = 0; // for Answer::Enter
};
// GoogleTest finds this by argument-dependent lookup and prints the row's name in messages;
// without it, a failure would show the struct as raw bytes.
inline void PrintTo(const DlgCase& C, std::ostream* Out) {
    *Out << C.Name;
}

class MessageDlgAnswers : public ::testing::TestWithParam<DlgCase> {};

// The button set is written as a braced list, whose length is fixed in the source, so each size in
// use has its own case. B must hold at least one button. A row with a length other than 1, 2 or 4
// needs a new case, because the default passes on the first button alone.
int Ask(const std::vector<TMsgDlgBtn>& B) {
    const QString Msg = "Palette texture with alpha.\r\nDo you want to save it as RGBA?";
    switch (B.size()) {
    case 2:
        return MessageDlg(Msg, mtConfirmation, {B[0], B[1]});
    case 4:
        return MessageDlg(Msg, mtConfirmation, {B[0], B[1], B[2], B[3]});
    default:
        return MessageDlg(Msg, mtConfirmation, {B[0]});
    }
}

TEST_P(MessageDlgAnswers, GiveTheResultOfTheButtonOrCancelForAClosedBox) {
    const DlgCase& C = GetParam();
    TSeenDialog Seen;
    testsupport::AnswerNextModal([&](QWidget* Modal) {
        auto* Box = qobject_cast<QMessageBox*>(Modal);
        // A failed ASSERT returns from the enclosing function, here the lambda and not the test;
        // that is also why the lambda must return void.
        ASSERT_NE(Box, nullptr);
        Seen.Title = Box->windowTitle();
        Seen.Text = Box->text();
        Seen.Icon = Box->icon();
        auto Buttons = Box->findChildren<QPushButton*>();
        // findChildren follows the object tree, not the screen. Sorting by x gives the visual
        // order, which is what the captions are compared in.
        std::sort(Buttons.begin(), Buttons.end(), [](auto* A, auto* B) { return A->x() < B->x(); });
        for (auto* Button : Buttons)
            Seen.Captions << Button->text();
        switch (C.How) {
        case Answer::Click:
            EXPECT_TRUE(testsupport::ClickButton(Box, C.Clicked));
            break;
        case Answer::Esc:
            QTest::keyClick(Box, Qt::Key_Escape);
            break;
        case Answer::CloseBox:
            Box->close();
            break;
        case Answer::Enter:
            QApplication::setActiveWindow(Box);
            // The focus moves with each Tab, so the target is looked up again for every key. With
            // the Batch buttons and Tabs = 2 it goes from Yes to No to No to All, and Return then
            // yields mrNoToAll.
            for (int I = 0; I < C.Tabs; ++I)
                QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : Box, Qt::Key_Tab);
            QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : Box, Qt::Key_Return);
            break;
        }
    });
    // Blocks until the lambda above has closed the box, so Seen is complete when the next lines
    // read it.
    EXPECT_EQ(Ask(C.Buttons), C.Expected) << C.Name;
    EXPECT_EQ(Seen.Title, "Confirm");
    EXPECT_EQ(Seen.Icon, QMessageBox::Question);
    EXPECT_EQ(Seen.Text, "Palette texture with alpha.\r\nDo you want to save it as RGBA?");
    QStringList Asked;
    // Indexed by the value of TMsgDlgBtn, so the captions must stand in the enumerators' order. A
    // YesNo row looks up mbYes and mbNo and expects the captions "&Yes" and "&No", in that order.
    const char* Names[] = {"&Yes",   "&No",     "OK",   "Cancel",     "&Abort",
                           "&Retry", "&Ignore", "&All", "N&o to All", "Yes to &All"};
    for (TMsgDlgBtn B : C.Buttons)
        Asked << Names[B];
    EXPECT_EQ(Seen.Captions, Asked);
}

const std::vector<TMsgDlgBtn> YesNo{mbYes, mbNo};
// The order counts twice: it is the expected order on screen, and the Tabs counts of the Enter
// rows step through it. Moving a button means changing those rows too.
const std::vector<TMsgDlgBtn> Batch{mbYes, mbNo, mbNoToAll, mbYesToAll};

// Closing the box and pressing Esc are separate cases: with the same Yes and No buttons the first
// gives mrCancel and the second mrNo. The lambda at the end makes each Name part of the test's
// name, so names must be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Boxes, MessageDlgAnswers,
    ::testing::Values(
        DlgCase{"Yes", YesNo, Answer::Click, "&Yes", mrYes}, DlgCase{"No", YesNo, Answer::Click, "&No", mrNo},
        DlgCase{"Closed", YesNo, Answer::CloseBox, "", mrCancel},
        // Esc presses No when there is no Cancel button, as in the class library.
        DlgCase{"Esc", YesNo, Answer::Esc, "", mrNo}, DlgCase{"BatchYes", Batch, Answer::Click, "&Yes", mrYes},
        DlgCase{"BatchNoToAll", Batch, Answer::Click, "N&o to All", mrNoToAll},
        DlgCase{"BatchYesToAll", Batch, Answer::Click, "Yes to &All", mrYesToAll},
        DlgCase{"BatchClosed", Batch, Answer::CloseBox, "", mrCancel}, DlgCase{"Ok", {mbOK}, Answer::Click, "OK", mrOk},
        // The default button has the focus, and Enter presses whichever button has it.
        DlgCase{"EnterOnTheDefault", YesNo, Answer::Enter, "", mrYes, 0},
        DlgCase{"TabToNoAndEnter", YesNo, Answer::Enter, "", mrNo, 1},
        DlgCase{"BatchTabTwiceAndEnter", Batch, Answer::Enter, "", mrNoToAll, 2},
        DlgCase{"BatchTabThriceAndEnter", Batch, Answer::Enter, "", mrYesToAll, 3}),
    [](const auto& Info) { return std::string(Info.param.Name); });

TEST(MessageDlg, CaptionsFollowTheType) {
    // mtConfirmation is covered by the parameterised test above. mtCustom has no caption of its
    // own and shows the same title as ShowMessageBox.
    const std::pair<TMsgDlgType, QString> Cases[] = {
        {mtWarning, "Warning"}, {mtError, "Error"}, {mtInformation, "Information"}, {mtCustom, "Quarnel"}};
    for (const auto& [Type, Caption] : Cases) {
        QString Title;
        // Registered anew on each turn, ahead of the call it answers. The title has to be read
        // before the click, while the box is still up.
        testsupport::AnswerNextModal([&](QWidget* Modal) {
            Title = Modal->windowTitle();
            testsupport::ClickButton(Modal, "OK");
        });
        EXPECT_EQ(MessageDlg("x", Type, {mbOK}), mrOk);
        EXPECT_EQ(Title, Caption);
    }
}

using testsupport::AcceptButton;
using testsupport::AnswerNextFileDialog;
using testsupport::FileNameField;
using testsupport::TypeFileName;

// The dialogs hold paths as byte strings while Qt's helpers give QString; toStdString encodes as
// UTF-8.
std::string Bytes(const QString& Path) {
    return Path.toStdString();
}

// Creates a file by one of two routes, chosen by IsTextName. A name such as "caf\xE9.tga" is not
// valid UTF-8: converting it to QString would replace the lone byte, and QFile would then create a
// file with another name.
void WriteFile(const std::string& Path, const QByteArray& Data = "x") {
    QFile F(QString::fromStdString(Path));
    if (IsTextName(Path)) {
        ASSERT_TRUE(F.open(QIODevice::WriteOnly)) << Path;
        F.write(Data);
        return;
    }
    // Qt cannot name such a file: the system's own call does.
    FILE* Out = std::fopen(Path.c_str(), "wb");
    ASSERT_NE(Out, nullptr) << Path;
    std::fwrite(Data.constData(), 1, size_t(Data.size()), Out);
    std::fclose(Out);
}

// Filled in while the dialog is up. AnswerByAccepting does not record Filters, so tests that use
// it must not check them.
struct TSeenFileDialog {
    bool Shown = false;
    QString Directory, Proposed;
    QStringList Filters;
};

// Types Name and presses Enter, as a user would. Question, when given, answers the box that the dialog is
// expected to raise over itself.
void AnswerByTyping(TSeenFileDialog& Seen, const QString& Name, testsupport::TModalAnswer Question = {}) {
    // The lambda runs after this function has returned, so Name and Question are captured by
    // value. Seen is captured by reference and must outlive the Execute call that follows.
    AnswerNextFileDialog([&Seen, Name, Question](QFileDialog& Dialog) {
        Seen.Shown = true;
        Seen.Directory = Dialog.directory().absolutePath();
        Seen.Filters = Dialog.nameFilters();
        ASSERT_NE(FileNameField(Dialog), nullptr);
        // Read before typing, which puts Name in place of the proposal.
        Seen.Proposed = FileNameField(Dialog)->text();
        TypeFileName(Dialog, Name);
        // Must be registered before Return is pressed: the question comes up inside that key
        // press, which does not return until the box is answered.
        if (Question)
            testsupport::AnswerNextModal(Question);
        QTest::keyClick(FileNameField(Dialog), Qt::Key_Return);
    });
}

// Presses Save or Open on whatever the dialog shows, as a user who takes the proposal.
void AnswerByAccepting(TSeenFileDialog& Seen) {
    AnswerNextFileDialog([&Seen](QFileDialog& Dialog) {
        Seen.Shown = true;
        Seen.Directory = Dialog.directory().absolutePath();
        Seen.Proposed = FileNameField(Dialog)->text();
        ASSERT_NE(AcceptButton(Dialog), nullptr);
        QTest::mouseClick(AcceptButton(Dialog), Qt::LeftButton);
        // A dialog that is still open would keep Execute from returning, so it is rejected here
        // and the test fails instead of hanging.
        if (Dialog.isVisible()) {
            ADD_FAILURE() << "the dialog did not take " << Seen.Proposed.toStdString();
            Dialog.reject();
        }
    });
}

// Presses the button of a standard message box that has Role.
void PressRole(QWidget* Modal, QMessageBox::ButtonRole Role) {
    // Finds the button by role rather than caption, so the tests do not depend on the wording or
    // language of the box. The first button with the role is pressed.
    auto* Box = qobject_cast<QMessageBox*>(Modal);
    ASSERT_NE(Box, nullptr);
    for (auto* Button : Box->buttons())
        if (Box->buttonRole(Button) == Role) {
            QTest::mouseClick(Button, Qt::LeftButton);
            return;
        }
    ADD_FAILURE() << "no button of that role";
}

// The hook meets the dialog as the user does: up, modal, its folder listed and the proposal in the field,
// so an answer never races the dialog's own listing.
TEST(FileDialog, TheHookAnswersTheShownDialogOnceItsFolderIsListed) {
    QTemporaryDir Dir;
    for (const char* Name : {"a.tga", "b.tga", "c.txt"})
        WriteFile(Bytes(Dir.filePath(Name)));
    TSaveDialog Dialog;
    Dialog.Filter = "TGA Files|*.tga";
    // InitialDir is left unset, so the folder shown has to come from this path.
    Dialog.FileName = Bytes(Dir.filePath("wall.tga"));
    bool Visible = false, Modal = false;
    // -1 tells a list view that was not found from a folder listed as empty, which would give 0.
    int Listed = -1;
    QString Field;
    AnswerNextFileDialog([&](QFileDialog& Shown) {
        Visible = Shown.isVisible();
        Modal = QApplication::activeModalWidget() == &Shown;
        // "listView" is the object name Qt gives the list inside its own file dialog. Counting
        // under the root index covers only the folder shown, where the filter leaves a.tga and
        // b.tga and drops c.txt.
        if (auto* List = Shown.findChild<QListView*>("listView"))
            Listed = List->model()->rowCount(List->rootIndex());
        Field = FileNameField(Shown)->text();
        Shown.reject();
    });
    EXPECT_FALSE(Dialog.Execute());
    EXPECT_TRUE(Visible);
    EXPECT_TRUE(Modal);
    EXPECT_EQ(Listed, 2) << "the two TGA files of the folder";
    EXPECT_EQ(Field, "wall.tga");
    EXPECT_EQ(testsupport::UnansweredFileDialogs(), 0);
}

TEST(SaveDialog, GivesTheFullPathOfTheTypedName) {
    QTemporaryDir Dir;
    TSaveDialog Dialog;
    Dialog.InitialDir = Bytes(Dir.path());
    Dialog.Filter = "TGA Files|*.tga";
    Dialog.FileName = Bytes(Dir.filePath("wall.tga"));
    TSeenFileDialog Seen;
    AnswerByTyping(Seen, "stone.tga");
    ASSERT_TRUE(Dialog.Execute());
    // The typed name replaces only the last part of the path; the folder is the one the dialog
    // showed.
    EXPECT_EQ(Dialog.FileName, Bytes(QDir(Dir.path()).absoluteFilePath("stone.tga")));
    EXPECT_EQ(Seen.Directory, QDir(Dir.path()).absolutePath());
    EXPECT_EQ(Seen.Proposed, "wall.tga");
    EXPECT_EQ(Seen.Filters, QStringList{"TGA Files (*.tga)"});
}

TEST(SaveDialog, NoExtensionIsAddedAndSeveralFiltersAreKept) {
    QTemporaryDir Dir;
    TSaveDialog Dialog;
    Dialog.InitialDir = Bytes(Dir.path());
    // Descriptions and patterns alternate between bars, and semicolons separate the patterns of
    // one entry. "Pictures|*.tga;*.jpg" becomes "Pictures (*.tga *.jpg)" in Qt's form.
    Dialog.Filter = "TEX Files|*.tex|Pictures|*.tga;*.jpg";
    TSeenFileDialog Seen;
    AnswerByTyping(Seen, "plain");
    ASSERT_TRUE(Dialog.Execute());
    // The first filter is *.tex, yet the name comes back without an extension.
    EXPECT_EQ(Dialog.FileName, Bytes(QDir(Dir.path()).absoluteFilePath("plain")));
    // The outer parentheses keep the preprocessor from taking the comma in the braces as a
    // separator between macro arguments.
    EXPECT_EQ(Seen.Filters, (QStringList{"TEX Files (*.tex)", "Pictures (*.tga *.jpg)"}));
}

TEST(SaveDialog, AsksBeforeAnExistingFileOnlyWithTheOverwritePrompt) {
    QTemporaryDir Dir;
    WriteFile(Bytes(Dir.filePath("old.tga")));
    for (const bool Prompt : {true, false}) {
        TSaveDialog Dialog;
        Dialog.InitialDir = Bytes(Dir.path());
        Dialog.Options = Prompt ? (ofOverwritePrompt | ofHideReadOnly | ofEnableSizing) : ofHideReadOnly;
        TSeenFileDialog Seen;
        bool Asked = false;
        // Stays empty when no prompt is wanted; AnswerByTyping then registers no answer for a
        // second box.
        testsupport::TModalAnswer Question;
        if (Prompt)
            Question = [&](QWidget* Modal) {
                Asked = true;
                PressRole(Modal, QMessageBox::YesRole);
            };
        AnswerByTyping(Seen, "old.tga", Question);
        ASSERT_TRUE(Dialog.Execute()) << Prompt;
        EXPECT_EQ(Asked, Prompt);
        EXPECT_EQ(Dialog.FileName, Bytes(QDir(Dir.path()).absoluteFilePath("old.tga")));
    }
}

TEST(SaveDialog, AnsweringNoToTheOverwriteQuestionKeepsTheDialogOpen) {
    QTemporaryDir Dir;
    WriteFile(Bytes(Dir.filePath("old.tga")));
    TSaveDialog Dialog;
    Dialog.InitialDir = Bytes(Dir.path());
    Dialog.Options = ofOverwritePrompt;
    bool StillOpen = false;
    AnswerNextFileDialog([&](QFileDialog& Shown) {
        TypeFileName(Shown, "old.tga");
        testsupport::AnswerNextModal([](QWidget* Question) { PressRole(Question, QMessageBox::NoRole); });
        QTest::keyClick(FileNameField(Shown), Qt::Key_Return);
        // Return has come back, so the question is already answered. Visibility is read before
        // Esc, which closes the dialog and makes Execute give false.
        StillOpen = Shown.isVisible();
        QTest::keyClick(&Shown, Qt::Key_Escape);
    });
    EXPECT_FALSE(Dialog.Execute());
    EXPECT_TRUE(StillOpen);
}

TEST(SaveDialog, CancelledLeavesTheProposedName) {
    TSaveDialog Dialog;
    // Only a proposal: the test creates no such file and checks that the string survives the
    // cancel.
    Dialog.FileName = "/tmp/proposed.tga";
    AnswerNextFileDialog([](QFileDialog& Shown) { QTest::keyClick(&Shown, Qt::Key_Escape); });
    EXPECT_FALSE(Dialog.Execute());
    EXPECT_EQ(Dialog.FileName, "/tmp/proposed.tga");
}

// Presses the first button of any box that comes up over Outer, for as long as the guard lives.
std::unique_ptr<QTimer> AnswerAnyBoxOver(QWidget* Outer, bool& Answered) {
    // Polls every 5 ms instead of registering one answer, because a box may or may not appear. The
    // timer fires inside the box's own event loop, so it can answer while the key press that
    // raised the box is still waiting. Destroying the returned pointer stops the polling; Outer
    // and Answered must live until then.
    auto Timer = std::make_unique<QTimer>();
    Timer->setInterval(5);
    QObject::connect(Timer.get(), &QTimer::timeout, [Outer, &Answered]() {
        QWidget* Modal = QApplication::activeModalWidget();
        // The file dialog is itself the active modal widget when nothing covers it; without the
        // comparison with Outer its own buttons would be clicked.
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
    WriteFile(Bytes(Dir.filePath("alpha.tga")));
    TOpenDialog Dialog;
    Dialog.InitialDir = Bytes(Dir.path());
    Dialog.Filter = "TGA Files|*.tga";
    Dialog.Options = ofHideReadOnly | ofFileMustExist;
    bool StayedForMissing = false;
    AnswerNextFileDialog([&](QFileDialog& Shown) {
        TypeFileName(Shown, "missing.tga");
        {
            // The dialog either refuses the name at once or says so in a box of its own.
            bool Warned = false;
            // Declared after Warned, so it is destroyed first and never writes to a dead variable.
            // The inner scope ends the polling before the existing name is typed. Warned is not
            // checked, as either way of refusing will do.
            auto Guard = AnswerAnyBoxOver(&Shown, Warned);
            QTest::keyClick(FileNameField(Shown), Qt::Key_Return);
        }
        StayedForMissing = Shown.isVisible();
        TypeFileName(Shown, "alpha.tga");
        QTest::keyClick(FileNameField(Shown), Qt::Key_Return);
    });
    ASSERT_TRUE(Dialog.Execute());
    EXPECT_TRUE(StayedForMissing);
    EXPECT_EQ(Dialog.FileName, Bytes(QDir(Dir.path()).absoluteFilePath("alpha.tga")));
}

// A scratch folder holding a Latin-1 folder "dé" and whatever the test puts in it.
class ByteNames : public ::testing::Test {
protected:
    // Uses the system call because QDir could not create a folder with this byte in its name.
    void SetUp() override { ASSERT_EQ(mkdir(Latin1Folder().c_str(), 0755), 0); }
    // A \x escape takes in every hex digit that follows it; here the closing quote ends it, so the
    // byte is E9 alone.
    std::string Latin1Folder() const { return Root + "/d\xE9"; }
    testsupport::TScratchDir Dir; // QTemporaryDir cannot remove what it cannot name
    // Initialised from Dir, so it must be declared after it: members are built in the order of
    // declaration.
    const std::string Root = Dir.Path();
};

// Folder is either empty or starts with a slash, since the test appends it straight to Root and
// cuts off its first character for display.
struct TProposalCase {
    const char* Name;
    std::string Folder; // under the scratch folder
    std::string File;
};
inline void PrintTo(const TProposalCase& C, std::ostream* Out) {
    *Out << C.Name;
}

// Adds the parameter to the ByteNames fixture through the interface class, so that the plain
// TEST_F cases below can share the same fixture without one.
class ByteProposal : public ByteNames, public ::testing::WithParamInterface<TProposalCase> {};

// Taking the proposal as it stands gives back its bytes, whether Qt could open its folder or not. A folder
// it cannot open is not shown: the field then holds the path from the folder shown.
TEST_P(ByteProposal, TakenUnchangedKeepsItsBytes) {
    const TProposalCase& C = GetParam();
    const std::string Folder = Root + C.Folder;
    TSaveDialog Dialog;
    Dialog.InitialDir = Folder;
    Dialog.FileName = Folder + "/" + C.File;
    TSeenFileDialog Seen;
    AnswerByAccepting(Seen);
    ASSERT_TRUE(Dialog.Execute());
    EXPECT_EQ(Dialog.FileName, Folder + "/" + C.File);
    // For Latin1Folder, substr(1) drops the slash and the field should show the display text of
    // "d\xE9/caf\xE9.tga". When the folder is text, the file name alone is expected.
    EXPECT_EQ(Seen.Proposed, DisplayText(IsTextName(C.Folder) ? C.File : C.Folder.substr(1) + "/" + C.File));
    EXPECT_EQ(Seen.Directory, DisplayText(Root)) << "the folder shown";
}

// In BrokenUtf8File, C3 opens a two-byte sequence that "(" cannot complete, and FF occurs nowhere
// in UTF-8. TextFileInLatin1Folder has a plain file name, so there only the folder is not text.
INSTANTIATE_TEST_SUITE_P(Names, ByteProposal,
                         ::testing::Values(TProposalCase{"Latin1File", "", "caf\xE9.tga"},
                                           TProposalCase{"BrokenUtf8File", "", "x\xC3(\xFF.tga"},
                                           TProposalCase{"Latin1Folder", "/d\xE9", "caf\xE9.tga"},
                                           TProposalCase{"TextFileInLatin1Folder", "/d\xE9", "plain.tga"}),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// What the user types lands where the dialog says: a bare name in the folder shown, and a path that keeps
// the shown name of a folder that is not text in that very folder.
TEST_F(ByteNames, TypedNamesLandWhereTheDialogShows) {
    // The first name is valid UTF-8 and bare, so it lands in Root, the folder shown, although the
    // proposal lies in the Latin-1 folder. The second carries that folder's display text, which
    // must lead back to the byte E9 and not to a new folder with the displayed name.
    const QString Typed[] = {QString::fromUtf8("n\xC3\xA9w.tga"), DisplayText(Latin1Folder()) + "/new.tga"};
    const std::string Expected[] = {Root + "/n\xC3\xA9w.tga", Latin1Folder() + "/new.tga"};
    for (int Case = 0; Case < 2; ++Case) {
        TSaveDialog Dialog;
        Dialog.FileName = Latin1Folder() + "/caf\xE9.tga";
        TSeenFileDialog Seen;
        AnswerByTyping(Seen, Typed[Case]);
        ASSERT_TRUE(Dialog.Execute()) << Case;
        EXPECT_EQ(Dialog.FileName, Expected[Case]) << Case;
    }
}

// Qt sees no file under the decoded name, so it would replace the file without a word: the question comes
// all the same, and No keeps the dialog open.
TEST_F(ByteNames, AnExistingProposalIsAskedAboutAsAnyOtherFile) {
    const std::string Existing = Root + "/caf\xE9.tga";
    WriteFile(Existing);
    for (const bool Replace : {false, true}) {
        TSaveDialog Dialog;
        Dialog.Options = ofOverwritePrompt | ofHideReadOnly | ofEnableSizing;
        Dialog.FileName = Existing;
        QString Question;
        bool StillOpen = false;
        AnswerNextFileDialog([&](QFileDialog& Shown) {
            // Registered before the click on the accept button, which waits inside the question
            // until this has run.
            testsupport::AnswerNextModal([&](QWidget* Box) {
                Question = testsupport::ModalText(Box);
                PressRole(Box, Replace ? QMessageBox::YesRole : QMessageBox::NoRole);
            });
            QTest::mouseClick(AcceptButton(Shown), Qt::LeftButton);
            StillOpen = Shown.isVisible();
            // After No the dialog is still up and has to be rejected for Execute to return false;
            // after Yes it has closed by itself and Execute returns true.
            if (StillOpen)
                Shown.reject();
        });
        EXPECT_EQ(Dialog.Execute(), Replace);
        // Goes through QFileDialog::tr so that the expected wording follows Qt's own, translated
        // or not. The name in it is the display text of the bare file name, without its folder.
        EXPECT_EQ(Question,
                  QFileDialog::tr("%1 already exists.\nDo you want to replace it?").arg(DisplayText("caf\xE9.tga")));
        EXPECT_EQ(StillOpen, !Replace);
        if (Replace) {
            EXPECT_EQ(Dialog.FileName, Existing);
        }
    }
}

} // namespace
