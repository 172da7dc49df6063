// Answering modal boxes from tests: a timer waits for the next modal widget and hands it to the answer,
// which clicks, types or closes as a user would. Arm it before the call that opens the box.
#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <QtTest/QTest>
#include <functional>
#include <memory>
#include <vector>

namespace testsupport {

using TModalAnswer = std::function<void(QWidget* Modal)>;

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
