// The real main window over a scratch folder of fixture files, driven by clicks and keys, with every
// message box that comes up answered from a timer and its text kept.
#pragma once

#include "MainWindow.h"
#include "ModalHelpers.h"
#include "TexFixtures.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <QtTest/QTest>
#include <algorithm>
#include <array>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace maintest {

// Answers every message box while it lives: keeps its text, then presses its button as a user would.
class TBoxCatcher {
public:
    TBoxCatcher() {
        FTimer.setInterval(5);
        QObject::connect(&FTimer, &QTimer::timeout, [this]() {
            auto* Box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!Box || !Box->isVisible() || Box->buttons().isEmpty())
                return;
            Texts.push_back(Box->text().toStdString());
            QTest::mouseClick(Box->buttons().first(), Qt::LeftButton);
        });
        FTimer.start();
    }
    std::vector<std::string> Texts;

private:
    QTimer FTimer;
};

class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        Form = std::make_unique<TfrmMain>();
        ASSERT_EQ(frmMain, Form.get());
    }
    void TearDown() override { Form.reset(); }

    std::string PathOf(const std::string& Name) const { return Dir.Path(Name); }
    QString QPathOf(const std::string& Name) const { return QString::fromStdString(Dir.Path(Name)); }
    void Write(const std::string& Name, const testsupport::TBytes& Bytes) {
        testsupport::WriteFile(PathOf(Name), Bytes);
    }
    void MakeFolder(const std::string& Name) { std::filesystem::create_directory(PathOf(Name)); }

    // Shows the window on the scratch folder.
    void Open() {
        Form->slvList->SetPath(Dir.Path());
        Form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Form.get()));
        QApplication::setActiveWindow(Form.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(Form.get()));
    }

    int Row(const std::string& Caption) const {
        for (int I = 0; I < Form->slvList->ItemCount(); ++I)
            if (Form->slvList->Item(I)->Caption() == Caption)
                return I;
        return -1;
    }

    // Clicks the list item captioned Name, with Ctrl for adding to the selection.
    void ClickItem(const std::string& Name, Qt::KeyboardModifiers Modifiers = {}) {
        const int At = Row(Name);
        ASSERT_GE(At, 0) << Name << " is not listed";
        const QModelIndex Index = Form->slvList->model()->index(At, 0);
        Form->slvList->scrollTo(Index);
        QTest::mouseClick(Form->slvList->viewport(), Qt::LeftButton, Modifiers,
                          Form->slvList->visualRect(Index).center());
    }

    QStringList Captions() const {
        QStringList Names;
        for (int I = 0; I < Form->slvList->ItemCount(); ++I)
            Names << QString::fromStdString(Form->slvList->Item(I)->Caption());
        Names.sort();
        return Names;
    }

    QStringList Labels() const {
        QStringList Texts;
        for (const platform::TLabel* L :
             {Form->lblDimension, Form->lblColor, Form->lblMips, Form->lblUnkown, Form->lblBits, Form->lblNumber})
            Texts << L->Caption();
        return Texts;
    }

    // "1" enabled, "0" disabled: Convert To TGA, Convert To TEX, selected to TGA, selected to TEX.
    std::string Buttons() const {
        std::string S;
        for (const platform::TButton* B : {Form->btnConvertToTga, Form->btnConvertToTex, Form->btnConvertSelectedToTGA,
                                           Form->btnConvertSelectedToTEX})
            S += B->isEnabled() ? '1' : '0';
        return S;
    }

    QColor NumberColor() const { return Form->lblNumber->palette().color(QPalette::WindowText); }
    QColor WindowText() const { return Form->palette().color(QPalette::WindowText); }

    // The area of a box's picture that the box shows, as the user sees it.
    static bool ShowsWhite(platform::TImage* Box) {
        if (!Box->HasPicture())
            return false;
        const platform::TBitmap& B = Box->PictureBitmap();
        const int W = std::min(B.Width(), Box->width()), H = std::min(B.Height(), Box->height());
        for (int Y = 0; Y < H; ++Y)
            for (int X = 0; X < W * 3; ++X)
                if (B.ScanLine(Y)[X] != 255)
                    return false;
        return true;
    }

    // Blue, green, red of one pixel of a box's picture.
    static std::array<int, 3> PixelOf(platform::TImage* Box, int X, int Y) {
        const uint8_t* Row = Box->PictureBitmap().ScanLine(Y);
        return {Row[X * 3], Row[X * 3 + 1], Row[X * 3 + 2]};
    }

    void PressSpin(Qt::Key Key) { QTest::keyClick(Form->seNumber->Editor(), Key); }

    testsupport::TScratchDir Dir;
    std::unique_ptr<TfrmMain> Form;
    TBoxCatcher Boxes;
};

} // namespace maintest
