// Fitting a window's font to its captions, on controls made here, whatever font the machine gives.
#include "CaptionFit.h"
#include "Controls.h"

#include <QFontInfo>
#include <QFontMetrics>
#include <gtest/gtest.h>

using namespace platform;

namespace {

int PixelSize(const QWidget* W) {
    return QFontInfo(W->font()).pixelSize();
}

void SetPixelSize(QWidget* W, int Size) {
    QFont Font = W->font();
    Font.setPixelSize(Size);
    W->setFont(Font);
}

// After fitting, everything fits, and one pixel more would not: the size is the largest that fits.
void ExpectLargestFit(QWidget* Window, const std::vector<QWidget*>& Controls) {
    const int Size = PixelSize(Window);
    for (QWidget* C : Controls)
        EXPECT_TRUE(CaptionsFit(C)) << C->metaObject()->className() << " at " << Size;
    SetPixelSize(Window, Size + 1);
    bool AllFit = true;
    for (QWidget* C : Controls)
        AllFit = AllFit && CaptionsFit(C);
    EXPECT_FALSE(AllFit) << "it would fit at " << Size + 1 << " too";
    SetPixelSize(Window, Size);
}

struct CaptionFitTest : ::testing::Test {
    TForm Form;
    void SetUp() override {
        Form.SetClientSize(400, 200);
        SetPixelSize(&Form, 30);
    }
};

TEST_F(CaptionFitTest, ALabelThatSizesItselfEndsBeforeTheControlOnItsRight) {
    auto* Caption = new TLabel(&Form);
    Caption->SetCaption("Dimensions:");
    SetBounds(Caption, 8, 40, 0, 13);
    auto* Value = new TLabel(&Form);
    Value->SetAutoSize(false);
    SetBounds(Value, 72, 40, 161, 13);
    // A control lower down, out of the label's rows, is no neighbour.
    auto* Below = new TEdit(&Form);
    SetBounds(Below, 20, 120, 100, 21);
    FitFontToCaptions(&Form, 4);
    EXPECT_LT(PixelSize(&Form), 30);
    EXPECT_LE(Caption->x() + Caption->width(), Value->x()) << "the label follows its font";
    ExpectLargestFit(&Form, {Caption, Value});
}

TEST_F(CaptionFitTest, AShadowUnderItsFrontIsNoNeighbour) {
    SetPixelSize(&Form, 11);
    auto* Shadow = new TLabel(&Form);
    Shadow->SetCaption("(C) Quarnel developers");
    SetBounds(Shadow, 9, 17, 0, 13);
    auto* Front = new TLabel(&Form);
    Front->SetCaption("(C) Quarnel developers");
    SetBounds(Front, 8, 16, 0, 13);
    const int Width = QFontMetrics(Front->font()).horizontalAdvance(Front->Caption());
    auto* Next = new TButton(&Form);
    SetBounds(Next, 8 + Width + 2, 16, 83, 17);
    Next->SetCaption("x");
    EXPECT_TRUE(CaptionsFit(Front));
    EXPECT_TRUE(CaptionsFit(Shadow));
    FitFontToCaptions(&Form, 4);
    EXPECT_EQ(PixelSize(&Form), 11) << "everything fits: the font keeps its size";
}

// A value label is fitted to its longest text, not to the one it shows; so is a toggle's other caption.
TEST_F(CaptionFitTest, TheWidestOfTheCaptionsToFitDecides) {
    auto* Value = new TLabel(&Form);
    Value->SetAutoSize(false);
    SetBounds(Value, 72, 40, 161, 13);
    Value->SetCaption("ND");
    auto* Toggle = new TButton(&Form);
    Toggle->SetCaption(">>");
    SetBounds(Toggle, 272, 100, 49, 25);
    FitFontToCaptions(&Form, 4);
    const int Short = PixelSize(&Form);

    SetPixelSize(&Form, 30);
    SetCaptionsToFit(Value, {"palette 256 colors with alpha"});
    SetCaptionsToFit(Toggle, {"<< wider"});
    FitFontToCaptions(&Form, 4);
    EXPECT_LT(PixelSize(&Form), Short);
    ExpectLargestFit(&Form, {Value, Toggle});
}

// Every line of a wrapping label within its height; a button's and a check box's caption within their faces,
// access-key ampersands not counted; a group box's caption within its frame.
TEST_F(CaptionFitTest, WrappedLabelsButtonsCheckBoxesAndGroups) {
    auto* Hint = new TLabel(&Form);
    Hint->SetAutoSize(false);
    Hint->setWordWrap(true);
    Hint->SetCaption("For color-mapped (palette) version of TGA, you can add alpha channel from external file");
    SetBounds(Hint, 8, 16, 289, 33);
    auto* Button = new TButton(&Form);
    Button->SetCaption("Convert &selected to TGA");
    SetBounds(Button, 0, 60, 131, 17);
    auto* Box = new TCheckBox(&Form);
    Box->SetCaption("Very high level of defail");
    SetBounds(Box, 8, 90, 137, 17);
    auto* Group = new TGroupBox(&Form);
    Group->SetCaption("Alpha channel filename");
    SetBounds(Group, 8, 120, 140, 60);
    FitFontToCaptions(&Form, 4);
    ExpectLargestFit(&Form, {Hint, Button, Box, Group});
    const QFontMetrics Metrics(Button->font());
    EXPECT_LT(Metrics.size(Qt::TextShowMnemonic, Button->text()).width(), Metrics.horizontalAdvance(Button->text()));
}

TEST_F(CaptionFitTest, ACaptionThatFitsAtNoSizeStopsAtTheSmallest) {
    auto* Button = new TButton(&Form);
    Button->SetCaption("Copy from destination file");
    SetBounds(Button, 0, 0, 6, 25);
    FitFontToCaptions(&Form, 8);
    EXPECT_EQ(PixelSize(&Form), 8);
    EXPECT_FALSE(CaptionsFit(Button));
}

} // namespace
