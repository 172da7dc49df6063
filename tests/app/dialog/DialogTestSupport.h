// Shared ground for the conversion-dialog suites: a fresh dialog per test, a recorder behind the message
// seam, fixture files, and the real-input helpers the tests drive the dialog with.
#pragma once

#include "ConvertWindow.h"
#include "Messages.h"
#include "ModalHelpers.h"
#include "MyTex.h"
#include "TexFixtures.h"

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QtTest/QTest>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

// Readable QStrings in failure messages.
inline void PrintTo(const QString& S, std::ostream* Out) {
    *Out << '"' << S.toStdString() << '"';
}

namespace dialogtest {

using testsupport::AnswerNextModal;

inline SCommonFormat MakeImage(uint16_t Width, uint16_t Height, bool IsPalette = false, bool HasAlpha = false) {
    SCommonFormat Image;
    Image.Width = Width;
    Image.Height = Height;
    Image.IsPalette = IsPalette;
    Image.HasAlpha = HasAlpha;
    // Values no opening may touch unless the user confirms.
    Image.TexFormat = IsPalette ? (HasAlpha ? tfPA : tfP) : (HasAlpha ? tfRGBA : tfRGB);
    Image.MipmapFlags = 0x55;
    Image.Unknown = 0x1234;
    Image.FlagBits = 0x89ABCDEF;
    Image.MapsCount = 42;
    return Image;
}

// The TEX header values the dialog writes, with what must stay, for whole-record comparisons.
struct THeaderValues {
    uint16_t TexFormat, MipmapFlags, Unknown;
    uint32_t FlagBits;
    uint8_t MapsCount;
    bool operator==(const THeaderValues&) const = default;
};
inline THeaderValues ValuesOf(const SCommonFormat& I) {
    return {I.TexFormat, I.MipmapFlags, I.Unknown, I.FlagBits, I.MapsCount};
}
inline std::ostream& operator<<(std::ostream& Out, const THeaderValues& V) {
    return Out << "{format " << V.TexFormat << ", flags " << V.MipmapFlags << ", unknown " << V.Unknown << ", bits "
               << V.FlagBits << ", maps " << int(V.MapsCount) << "}";
}

// Clicks a check box on its indicator, where any style takes the click.
inline void ClickBox(QWidget* Box) {
    QTest::mouseClick(Box, Qt::LeftButton, {}, QPoint(7, Box->height() / 2));
}
inline void Click(QWidget* Button) {
    QTest::mouseClick(Button, Qt::LeftButton);
}

// Replaces an edit's text the way a user does: select all, delete, type.
inline void TypeInto(QLineEdit* Edit, const QString& Text) {
    QTest::keyClick(Edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(Edit, Qt::Key_Backspace);
    for (const QChar C : Text) {
        if (C.unicode() < 128)
            QTest::keyClick(Edit, C.toLatin1());
        else // no key code for it: a key event that only carries the text, as an input method sends
            QTest::sendKeyEvent(QTest::Click, Edit, Qt::Key_unknown, QString(C), Qt::NoModifier);
    }
}

using testsupport::AnswerNextFileDialog;

// Answers a file dialog by typing Name into its file-name field and pressing its accept button.
inline void TypeFileName(QFileDialog& Dialog, const QString& Name) {
    testsupport::TypeFileName(Dialog, Name);
    QPushButton* Accept = testsupport::AcceptButton(Dialog);
    if (!Accept) {
        ADD_FAILURE() << "expected a file dialog";
        return;
    }
    QTest::mouseClick(Accept, Qt::LeftButton);
    if (Dialog.isVisible())
        ADD_FAILURE() << "the file dialog did not take " << Name.toStdString() << ": field "
                      << testsupport::FileNameField(Dialog)->text().toStdString() << ", chosen "
                      << Dialog.selectedFiles().join('|').toStdString() << ", button "
                      << (Accept->isEnabled() ? "enabled" : "disabled");
}

class DialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        Form = std::make_unique<TfrmConvert>();
        FPrevious = platform::SetShowMessageHandler([this](const std::string& Msg) { Messages.push_back(Msg); });
    }
    void TearDown() override {
        platform::SetShowMessageHandler(FPrevious);
        Form.reset();
    }

    // Real message boxes for this test, answered from a timer like any other modal box.
    void UseRealMessageBoxes() { platform::SetShowMessageHandler(FPrevious); }

    std::string Base(const std::string& Name) const { return Dir.Path(Name); }
    QString QBase(const std::string& Name) const { return QString::fromStdString(Base(Name)); }

    void WriteTex(const std::string& Path, uint16_t MipmapFlags, uint16_t Unknown = 0, uint32_t FlagBits = 0,
                  size_t Length = 14) {
        testsupport::WriteFile(
            Path,
            testsupport::Truncated(testsupport::MakeTexHeader(4, 4, tfRGB, MipmapFlags, Unknown, FlagBits), Length));
    }

    // Opens the dialog; Answer runs once it is up and must close it. A watchdog closes a dialog that an
    // answer left open, so a broken test fails instead of hanging.
    bool Run(const std::string& BaseName, SCommonFormat& Image, testsupport::TModalAnswer Answer) {
        AnswerNextModal(std::move(Answer));
        TfrmConvert* F = Form.get();
        QTimer Watchdog;
        Watchdog.setSingleShot(true);
        QObject::connect(&Watchdog, &QTimer::timeout, F, [F]() {
            if (F->isVisible()) {
                ADD_FAILURE() << "the dialog was left open";
                F->close();
            }
        });
        Watchdog.start(30000);
        return Form->Execute(BaseName, Image);
    }

    // "+" checked, "-" clear; "e" enabled, "d" disabled; Low, Medium, High, Very High.
    std::string Boxes() const {
        std::string S;
        for (const platform::TCheckBox* B : {Form->cbLow, Form->cbMedium, Form->cbHigh, Form->cbVeryHigh}) {
            if (!S.empty())
                S += ' ';
            S += B->Checked() ? '+' : '-';
            S += B->isEnabled() ? 'e' : 'd';
        }
        return S;
    }

    std::unique_ptr<TfrmConvert> Form;
    std::vector<std::string> Messages;
    testsupport::TScratchDir Dir;

private:
    platform::TShowMessageHandler FPrevious;
};

inline const std::string TooMany = "Too many mipmaps. The image is too small.";

} // namespace dialogtest
