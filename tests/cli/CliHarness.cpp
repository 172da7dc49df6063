// The program's main block (QuarnelMain, as the program runs it), with real command-line arguments, plus
// what a user at the screen would do: the modal boxes that open are answered as QUARNEL_HARNESS_ANSWERS says, one line
// per box, and with QUARNEL_HARNESS_REPORT set the window's state is printed once it is up, and the window closed.
//
// Answers: "click <caption>" presses a button, "close" closes the box without a button, "convert [file]"
// confirms the conversion dialog (Low level of detail, optionally another destination), "cancel" cancels it.
// Every box met is printed as "modal: <text> [<buttons>]".
//
// With QUARNEL_HARNESS_WRITE_BUDGET set, the disk fills up: every file the run creates stores at most that
// many bytes in all.
#include "ConvertWindow.h"
#include "FileStream.h"
#include "MainWindow.h"
#include "QuarnelMain.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QTimer>
#include <QtTest/QTest>
#include <cstdio>
#include <deque>

namespace {

// Names go out as their bytes, whatever they are.
void Print(const std::string& Line) {
    std::fputs((Line + "\n").c_str(), stdout);
    std::fflush(stdout);
}
void Print(const QString& Line) {
    Print(Line.toStdString());
}

QString Escaped(QString Text) {
    return Text.replace("\r", "\\r").replace("\n", "\\n");
}

void Answer(QWidget* Modal, const QString& Step) {
    QStringList Captions;
    for (auto* Button : Modal->findChildren<QAbstractButton*>())
        if (Button->isVisible() && !Button->text().isEmpty())
            Captions << Button->text();
    const auto* Box = qobject_cast<QMessageBox*>(Modal);
    Print("modal: " + Escaped(Box ? Box->text() : Modal->windowTitle()) + " [" + Captions.join(",") + "]");

    auto* Dialog = dynamic_cast<TfrmConvert*>(Modal);
    if (Step.startsWith("click ")) {
        const QString Caption = Step.mid(6);
        for (auto* Button : Modal->findChildren<QAbstractButton*>())
            if (Button->text() == Caption && Button->isVisible()) {
                QTest::mouseClick(Button, Qt::LeftButton);
                return;
            }
        Print("harness: no button " + Caption);
    } else if (Step.startsWith("convert") && Dialog) {
        Print("destination: " + Dialog->edtDestination->Text());
        const QString Destination = Step.mid(8);
        if (!Destination.isEmpty())
            Dialog->edtDestination->SetText(Destination);
        if (!Dialog->cbLow->Checked())
            QTest::mouseClick(Dialog->cbLow, Qt::LeftButton);
        QTest::mouseClick(Dialog->btnCOnvert, Qt::LeftButton);
        return;
    } else if (Step == "cancel" && Dialog) {
        QTest::mouseClick(Dialog->btnCancel, Qt::LeftButton);
        return;
    } else if (Step != "close") {
        Print("harness: cannot answer with " + Step);
    }
    Modal->close();
    if (Modal->isVisible())
        if (auto* AnyDialog = qobject_cast<QDialog*>(Modal))
            AnyDialog->reject();
}

void Report() {
    TfrmMain* Main = frmMain;
    Print("report: window " + QString(Main->isVisible() ? "shown" : "hidden"));
    Print("report: current " + Main->CurrentFile());
    Print("report: folder " + Main->slvList->Path());
    Print("report: tree " + Main->stvFolders->NodePath(Main->stvFolders->currentIndex()));
    const QRect Node = Main->stvFolders->visualRect(Main->stvFolders->currentIndex());
    Print(QString("report: tree shows ") +
          (!Node.isEmpty() && Main->stvFolders->viewport()->rect().contains(Node) ? "yes" : "no"));
    auto* Selected = Main->slvList->Selected();
    Print("report: selected " + std::to_string(Main->slvList->SelCount()) + " " +
          (Selected ? Selected->Caption() : std::string()));
    auto* Focused = Main->slvList->ItemFocused();
    Print("report: focused " + (Focused ? Focused->Caption() : std::string()));
    Print("report: focus " + QString(Main->focusWidget() == Main->slvList ? "list" : "elsewhere"));
    Print("report: dimension " + Main->lblDimension->Caption());
    Print("report: color " + Main->lblColor->Caption());
    Print("report: totga " + QString(Main->btnConvertToTga->isEnabled() ? "on" : "off"));
    Print("report: font " + QString::number(QApplication::font().pixelSize()) + " px");
}

} // namespace

int main(int argc, char** argv) {
    bool HasBudget = false;
    const qint64 Budget = qEnvironmentVariable("QUARNEL_HARNESS_WRITE_BUDGET").toLongLong(&HasBudget);
    if (HasBudget)
        platform::TFileStream::FailWritesAfterForTesting(Budget);

    std::deque<QString> Steps;
    for (const QString& Line : qEnvironmentVariable("QUARNEL_HARNESS_ANSWERS").split('\n', Qt::SkipEmptyParts))
        Steps.push_back(Line);
    QWidget* Answered = nullptr;

    // The timers belong to the application object and end with it.
    const int Result = QuarnelMain(argc, argv, [&] {
        auto* Answers = new QTimer(qApp);
        Answers->setInterval(5);
        QObject::connect(Answers, &QTimer::timeout, [&] {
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
        Answers->start();

        // Once the loop runs with no box open, the window is as the user first finds it.
        if (qEnvironmentVariableIsSet("QUARNEL_HARNESS_REPORT")) {
            auto* Reporter = new QTimer(qApp);
            Reporter->setInterval(20);
            QObject::connect(Reporter, &QTimer::timeout, [Reporter] {
                if (QApplication::activeModalWidget() || !frmMain->isVisible())
                    return;
                Reporter->stop();
                Report();
                frmMain->close();
            });
            Reporter->start();
        }
    });
    Print("exit: " + QString::number(Result));
    return Result;
}
