// Answering modal boxes from tests: a timer waits for the next modal widget and hands it to the answer,
// which clicks, types or closes as a user would. Arm it before the call that opens the box. The file
// dialogs are answered through the platform's hook instead, which their own Execute runs once the dialog
// is up and has listed its folder.
#pragma once

#include "Dialogs.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QWidget>
#include <QtTest/QTest>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

namespace testsupport {

using TModalAnswer = std::function<void(QWidget* Modal)>;
using TFileDialogAnswer = std::function<void(QFileDialog& Dialog)>;

// File-dialog answers not yet used, and how many dialogs found none left or were left open by theirs (each
// was cancelled, so that a broken test fails instead of hanging).
inline std::deque<TFileDialogAnswer>& PendingFileDialogAnswers() {
    static std::deque<TFileDialogAnswer> Answers;
    return Answers;
}
inline int& UnansweredFileDialogs() {
    static int Count = 0;
    return Count;
}

// Answers still armed; a test's answers must not outlive it (they hold references to its locals).
inline std::vector<QPointer<QTimer>>& PendingAnswers() {
    static std::vector<QPointer<QTimer>> Timers;
    return Timers;
}

// Disarms every answer that has not fired. GuiTestMain calls it after each test.
inline void CancelPendingAnswers() {
    for (auto& Timer : PendingAnswers())
        if (Timer) {
            Timer->stop();
            delete Timer.data();
        }
    PendingAnswers().clear();
    PendingFileDialogAnswers().clear();
    UnansweredFileDialogs() = 0;
    platform::SetFileDialogHookForTesting(nullptr);
}

// Answers the next file dialog that opens; answers queued one after the other serve the dialogs in the
// order they open. A dialog that finds no answer left, or that its answer left open, is cancelled and
// counted.
inline void AnswerNextFileDialog(TFileDialogAnswer Answer) {
    PendingFileDialogAnswers().push_back(std::move(Answer));
    platform::SetFileDialogHookForTesting([](QFileDialog& Dialog) {
        if (!PendingFileDialogAnswers().empty()) {
            const TFileDialogAnswer Next = std::move(PendingFileDialogAnswers().front());
            PendingFileDialogAnswers().pop_front();
            Next(Dialog);
        }
        if (Dialog.isVisible()) {
            ++UnansweredFileDialogs();
            Dialog.reject();
        }
    });
}

// The file dialog's name field and its Save or Open button.
inline QLineEdit* FileNameField(QFileDialog& Dialog) {
    return Dialog.findChild<QLineEdit*>("fileNameEdit");
}
inline QPushButton* AcceptButton(QFileDialog& Dialog) {
    auto* Buttons = Dialog.findChild<QDialogButtonBox*>("buttonBox");
    return Buttons ? Buttons->button(Dialog.acceptMode() == QFileDialog::AcceptSave ? QDialogButtonBox::Save
                                                                                    : QDialogButtonBox::Open)
                   : nullptr;
}

// Types Name over the name field's text, as a user would: the dialog has its focus, all is selected and
// typed over. (Emptying the field first would make Qt's dialog select its own folder as a chosen file,
// which it keeps beside the name typed next.) The completion list that typing may open is closed, as Esc
// would.
inline void TypeFileName(QFileDialog& Dialog, const QString& Name) {
    QLineEdit* Edit = FileNameField(Dialog);
    if (!Edit)
        return;
    QApplication::setActiveWindow(&Dialog);
    Edit->setFocus();
    QTest::keyClick(Edit, Qt::Key_A, Qt::ControlModifier);
    for (const QChar C : Name) {
        if (C.unicode() < 128)
            QTest::keyClick(Edit, C.toLatin1());
        else // no key code for it: a key event that only carries the text, as an input method sends
            QTest::sendKeyEvent(QTest::Click, Edit, Qt::Key_unknown, QString(C), Qt::NoModifier);
    }
    while (QWidget* Popup = QApplication::activePopupWidget())
        Popup->close();
}

// Calls Answer with the first modal widget that is not Outer (the widget already modal when armed, if any).
// Answers queued one after the other serve the boxes in the order they appear.
inline void AnswerNextModal(TModalAnswer Answer, int TimeoutMs = 10000) {
    QWidget* Outer = QApplication::activeModalWidget();
    auto Clock = std::make_shared<QElapsedTimer>();
    Clock->start();
    auto* Timer = new QTimer();
    Timer->setInterval(5);
    QObject::connect(Timer, &QTimer::timeout, [Timer, Outer, Answer, Clock, TimeoutMs]() {
        QWidget* Modal = QApplication::activeModalWidget();
        if (Modal && Modal != Outer && Modal->isVisible()) {
            Timer->stop();
            Timer->deleteLater();
            Answer(Modal);
        } else if (Clock->elapsed() > TimeoutMs) {
            Timer->stop();
            Timer->deleteLater();
        }
    });
    PendingAnswers().emplace_back(Timer);
    Timer->start();
}

// The text of a message box, or of the first label in a modal widget.
inline QString ModalText(QWidget* Modal) {
    if (auto* Box = qobject_cast<QMessageBox*>(Modal))
        return Box->text();
    if (auto* Label = Modal->findChild<QLabel*>())
        return Label->text();
    return {};
}

// Clicks the button whose text is Caption (access-key ampersands included, e.g. "&Yes").
inline bool ClickButton(QWidget* Modal, const QString& Caption) {
    for (auto* Button : Modal->findChildren<QAbstractButton*>()) {
        if (Button->text() == Caption) {
            QTest::mouseClick(Button, Qt::LeftButton);
            return true;
        }
    }
    return false;
}

} // namespace testsupport
