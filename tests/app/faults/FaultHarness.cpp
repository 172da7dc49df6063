// The program's main block on a disk that fills up: with QUARNEL_FAULT_WRITE_BUDGET set, every file the
// run creates stores at most that many bytes in all. The modal boxes are answered from
// QUARNEL_FAULT_ANSWERS, one line per box: "click <caption>", "convert [destination]" (the conversion
// dialog, Low level of detail) or "close". Every box met is printed as "modal: <text>".
#include "Application.h"
#include "ConvertWindow.h"
#include "FileStream.h"
#include "MainWindow.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QTimer>
#include <QtTest/QTest>
#include <cstdio>
#include <deque>

namespace {

void Print(const QString& Line) {
    std::fputs((Line + "\n").toUtf8().constData(), stdout);
    std::fflush(stdout);
}

void Answer(QWidget* Modal, const QString& Step) {
    const auto* Box = qobject_cast<QMessageBox*>(Modal);
    Print("modal: " + (Box ? Box->text() : Modal->windowTitle()).replace("\r", "\\r").replace("\n", "\\n"));
    if (Step.startsWith("click ")) {
        for (auto* Button : Modal->findChildren<QAbstractButton*>())
            if (Button->text() == Step.mid(6) && Button->isVisible()) {
                QTest::mouseClick(Button, Qt::LeftButton);
                return;
            }
    } else if (auto* Dialog = dynamic_cast<TfrmConvert*>(Modal); Dialog && Step.startsWith("convert")) {
        const QString Destination = Step.mid(8);
        if (!Destination.isEmpty())
            Dialog->edtDestination->SetText(Destination);
        if (!Dialog->cbLow->Checked())
            QTest::mouseClick(Dialog->cbLow, Qt::LeftButton);
        QTest::mouseClick(Dialog->btnCOnvert, Qt::LeftButton);
        return;
    }
    Modal->close();
    if (Modal->isVisible())
        if (auto* AnyDialog = qobject_cast<QDialog*>(Modal))
            AnyDialog->reject();
}

} // namespace

int main(int argc, char** argv) {
    bool HasBudget = false;
    const qint64 Budget = qEnvironmentVariable("QUARNEL_FAULT_WRITE_BUDGET").toLongLong(&HasBudget);
    if (HasBudget)
        platform::TFileStream::FailWritesAfterForTesting(Budget);

    platform::TApplication App(argc, argv);
    App.Initialize();
    App.SetTitle("Quarnel");
    frmMain = new TfrmMain();
    frmConvert = new TfrmConvert();

    std::deque<QString> Steps;
    for (const QString& Line : qEnvironmentVariable("QUARNEL_FAULT_ANSWERS").split('\n', Qt::SkipEmptyParts))
        Steps.push_back(Line);
    QWidget* Answered = nullptr;
    QTimer Answers;
    Answers.setInterval(5);
    QObject::connect(&Answers, &QTimer::timeout, [&] {
        QWidget* Modal = QApplication::activeModalWidget();
        if (!Modal || !Modal->isVisible() || Modal == Answered)
            return;
        Answered = Modal;
        QString Step = QStringLiteral("close");
        if (!Steps.empty()) {
            Step = Steps.front();
            Steps.pop_front();
        }
        Answer(Modal, Step);
        Answered = nullptr;
    });
    Answers.start();

    // A run that leaves the window open (it should not here) is closed rather than left hanging.
    QTimer::singleShot(20000, [] { frmMain->close(); });
    const int Result = App.Run();
    Print("exit: " + QString::number(Result));
    delete frmConvert;
    delete frmMain;
    return Result;
}
