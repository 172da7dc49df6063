// Small helpers shared by the widget-layer tests.
#pragma once

#include "ModalHelpers.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QString>
#include <QWidget>
#include <memory>

namespace uitest {

// What a plain message box showed, once it has been answered.
struct TSeenBox {
    bool Shown = false;
    QString Title;
    QString Text;
    int ButtonCount = 0;
};

// Arms a timer that reads the next modal box and presses its first button, as a user pressing OK would.
inline std::shared_ptr<TSeenBox> AnswerPlainBox() {
    auto Seen = std::make_shared<TSeenBox>();
    testsupport::AnswerNextModal([Seen](QWidget* Modal) {
        Seen->Shown = true;
        Seen->Title = Modal->windowTitle();
        Seen->Text = testsupport::ModalText(Modal);
        const auto Buttons = Modal->findChildren<QAbstractButton*>();
        Seen->ButtonCount = int(Buttons.size());
        if (!Buttons.isEmpty())
            QTest::mouseClick(Buttons.front(), Qt::LeftButton);
        else
            Modal->close();
    });
    return Seen;
}

// A top-level widget of a fixed size that is shown, so that events reach its children.
inline std::unique_ptr<QWidget> ShownHost(int Width = 300, int Height = 200) {
    auto Host = std::make_unique<QWidget>();
    Host->resize(Width, Height);
    Host->show();
    return Host;
}

} // namespace uitest
