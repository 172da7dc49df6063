// Every caption of both windows and of the message boxes stays inside its control. Built twice: with the
// fonts the machine has, where a font of Arial's widths shows at the designed 11 pixels, and with those
// fonts hidden from fontconfig (QUARNEL_TEST_FONTCONFIG), where the desktop's default sans stands in and
// each window takes the largest size at which everything fits.
//
// The rooms are written here from the layout (a caption label ends before the value beside it, and so on),
// not taken from the code that fits the font.
#include "Application.h"
#include "ConvertWindow.h"
#include "Dialogs.h"
#include "MainWindow.h"
#include "ModalHelpers.h"
#include "MyTex.h"
#include "WindowFont.h"

#include <QApplication>
#include <QCheckBox>
#include <QFontInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QtGlobal>
#include <climits>
#include <gtest/gtest.h>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

using namespace platform;

namespace {

#ifdef QUARNEL_TEST_FONTCONFIG
constexpr bool FontsHidden = true;
#else
constexpr bool FontsHidden = false;
#endif

const QStringList ArialWidths = {"Liberation Sans", "Arimo", "Arial", "Nimbus Sans", "Helvetica"};

std::string Name(const QWidget* W, const QString& Caption) {
    return std::string(W->metaObject()->className()) + " \"" + Caption.toStdString() + "\"";
}

// What does not fit, one line each; empty when everything does.
using TMisfits = std::vector<std::string>;

QRect StyleRoom(const QAbstractButton* Button, QStyle::SubElement Element) {
    QStyleOptionButton Option;
    Option.initFrom(Button);
    Option.rect = Button->rect();
    Option.text = Button->text();
    return Button->style()->subElementRect(Element, &Option, Button);
}

// A push button draws its caption inside its frame; a check box beside its mark.
void CheckButton(const QAbstractButton* Button, TMisfits& Out) {
    const bool Box = qobject_cast<const QCheckBox*>(Button) != nullptr;
    const QRect Room = StyleRoom(Button, Box ? QStyle::SE_CheckBoxContents : QStyle::SE_PushButtonContents);
    const QSize Text = QFontMetrics(Button->font()).size(Qt::TextShowMnemonic, Button->text());
    if (Text.width() > Room.width() || Text.height() > (Box ? Button->height() : Room.height()))
        Out.push_back(Name(Button, Button->text()) + ": " + std::to_string(Text.width()) + " x " +
                      std::to_string(Text.height()) + " in " + std::to_string(Room.width()) + " x " +
                      std::to_string(Room.height()));
}

void CheckAllButtons(const QWidget* Window, TMisfits& Out) {
    for (const QAbstractButton* Button : Window->findChildren<QAbstractButton*>())
        if (dynamic_cast<const TButton*>(Button) || dynamic_cast<const TCheckBox*>(Button))
            CheckButton(Button, Out);
}

// A group's caption starts 8 pixels in and takes 2 pixels of space on either side over the frame line.
void CheckAllGroups(const QWidget* Window, TMisfits& Out) {
    for (const TGroupBox* Group : Window->findChildren<TGroupBox*>()) {
        const int Width = QFontMetrics(Group->font()).horizontalAdvance(Group->title());
        if (8 + Width + 4 > Group->width())
            Out.push_back(Name(Group, Group->title()));
    }
}

// A label that sizes itself shows its whole caption and ends before Right (its neighbour's left edge).
void CheckEndsBefore(const TLabel* Label, int Right, TMisfits& Out) {
    const QFontMetrics Metrics(Label->font());
    const int Width = Metrics.horizontalAdvance(Label->Caption());
    if (Label->width() < Width || Label->x() + Width > Right)
        Out.push_back(Name(Label, Label->Caption()) + ": ends at " + std::to_string(Label->x() + Width) + ", room to " +
                      std::to_string(Right));
}

// A fixed-size label shows each of Texts whole, on one line or, wrapping, on the lines it has room for.
void CheckFixedLabel(TLabel* Label, const QStringList& Texts, TMisfits& Out) {
    const QString Before = Label->Caption();
    for (const QString& Text : Texts) {
        Label->SetCaption(Text);
        const QFontMetrics Metrics(Label->font());
        const QRect Needed =
            Label->wordWrap() ? Metrics.boundingRect(QRect(0, 0, Label->width(), INT_MAX / 2), Qt::TextWordWrap, Text)
                              : QRect(0, 0, Metrics.horizontalAdvance(Text), Metrics.height());
        if (Needed.width() > Label->width() || Needed.height() > Label->height())
            Out.push_back(Name(Label, Text) + ": " + std::to_string(Needed.width()) + " x " +
                          std::to_string(Needed.height()) + " in " + std::to_string(Label->width()) + " x " +
                          std::to_string(Label->height()));
    }
    Label->SetCaption(Before);
}

void CheckPanel(TPanel* Panel, const QStringList& Texts, TMisfits& Out) {
    const QString Before = Panel->Caption();
    for (const QString& Text : Texts) {
        Panel->SetCaption(Text);
        const QFontMetrics Metrics(Panel->font());
        if (Metrics.horizontalAdvance(Text) > Panel->contentsRect().width())
            Out.push_back(Name(Panel, Text));
    }
    Panel->SetCaption(Before);
}

QStringList Texts(std::initializer_list<std::string> List) {
    QStringList Out;
    for (const std::string& S : List)
        Out << QString::fromStdString(S);
    return Out;
}

TMisfits MainWindowMisfits(TfrmMain& F) {
    TMisfits Out;
    CheckAllButtons(&F, Out);
    CheckAllGroups(&F, Out);
    // The header rows: each caption ends before its value, and each value shows the longest it can be.
    const std::pair<TLabel*, TLabel*> Rows[] = {{F.Label1, F.lblDimension}, {F.Label2, F.lblColor},
                                                {F.Label4, F.lblMips},      {F.Label3, F.lblUnkown},
                                                {F.Label5, F.lblBits},      {F.Label6, F.lblNumber}};
    for (const auto& [Caption, Value] : Rows)
        CheckEndsBefore(Caption, Value->x(), Out);
    CheckFixedLabel(F.lblDimension, {"65535 x 65535", "800 x 600"}, Out);
    CheckFixedLabel(F.lblColor,
                    Texts({"palette 256 colors with alpha", "32 bits RGB with alpha", "palette 256 colors",
                           "24 bits RGB", "24 bits", "P (palette 256 colors)", "PA (palette 256 colors)",
                           "RGB (24 bits)", "RGBA (32 bits)", "Unknown format (65535)", "ND"}),
                    Out);
    CheckFixedLabel(F.lblMips, {"Low Medium High Very High", "ND"}, Out);
    CheckFixedLabel(F.lblUnkown, {"FFFF", "ND"}, Out);
    CheckFixedLabel(F.lblBits, {"FFFFFFFF", "ND"}, Out);
    CheckFixedLabel(F.lblNumber, {"255 but should be 65535", "4 but should be 15", "ND"}, Out);
    CheckEndsBefore(F.Label8, F.edtFilter->x(), Out);
    CheckEndsBefore(F.Label7, F.seNumber->x(), Out);
    // The credit pairs, front and shadow, in both their styles.
    for (bool Underline : {false, true}) {
        for (TLabel* L : {F.lblInfoF, F.lblInfoS, F.lblWWWF, F.lblWWWS})
            L->SetFontStyle(true, Underline);
        for (TLabel* L : {F.lblInfoF, F.lblInfoS})
            CheckEndsBefore(L, F.lblWWWF->x(), Out);
        for (TLabel* L : {F.lblWWWF, F.lblWWWS})
            CheckEndsBefore(L, F.btnRegisterExt->x(), Out);
    }
    CheckPanel(F.Panel1, {"Image"}, Out);
    CheckPanel(F.Panel2, {"Alpha"}, Out);
    CheckPanel(F.plnInfo, {"Files converted: 1000 of 1000"}, Out);
    return Out;
}

TMisfits DialogMisfits(TfrmConvert& F) {
    TMisfits Out;
    for (const char* Toggle : {">>", "<<"}) {
        F.btnShow->SetCaption(Toggle);
        CheckAllButtons(&F, Out);
    }
    F.btnShow->SetCaption(">>");
    CheckAllGroups(&F, Out);
    CheckFixedLabel(F.Label1, {F.Label1->Caption()}, Out);
    CheckFixedLabel(F.Label4, {F.Label4->Caption()}, Out);
    CheckEndsBefore(F.Label5, F.seCount->x(), Out);
    // Inside the "Other" group, whose frame takes the last 2 pixels.
    CheckEndsBefore(F.Label2, F.GroupBox3->width() - 2, Out);
    CheckEndsBefore(F.Label3, F.GroupBox3->width() - 2, Out);
    CheckPanel(F.Panel1, {"Alpha channel"}, Out);
    return Out;
}

// The message box's text and buttons as it shows them.
TMisfits BoxMisfits(QWidget* Modal) {
    TMisfits Out;
    for (const QPushButton* Button : Modal->findChildren<QPushButton*>())
        if (Button->isVisible())
            CheckButton(Button, Out);
    for (const QLabel* Label : Modal->findChildren<QLabel*>()) {
        if (!Label->isVisible() || Label->text().isEmpty())
            continue;
        const bool Short = Label->wordWrap() ? Label->heightForWidth(Label->width()) > Label->height()
                                             : Label->sizeHint().width() > Label->width();
        if (Short)
            Out.push_back(Name(Label, Label->text()));
    }
    return Out;
}

void SetPixelSize(QWidget* Window, int Size) {
    QFont Font = Window->font();
    Font.setPixelSize(Size);
    Window->setFont(Font);
}

std::string Joined(const TMisfits& M) {
    std::string S;
    for (const std::string& Line : M)
        S += "\n  " + Line;
    return S;
}

// Both windows: the family they end up with, and a size at which everything fits that is the largest
// such size, or the designed 11 pixels when the font has Arial's widths.
template <typename TWindow, typename TCheck> void ExpectFitted(TWindow& Form, TCheck Misfits, const char* Window) {
    const QFontInfo Info(Form.font());
    const int Size = Info.pixelSize();
    std::cout << Window << ": " << Info.family().toStdString() << ", " << Size << " px" << std::endl;
    if (FontsHidden) {
        EXPECT_FALSE(ArialWidths.contains(Info.family())) << Info.family().toStdString();
        EXPECT_LT(Size, 11);
    } else {
        EXPECT_EQ(Info.family(), "Liberation Sans") << "fonts-liberation2 is one of the program's needs";
        EXPECT_EQ(Size, 11);
    }
    const TMisfits AtSize = Misfits(Form);
    EXPECT_TRUE(AtSize.empty()) << Window << " at " << Size << " px:" << Joined(AtSize);
    if (Size < 11) {
        SetPixelSize(&Form, Size + 1);
        EXPECT_FALSE(Misfits(Form).empty()) << Window << " would fit at " << Size + 1 << " px too";
        SetPixelSize(&Form, Size);
    }
}

TEST(CaptionFit, MainWindow) {
    TfrmMain Form;
    ExpectFitted(Form, MainWindowMisfits, "main window");
}

TEST(CaptionFit, ConversionDialog) {
    TfrmConvert Form;
    ExpectFitted(Form, DialogMisfits, "conversion dialog");
}

#ifdef QUARNEL_TEST_FONTCONFIG
// With the fonts hidden, the designed 11 pixels of the default sans run over: the fitting has work to do.
TEST(CaptionFit, TheStandInFontIsWiderThanTheLayout) {
    TfrmMain Main;
    TfrmConvert Dialog;
    SetPixelSize(&Main, 11);
    SetPixelSize(&Dialog, 11);
    EXPECT_FALSE(MainWindowMisfits(Main).empty());
    EXPECT_FALSE(DialogMisfits(Dialog).empty());
}
#endif

// The boxes size themselves to their text in the application's font; every text the program shows in one.
TEST(CaptionFit, MessageBoxes) {
    std::cout << "message boxes: " << QFontInfo(QApplication::font()).family().toStdString() << ", "
              << QFontInfo(QApplication::font()).pixelSize() << " px" << std::endl;
    if (FontsHidden) {
        EXPECT_FALSE(ArialWidths.contains(QFontInfo(QApplication::font()).family()));
    }
    const QString LongPath = "/home/someone/textures/a folder with a long name/another one/wall_stone_01.tex";
    const QStringList Messages = {"Error during read",
                                  "File " + LongPath + " doesn't exists",
                                  "Not supported format",
                                  "File " + LongPath + " cannot be created",
                                  "Too many mipmaps. The image is too small.",
                                  "You must select filename for TEX file",
                                  "Wrong data in \"Unkdown\" field",
                                  "Wrong data in \"Flags\" field",
                                  "You must select at least one postion in \"Mipmaps\" section",
                                  "Invalid color format. Must be 24 bits RGB without alpha channel",
                                  "Not the same dimensions"};
    const QString PaletteQuestion =
        "TGA doesn't support indexed color with alpha channel. Image can be wrriten as two TGA files in "
        "color-mapped (palette) mode or as one TGA file in 32 bit RGBA mode.\r\nDo you want to save in RGBA mode?";
    const QString ParametersQuestion =
        "Parametrs for TEX file can be copied from destination file (if exists) or can be set in dialog window?."
        "\r\nDo you want to use parametrs from destination file?";
    TMisfits Seen;
    int Boxes = 0;
    const auto Answer = [&](QWidget* Modal) {
        ++Boxes;
        for (const std::string& M : BoxMisfits(Modal))
            Seen.push_back(M);
        auto* Box = qobject_cast<QMessageBox*>(Modal);
        ASSERT_NE(Box, nullptr);
        QTest::mouseClick(Box->buttons().front(), Qt::LeftButton);
    };
    for (const QString& Msg : Messages) {
        testsupport::AnswerNextModal(Answer);
        ShowMessageBox(Msg);
    }
    testsupport::AnswerNextModal(Answer);
    MessageDlg(PaletteQuestion, mtConfirmation, {mbYes, mbNo});
    for (const QString& Question : {PaletteQuestion, ParametersQuestion}) {
        testsupport::AnswerNextModal(Answer);
        MessageDlg(Question, mtConfirmation, {mbYes, mbNo, mbNoToAll, mbYesToAll});
    }
    EXPECT_EQ(Boxes, int(Messages.size()) + 3);
    EXPECT_TRUE(Seen.empty()) << Joined(Seen);
}

} // namespace
