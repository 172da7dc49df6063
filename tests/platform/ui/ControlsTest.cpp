/*
 * Drives the platform layer's controls the way a user or calling code would, and checks the
 * handler calls, geometry, focus, pixels and modal results that follow. Input is made with QTest
 * or sent as hand-built Qt events; handlers note what they see in counters and lists, which the
 * test compares afterwards. Drawing is judged in two ways: grab() paints a widget afresh, while
 * OnScreen reads what the window shows after its own repaints. Controls are made with plain new on
 * a parent that deletes them, so the host or form has to outlive their use. Checks of focus need
 * the window shown and active first, because Qt gives no widget the focus in an inactive window.
 */
#include "Controls.h"

#include "UiTestHelpers.h"

#include <QApplication>
#include <QClipboard>
#include <QDragEnterEvent>
#include <QEnterEvent>
#include <QMimeData>
#include <QScreen>
#include <QTimer>
#include <QWindow>
#include <QtTest/QTest>
#include <gtest/gtest.h>
#include <stdexcept>

using namespace platform;

namespace {

// A shown check box whose OnClick logs the state it finds. Host has to stay declared before Box:
// members are initialised in that order, and Box needs its parent, which also deletes it.
struct CheckBoxFixture : ::testing::Test {
    std::unique_ptr<QWidget> Host = uitest::ShownHost();
    TCheckBox* Box = new TCheckBox(Host.get());
    std::vector<bool> Seen; // Checked as each OnClick saw it

    void SetUp() override {
        Box->SetCaption("Low level of detail");
        Box->setGeometry(8, 16, 137, 17);
        Box->show();
        // Checked is read inside the handler, so the log also proves that the new state is in
        // place before OnClick runs.
        Box->OnClick = [this](TObject* Sender) {
            EXPECT_EQ(Sender, Box);
            Seen.push_back(Box->Checked());
        };
    }
};

// The click logs true, SetChecked(true) then changes nothing and logs nothing, SetChecked(false)
// logs false, its repeat logs nothing, and Space turns the box on again: three entries from five
// actions.
TEST_F(CheckBoxFixture, OnClickFollowsEveryChangeByUserOrCodeAndNoSetToTheSameState) {
    QTest::mouseClick(Box, Qt::LeftButton);
    EXPECT_EQ(Seen, std::vector<bool>{true});
    Box->SetChecked(true);
    EXPECT_EQ(Seen.size(), 1u);
    Box->SetChecked(false);
    EXPECT_EQ(Seen, (std::vector<bool>{true, false}));
    Box->SetChecked(false);
    Box->setFocus();
    QTest::keyClick(Box, Qt::Key_Space);
    EXPECT_EQ(Seen, (std::vector<bool>{true, false, true}));
}

// OnClick runs inside SetChecked, not later from the event queue. Were it queued, "returned" would
// be the first entry, and code that reads the other box straight after the call would see its old
// state.
TEST_F(CheckBoxFixture, HandlersChangingOtherBoxesNestBeforeTheChangeReturns) {
    auto* Other = new TCheckBox(Host.get());
    std::vector<QString> Order;
    Box->OnClick = [&](TObject*) {
        Order.push_back("outer in");
        Other->SetChecked(Box->Checked());
        Order.push_back("outer out");
    };
    Other->OnClick = [&](TObject*) { Order.push_back("inner"); };
    Box->SetChecked(true);
    Order.push_back("returned");
    EXPECT_EQ(Order, (std::vector<QString>{"outer in", "inner", "outer out", "returned"}));
    EXPECT_TRUE(Other->Checked());
}

// The state changes before the handler runs and is not rolled back when the handler throws, so a
// caller that catches the error finds the box checked.
TEST_F(CheckBoxFixture, AnErrorFromSetCheckedReachesTheCallerWithTheNewState) {
    Box->OnClick = [](TObject*) { throw std::runtime_error("refused"); };
    EXPECT_THROW(Box->SetChecked(true), std::runtime_error);
    EXPECT_TRUE(Box->Checked());
}

// A form with an edit before and after a group box that holds one control of each kind.
struct GroupBoxFixture : ::testing::Test {
    // Has to come before the controls, which are built on it while the members are initialised in
    // order. They are its children or grandchildren and are deleted with it.
    TForm Form;
    TEdit* Before = new TEdit(&Form);
    TGroupBox* Group = new TGroupBox(&Form);
    TCheckBox* Box = new TCheckBox(Group);
    TEdit* Edit = new TEdit(Group);
    TButton* Browse = new TButton(Group);
    TButton* Greyed = new TButton(Group); // disabled on its own
    TButton* Cancel = new TButton(Group);
    TEdit* After = new TEdit(&Form);
    // Shared by the handlers of Box, Browse, Greyed and Cancel, so a single zero shows that none
    // of them ran.
    int Clicks = 0;

    void SetUp() override {
        Form.SetClientSize(328, 200);
        SetBounds(Before, 8, 8, 100, 21);
        SetTabOrder(Before, 0);
        Group->SetCaption("Alpha channel filename");
        SetBounds(Group, 8, 40, 313, 110);
        SetTabOrder(Group, 1);
        SetBounds(After, 8, 160, 100, 21);
        SetTabOrder(After, 2);
        Box->SetCaption("Use the alpha file");
        SetBounds(Box, 8, 16, 137, 17);
        SetBounds(Edit, 8, 48, 215, 21);
        for (TButton* B : {Browse, Greyed}) {
            B->SetCaption("Browse");
            B->OnClick = [this](TObject*) { ++Clicks; };
        }
        SetBounds(Browse, 230, 48, 75, 23);
        SetBounds(Greyed, 230, 76, 75, 23);
        Greyed->setEnabled(false);
        Cancel->SetCaption("Cancel");
        Cancel->SetCancel(true);
        SetBounds(Cancel, 8, 76, 75, 23);
        Cancel->OnClick = [this](TObject*) { ++Clicks; };
        // Tab numbers count among siblings, so the group's children start again at 0 although
        // Before has 0 on the form. Greyed gets no number; as a disabled control it is no Tab
        // stop.
        SetTabOrder(Box, 0);
        SetTabOrder(Edit, 1);
        SetTabOrder(Browse, 2);
        SetTabOrder(Cancel, 3);
        Box->OnClick = [this](TObject*) { ++Clicks; };
        Form.show();
        // A failed ASSERT in SetUp makes gtest skip the test body. Without an active window
        // focusWidget() would be null, and the focus checks would fail for a reason that has
        // nothing to do with the group.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&Form));
        QApplication::setActiveWindow(&Form);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&Form));
    }

    // Everything a user could do to the controls inside: click, type, wheel, drop, Tab, Esc.
    void TryEverything() {
        QTest::mouseClick(Box, Qt::LeftButton, {}, QPoint(7, 8));
        QTest::mouseClick(Browse, Qt::LeftButton);
        QTest::mouseDClick(Edit, Qt::LeftButton);
        QTest::keyClicks(Edit, "abc");
        QTest::keyClick(Browse, Qt::Key_Space);
        QTest::keyClick(Browse, Qt::Key_Return);
        QTest::keyClick(Box, Qt::Key_Space);
        QMimeData Data;
        Data.setText("dropped");
        // The drag enter has to come before the drop: Qt hands a drop to the widget that accepted
        // the enter, so a drop on its own would reach nobody even in an enabled group.
        QDragEnterEvent Enter(QPoint(5, 5), Qt::CopyAction, &Data, Qt::LeftButton, {});
        QApplication::sendEvent(Edit, &Enter);
        QDropEvent Drop(QPointF(5, 5), Qt::CopyAction, &Data, Qt::LeftButton, {});
        QApplication::sendEvent(Edit, &Drop);
        // Esc is typed outside the group, so the form has to find the Cancel button inside it by
        // itself, and has to pass it over while the group is disabled.
        Before->setFocus();
        QTest::keyClick(Before, Qt::Key_Escape);
    }
};

// Qt's own setEnabled(false) on a parent makes isEnabled() false for all its children. Here the
// children must still report true, so the group has to hold input back by some other means, and
// Greyed stays the only one that is disabled.
TEST_F(GroupBoxFixture, DisabledItTakesNoInputInsideWhileEachControlKeepsItsOwnState) {
    Group->SetEnabled(false);
    EXPECT_FALSE(Group->Enabled());
    TryEverything();
    EXPECT_EQ(Clicks, 0);
    EXPECT_FALSE(Box->Checked());
    EXPECT_EQ(Edit->Text(), "");
    EXPECT_TRUE(Form.isVisible()) << "Esc presses no Cancel button inside";
    EXPECT_TRUE(Box->isEnabled() && Edit->isEnabled() && Browse->isEnabled());
    EXPECT_FALSE(Greyed->isEnabled());

    // Focus: Tab passes over the group, and neither a click nor code puts it inside.
    Before->setFocus();
    // Tab goes from number 0 straight to number 2 on the form, over the four controls inside that
    // could otherwise take the focus.
    QTest::keyClick(Before, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), After);
    QTest::keyClick(After, Qt::Key_Backtab);
    EXPECT_EQ(QApplication::focusWidget(), Before);
    // Three ways in, each of which must fail. Taking away the focus policy would stop the click
    // and Tab but not setFocus(), which Qt lets through whatever the policy is.
    QTest::mouseClick(Edit, Qt::LeftButton);
    Edit->setFocus();
    Browse->setFocus();
    EXPECT_EQ(QApplication::focusWidget(), Before);

    // A control put inside while the group is disabled takes nothing either.
    auto* Late = new TButton(Group);
    // Acting only on the children present when SetEnabled(false) was called would miss this
    // button, so the block must also cover children that arrive later.
    SetBounds(Late, 100, 16, 75, 23);
    Late->OnClick = [this](TObject*) { ++Clicks; };
    // A child added to a parent that is already visible stays hidden until it is shown, and a
    // hidden button would take no click for the wrong reason.
    Late->show();
    QTest::mouseClick(Late, Qt::LeftButton);
    Late->setFocus();
    EXPECT_EQ(Clicks, 0);
    EXPECT_FALSE(Late->hasFocus());

    // Pressing from code still works, as for a disabled button.
    Browse->Click();
    EXPECT_EQ(Clicks, 1);
}

TEST_F(GroupBoxFixture, DisablingTakesTheFocusOutAndEnablingGivesEverythingBack) {
    Edit->setFocus();
    ASSERT_TRUE(Edit->hasFocus());
    // Edit holds the focus at this moment. If it kept it, typed keys would go on reaching a
    // control inside the disabled group.
    Group->SetEnabled(false);
    EXPECT_FALSE(Edit->hasFocus());
    Group->SetEnabled(true);
    EXPECT_TRUE(Group->Enabled());
    // StrongFocus means that both Tab and a click give the focus. Anything less left behind by the
    // disabling would keep the user out of an edit that looks usable.
    EXPECT_EQ(Edit->focusPolicy(), Qt::StrongFocus);
    TryEverything();
    // The box by mouse and by Space, Browse by mouse, Space and Return, Cancel by Esc.
    EXPECT_EQ(Clicks, 6);
    // Where the drop lands relative to the typed text is left open, but each of the two texts must
    // be there unbroken.
    EXPECT_TRUE(Edit->Text().contains("abc") && Edit->Text().contains("dropped")) << Edit->Text().toStdString();
    Before->setFocus();
    QTest::keyClick(Before, Qt::Key_Tab);
    // With the group enabled the same Tab that went to After before now enters the group at its
    // child number 0.
    EXPECT_EQ(QApplication::focusWidget(), Box);
}

// Inside a disabled group each control looks as it would in an enabled one; only its own state greys it.
TEST_F(GroupBoxFixture, ControlsInsideAreDrawnByTheirOwnState) {
    // The order of the pictures matters below: index 2 is Browse and index 3 is Greyed. These two
    // have the same size and caption, so only their own enabled state can make them differ.
    const auto Shots = [this] {
        return std::vector<QImage>{Box->grab().toImage(), Edit->grab().toImage(), Browse->grab().toImage(),
                                   Greyed->grab().toImage()};
    };
    const std::vector<QImage> Enabled = Shots();
    Group->SetEnabled(false);
    const std::vector<QImage> Disabled = Shots();
    // Pictures are compared pixel for pixel, so even a slightly paler text inside the disabled
    // group fails.
    for (size_t I = 0; I < Enabled.size(); ++I)
        EXPECT_EQ(Disabled[I], Enabled[I]) << "control " << I;
    EXPECT_NE(Disabled[2], Disabled[3]) << "the button disabled on its own is greyed";

    // The caption is drawn in the disabled colour.
    QPalette Palette = Group->palette();
    // Red marks the enabled caption in both the Active and the Inactive group, so the result does
    // not depend on whether the window is active. Blue can only come from the Disabled group.
    Palette.setColor(QPalette::Active, QPalette::WindowText, Qt::red);
    Palette.setColor(QPalette::Inactive, QPalette::WindowText, Qt::red);
    Palette.setColor(QPalette::Disabled, QPalette::WindowText, Qt::blue);
    Group->setPalette(Palette);
    // Counts the pixels of exactly this colour in the top strip, where the caption stands. The
    // mask drops the alpha byte. Pixels blended at the edges of the letters do not match, so the
    // checks ask only for some or none, never for a number.
    const auto Ink = [this](QRgb Colour) {
        const QImage Shot = Group->grab(QRect(0, 0, 150, 14)).toImage();
        int N = 0;
        for (int Y = 0; Y < Shot.height(); ++Y)
            for (int X = 0; X < Shot.width(); ++X)
                N += (Shot.pixel(X, Y) & 0xFFFFFF) == (Colour & 0xFFFFFF);
        return N;
    };
    EXPECT_GT(Ink(qRgb(0, 0, 255)), 0);
    EXPECT_EQ(Ink(qRgb(255, 0, 0)), 0);
    Group->SetEnabled(true);
    EXPECT_GT(Ink(qRgb(255, 0, 0)), 0);
    EXPECT_EQ(Ink(qRgb(0, 0, 255)), 0);
}

// Click() calls the handler directly, and what the handler throws passes through it to the caller.
// A click by the user is different: there the error ends in a message box.
TEST(Button, ClickFromCodeRunsOnClickAndItsErrorReachesTheCaller) {
    auto Host = uitest::ShownHost();
    auto* Button = new TButton(Host.get());
    Button->SetCaption("Copy from destination file");
    int Clicks = 0;
    Button->OnClick = [&](TObject* Sender) {
        EXPECT_EQ(Sender, Button);
        ++Clicks;
    };
    Button->Click();
    EXPECT_EQ(Clicks, 1);
    // Also a disabled button can be pressed from code, as the class library allows.
    Button->setEnabled(false);
    Button->Click();
    EXPECT_EQ(Clicks, 2);

    Button->OnClick = [](TObject*) { throw std::runtime_error("cannot open the destination"); };
    EXPECT_THROW(Button->Click(), std::runtime_error);
}

TEST(Button, AnErrorOfAUsersClickIsShownInTheErrorBoxAndTheProgramGoesOn) {
    auto Host = uitest::ShownHost();
    auto* Button = new TButton(Host.get());
    Button->setGeometry(10, 10, 75, 25);
    Button->show();
    int Clicks = 0;
    Button->OnClick = [&](TObject*) {
        ++Clicks;
        throw std::runtime_error("Cannot open file \"x.tex\"");
    };
    // Has to be set up before the click, because the error box comes up while mouseClick is still
    // running.
    auto Box = uitest::AnswerPlainBox();
    // No exception may come out of this call. An error that escaped into Qt's event handling would
    // end the program instead of showing the box.
    QTest::mouseClick(Button, Qt::LeftButton);
    EXPECT_TRUE(Box->Shown);
    EXPECT_EQ(Box->Text, "Cannot open file \"x.tex\"");
    EXPECT_EQ(Box->Title, "Quarnel");
    EXPECT_EQ(Box->ButtonCount, 1);

    // The button still works afterwards.
    Button->OnClick = [&](TObject*) { ++Clicks; };
    QTest::mouseClick(Button, Qt::LeftButton);
    // The throwing handler counts before it throws, so the first click gives 1 and the second one
    // 2.
    EXPECT_EQ(Clicks, 2);
}

// One key press and how often it must raise OnClick, 0 or 1.
struct ButtonKeyCase {
    const char* Name;
    Qt::Key Key;
    Qt::KeyboardModifiers Modifiers;
    int Clicks;
};
// gtest finds this through the type's namespace and uses it to print the parameter; without it a
// failure would show the raw bytes of the struct.
inline void PrintTo(const ButtonKeyCase& C, std::ostream* Out) {
    *Out << C.Name;
}

class ButtonKeys : public ::testing::TestWithParam<ButtonKeyCase> {};

// A focused button takes Enter as it takes Space, but not with Shift, Ctrl or Alt held.
TEST_P(ButtonKeys, PressTheFocusedButtonOrNot) {
    const ButtonKeyCase& C = GetParam();
    TForm Form;
    Form.SetClientSize(200, 100);
    auto* Button = new TButton(&Form);
    Button->SetCaption("&Refresh list");
    SetBounds(Button, 10, 10, 67, 35);
    int Clicks = 0;
    Button->OnClick = [&](TObject* Sender) {
        EXPECT_EQ(Sender, Button);
        ++Clicks;
    };
    Form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Form));
    // Activation comes before setFocus(), since hasFocus() is true only in the active window.
    QApplication::setActiveWindow(&Form);
    Button->setFocus();
    ASSERT_TRUE(Button->hasFocus());
    QTest::keyClick(Button, C.Key, C.Modifiers);
    EXPECT_EQ(Clicks, C.Clicks) << C.Name;
}

// KeypadEnter arrives with KeypadModifier set, as from a real keypad, so a button that asked for
// no modifier at all would wrongly refuse it. Letter is the access key of "&Refresh list", but
// without Alt it must press nothing. The names become parts of test names, so they hold letters
// only.
INSTANTIATE_TEST_SUITE_P(Keys, ButtonKeys,
                         ::testing::Values(ButtonKeyCase{"Return", Qt::Key_Return, Qt::NoModifier, 1},
                                           ButtonKeyCase{"KeypadEnter", Qt::Key_Enter, Qt::KeypadModifier, 1},
                                           ButtonKeyCase{"Space", Qt::Key_Space, Qt::NoModifier, 1},
                                           ButtonKeyCase{"ShiftReturn", Qt::Key_Return, Qt::ShiftModifier, 0},
                                           ButtonKeyCase{"CtrlReturn", Qt::Key_Return, Qt::ControlModifier, 0},
                                           ButtonKeyCase{"AltReturn", Qt::Key_Return, Qt::AltModifier, 0},
                                           ButtonKeyCase{"Letter", Qt::Key_R, Qt::NoModifier, 0}),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// A focused edit whose OnChange logs the text as it stands at that moment, so Seen gives both the
// number of changes and their order.
struct EditFixture : ::testing::Test {
    std::unique_ptr<QWidget> Host = uitest::ShownHost();
    TEdit* Edit = new TEdit(Host.get());
    std::vector<QString> Seen;
    void SetUp() override {
        Edit->setGeometry(8, 32, 137, 21);
        Edit->show();
        Edit->setFocus();
        Edit->OnChange = [this](TObject* Sender) {
            EXPECT_EQ(Sender, Edit);
            Seen.push_back(Edit->Text());
        };
    }
};

TEST_F(EditFixture, MaxLengthBoundsTypingAndPasting) {
    Edit->SetMaxLength(4);
    QTest::keyClicks(Edit, "12g45");
    EXPECT_EQ(Edit->Text(), "12g4");
    // Five keys leave four entries: the 5 is refused, and a refused key changes no text and raises
    // no OnChange.
    EXPECT_EQ(Seen, (std::vector<QString>{"1", "12", "12g", "12g4"}));

    Edit->selectAll();
    QTest::keyClick(Edit, Qt::Key_Delete);
    // Eight characters against a limit of 4: the paste is cut to the first four, not refused as a
    // whole.
    QApplication::clipboard()->setText("00000ABC");
    QTest::keyClick(Edit, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(Edit->Text(), "0000");

    // Pasting into a partly filled edit takes only what still fits.
    Edit->SetText("ab");
    // Puts the cursor at the end without selecting, so the paste adds to "ab" and replaces
    // nothing. 4 - 2 leaves room for two of the zeros.
    Edit->end(false);
    QTest::keyClick(Edit, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(Edit->Text(), "ab00");
}

TEST_F(EditFixture, NoMaxLengthMeansNoLimit) {
    Edit->SetMaxLength(4);
    // Sets a limit first and then lifts it, so 0 must undo the earlier 4 and not merely leave a
    // fresh edit alone. Taken literally as a length, 0 would let nothing in.
    Edit->SetMaxLength(0);
    const QString Long(300, 'x');
    QApplication::clipboard()->setText(Long);
    QTest::keyClick(Edit, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(Edit->Text(), Long);
    EXPECT_EQ(Edit->MaxLength(), 0);
}

// An equal text is no change and raises nothing, so a handler that writes the same text back
// cannot call itself forever. The new text is stored before the handler runs and stays when the
// handler throws.
TEST_F(EditFixture, SetTextRaisesOnChangeBeforeReturningOnlyWhenTheTextDiffers) {
    Edit->SetText("*.tex");
    ASSERT_EQ(Seen, std::vector<QString>{"*.tex"});
    Edit->SetText("*.tex");
    EXPECT_EQ(Seen.size(), 1u);
    Edit->OnChange = [](TObject*) { throw std::runtime_error("from the handler"); };
    EXPECT_THROW(Edit->SetText("*.tga"), std::runtime_error);
    EXPECT_EQ(Edit->Text(), "*.tga");
}

TEST(Label, HoverAndClickReachTheirHandlers) {
    auto Host = uitest::ShownHost();
    auto* Label = new TLabel(Host.get());
    Label->SetCaption("quarnel@example.org");
    SetBounds(Label, 8, 16, 136, 13);
    Label->show();
    std::vector<QString> Events;
    Label->OnMouseEnter = [&](TObject* S) { Events.push_back(S == Label ? "enter" : "?"); };
    Label->OnMouseLeave = [&](TObject*) { Events.push_back("leave"); };
    Label->OnClick = [&](TObject*) { Events.push_back("click"); };

    // Enter and leave are sent by hand, because otherwise they would depend on where the real
    // pointer happens to be.
    QEnterEvent Enter(QPointF(2, 2), QPointF(2, 2), QPointF(Label->mapToGlobal(QPoint(2, 2))));
    QApplication::sendEvent(Label, &Enter);
    QTest::mouseClick(Label, Qt::LeftButton, {}, QPoint(3, 3));
    // A right click must add no entry, which is why "click" stands in the list only once.
    QTest::mouseClick(Label, Qt::RightButton, {}, QPoint(3, 3));
    QEvent Leave(QEvent::Leave);
    QApplication::sendEvent(Label, &Leave);
    EXPECT_EQ(Events, (std::vector<QString>{"enter", "click", "leave"}));
}

TEST(Label, AutoSizeFollowsTheTextAndFixedSizeKeepsItsBounds) {
    auto Host = uitest::ShownHost(400, 200);
    auto* Fixed = new TLabel(Host.get());
    Fixed->SetAutoSize(false);
    // The label lies below its 200 pixel high host and is not shown. Neither matters, since its
    // geometry is a matter of numbers only.
    SetBounds(Fixed, 72, 414, 161, 13);
    Fixed->SetCaption("a caption much longer than one hundred and sixty-one pixels can ever hold");
    EXPECT_EQ(Fixed->geometry(), QRect(72, 414, 161, 13));

    auto* Auto = new TLabel(Host.get());
    // The 1 x 1 size is only a start: an automatic label keeps its position and takes its size
    // from the caption, growing to the right.
    SetBounds(Auto, 8, 9, 1, 1);
    Auto->SetCaption("Files filter:");
    const int ShortWidth = Auto->width();
    EXPECT_GT(ShortWidth, 1);
    EXPECT_EQ(Auto->pos(), QPoint(8, 9));
    Auto->SetCaption("Files filter: and more");
    EXPECT_GT(Auto->width(), ShortWidth);
    const int Regular = Auto->width();
    Auto->SetFontStyle(true, true);
    EXPECT_TRUE(Auto->font().bold());
    EXPECT_TRUE(Auto->font().underline());
    // Not strictly greater, since a font may have bold letters as wide as its regular ones.
    EXPECT_GE(Auto->width(), Regular);
}

// Which edges the child is tied to, and where it must stand after the parent has grown by 60 x 30.
struct AnchorCase {
    const char* Name;
    TAnchors Anchors;
    QRect AfterGrow; // parent 200 x 100 -> 260 x 130
};
inline void PrintTo(const AnchorCase& C, std::ostream* Out) {
    *Out << C.Name;
}

class Anchoring : public ::testing::TestWithParam<AnchorCase> {};

TEST_P(Anchoring, FollowsTheParentsResize) {
    QWidget Parent;
    Parent.resize(200, 100);
    auto* Child = new QWidget(&Parent);
    SetBounds(Child, 10, 20, 30, 40);
    // At first the child is 160 from the right edge (200 - 10 - 30) and 40 from the bottom (100 -
    // 20 - 40), and an anchored side keeps its distance. Right without left moves the child to 260
    // - 160 - 30 = 70; left and right together stretch it to 260 - 160 - 10 = 90.
    SetAnchors(Child, GetParam().Anchors);
    Parent.show();
    Parent.resize(260, 130);
    QApplication::processEvents();
    EXPECT_EQ(Child->geometry(), GetParam().AfterGrow) << GetParam().Name;
    // Back to the designed size: exactly where it started, however often it is resized.
    for (int I = 0; I < 5; ++I)
        Parent.resize(201 + I * 37, 101 + I * 13);
    // The parent has been through five sizes from 201 x 101 to 349 x 153. Small errors added up
    // from one resize to the next would show here, so places must be worked out from the designed
    // bounds.
    Parent.resize(200, 100);
    QApplication::processEvents();
    EXPECT_EQ(Child->geometry(), QRect(10, 20, 30, 40)) << GetParam().Name;
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, Anchoring,
    ::testing::Values(AnchorCase{"left top", akLeft | akTop, QRect(10, 20, 30, 40)},
                      AnchorCase{"right bottom", akRight | akBottom, QRect(70, 50, 30, 40)},
                      AnchorCase{"top right", akTop | akRight, QRect(70, 20, 30, 40)},
                      AnchorCase{"left bottom", akLeft | akBottom, QRect(10, 50, 30, 40)},
                      AnchorCase{"left right bottom", akLeft | akRight | akBottom, QRect(10, 50, 90, 40)},
                      AnchorCase{"all four", akLeft | akTop | akRight | akBottom, QRect(10, 20, 90, 70)}),
    [](const auto& Info) {
        // gtest takes only letters, digits and underscores in a test name, so "left top" becomes
        // "left_top".
        std::string Name = Info.param.Name;
        std::replace(Name.begin(), Name.end(), ' ', '_');
        return Name;
    });

TEST(AnchoringHidden, AHiddenParentPlacesItsChildrenWhenItsSizeIsSet) {
    TForm Form;
    Form.SetClientSize(712, 534);
    auto* Buttons = new TPanel(&Form);
    SetBounds(Buttons, 238, 415, 203, 95);
    SetAnchors(Buttons, akRight | akBottom);
    // Qt holds back the resize event of a hidden widget until it is shown, so the anchors cannot
    // rely on that event alone. Both sides grow by 100: 238 becomes 338 and 415 becomes 515.
    Form.SetClientSize(812, 634); // never shown
    EXPECT_EQ(Buttons->geometry(), QRect(338, 515, 203, 95));
}

// The main window's left half: a tree and a splitter aligned left, a panel filling the rest that holds a
// list filling it and a bottom strip.
struct MainLayout {
    // Owns everything below: the other members are its children at some depth and are deleted with
    // it.
    QWidget Window;
    TPanel* Main;
    QWidget* Tree;
    TSplitter* Splitter;
    TPanel* Right;
    QWidget* List;
    TPanel* Bottom;

    MainLayout() {
        Window.resize(712, 534);
        Main = new TPanel(&Window);
        // A bevel would take a pixel from each edge of the area for aligned children, and the tree
        // would no longer start at 0.
        Main->SetBevelOuter(bvNone);
        SetBounds(Main, 8, 8, 433, 401);
        // The distances kept are 712 - 8 - 433 = 271 on the right and 534 - 8 - 401 = 125 at the
        // bottom, so Main takes the whole of any growth of the window.
        SetAnchors(Main, akLeft | akTop | akRight | akBottom);
        Tree = new QWidget(Main);
        SetBounds(Tree, 0, 0, 145, 401);
        SetAlign(Tree, alLeft);
        Splitter = new TSplitter(Main);
        SetBounds(Splitter, 145, 0, 6, 401);
        // Two strips on the same side stand next to each other: the tree takes 0 to 145 and the
        // splitter the 6 pixels after it.
        SetAlign(Splitter, alLeft);
        Right = new TPanel(Main);
        Right->SetBevelOuter(bvNone);
        SetBounds(Right, 151, 0, 282, 401);
        // The rest of Main: it starts at 145 + 6 = 151 and is 433 - 151 = 282 wide.
        SetAlign(Right, alClient);
        List = new QWidget(Right);
        SetBounds(List, 0, 0, 282, 368);
        SetAlign(List, alClient);
        Bottom = new TPanel(Right);
        Bottom->SetBevelOuter(bvLowered);
        SetBounds(Bottom, 0, 368, 282, 33);
        // Comes after List, yet its strip must be taken off before List fills the rest: 401 - 33 =
        // 368.
        SetAlign(Bottom, alBottom);
        Window.show();
    }
};

TEST(Alignment, StripsAndTheRestFollowTheParent) {
    MainLayout L;
    EXPECT_EQ(L.Tree->geometry(), QRect(0, 0, 145, 401));
    EXPECT_EQ(L.Splitter->geometry(), QRect(145, 0, 6, 401));
    EXPECT_EQ(L.Right->geometry(), QRect(151, 0, 282, 401));
    EXPECT_EQ(L.List->geometry(), QRect(0, 0, 282, 368));
    EXPECT_EQ(L.Bottom->geometry(), QRect(0, 368, 282, 33));

    L.Window.resize(812, 634);
    QApplication::processEvents();
    // The window grew by 100 each way and Main passes it on. Strips keep their thickness and the
    // rest takes the growth: Right is 533 - 151 = 382 wide, List is 501 - 33 = 468 high.
    EXPECT_EQ(L.Main->geometry(), QRect(8, 8, 533, 501));
    EXPECT_EQ(L.Tree->geometry(), QRect(0, 0, 145, 501));
    EXPECT_EQ(L.Splitter->geometry(), QRect(145, 0, 6, 501));
    EXPECT_EQ(L.Right->geometry(), QRect(151, 0, 382, 501));
    EXPECT_EQ(L.List->geometry(), QRect(0, 0, 382, 468));
    EXPECT_EQ(L.Bottom->geometry(), QRect(0, 468, 382, 33));

    // A hidden strip gives its room to the rest.
    L.Bottom->hide();
    QApplication::processEvents();
    EXPECT_EQ(L.List->geometry(), QRect(0, 0, 382, 501));
    L.Bottom->show();
    QApplication::processEvents();
    EXPECT_EQ(L.List->geometry(), QRect(0, 0, 382, 468));
}

TEST(Alignment, DraggingTheSplitterMovesTheBoundary) {
    MainLayout L;
    QTest::mousePress(L.Splitter, Qt::LeftButton, {}, QPoint(3, 100));
    // Built by hand so that it carries the left button as held. The pointer goes from 3 to 43
    // inside the splitter, a drag of 40.
    QMouseEvent Move(QEvent::MouseMove, QPointF(43, 100), L.Splitter->mapToGlobal(QPointF(43, 100)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(L.Splitter, &Move);
    QTest::mouseRelease(L.Splitter, Qt::LeftButton, {}, QPoint(43, 100));
    // The 40 pixels go from one side to the other: the tree grows to 145 + 40 = 185, Right shrinks
    // to 433 - 185 - 6 = 242, and the list inside follows.
    EXPECT_EQ(L.Tree->geometry(), QRect(0, 0, 185, 401));
    EXPECT_EQ(L.Splitter->geometry(), QRect(185, 0, 6, 401));
    EXPECT_EQ(L.Right->geometry(), QRect(191, 0, 242, 401));
    EXPECT_EQ(L.List->width(), 242);

    // Never beyond the point where either side would vanish.
    QTest::mousePress(L.Splitter, Qt::LeftButton, {}, QPoint(3, 100));
    QMouseEvent Far(QEvent::MouseMove, QPointF(-1000, 100), L.Splitter->mapToGlobal(QPointF(-1000, 100)), Qt::NoButton,
                    Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(L.Splitter, &Far);
    // The pointer is dragged 1003 pixels to the left, far more than the tree is wide. Only a width
    // above zero is asked for; the exact smallest width is left open.
    EXPECT_GT(L.Tree->width(), 0);
    EXPECT_GT(L.Right->width(), 0);
}

TEST(Alignment, TopRightAndClientTakeTheirStripsInTheClassLibrarysOrder) {
    QWidget Parent;
    Parent.resize(300, 200);
    // Neither shows the parent nor runs events, so SetAlign has to lay out the siblings again by
    // itself each time a child is added.
    auto Child = [&](int X, int Y, int W, int H, TAlign A) {
        auto* C = new QWidget(&Parent);
        SetBounds(C, X, Y, W, H);
        SetAlign(C, A);
        return C;
    };
    // The client comes first and the left child before the top one. A layout that simply went by
    // the order of creation would give the left child the full height and the client nothing
    // sensible.
    QWidget* Client = Child(0, 0, 10, 10, alClient);
    QWidget* Left = Child(0, 0, 40, 10, alLeft);
    QWidget* Top = Child(0, 0, 10, 20, alTop);
    QWidget* Right = Child(0, 0, 30, 10, alRight);
    QWidget* Bottom = Child(0, 0, 10, 25, alBottom);
    // Top and bottom take the whole width, left and right what is left between them.
    EXPECT_EQ(Top->geometry(), QRect(0, 0, 300, 20));
    // Between top and bottom 200 - 20 - 25 = 155 rows are left, and between left and right 300 -
    // 40 - 30 = 230 columns for the client.
    EXPECT_EQ(Bottom->geometry(), QRect(0, 175, 300, 25));
    EXPECT_EQ(Left->geometry(), QRect(0, 20, 40, 155));
    EXPECT_EQ(Right->geometry(), QRect(270, 20, 30, 155));
    EXPECT_EQ(Client->geometry(), QRect(40, 20, 230, 155));
}

TEST(Alignment, APanelsBevelTakesItsEdgeFromAClientChild) {
    QWidget Window;
    Window.resize(712, 534);
    auto* Panel = new TPanel(&Window);
    Panel->SetBevelOuter(bvLowered);
    SetBounds(Panel, 448, 8, 258, 258);
    auto* Box = new QWidget(Panel);
    SetBounds(Box, 1, 1, 256, 256);
    SetAlign(Box, alClient);
    // The bevel is one pixel wide on each side, so 258 - 2 = 256 remains.
    EXPECT_EQ(Box->geometry(), QRect(1, 1, 256, 256));
    Panel->SetBevelOuter(bvNone);
    // Asks for the alignment again, so the check does not rest on SetBevelOuter laying out the
    // children.
    SetAlign(Box, alClient);
    EXPECT_EQ(Box->geometry(), QRect(0, 0, 258, 258));
}

TEST(Panel, DrawsItsBevelAndItsCaptionCentred) {
    QWidget Window;
    Window.resize(300, 300);
    auto* Panel = new TPanel(&Window);
    SetBounds(Panel, 10, 10, 258, 258);
    Panel->SetBevelOuter(bvLowered);
    Panel->SetCaption("Image");
    Window.show();
    const QImage Shot = Panel->grab().toImage();
    const QRgb Face = Panel->palette().color(QPalette::Window).rgb();
    const QRgb Dark = Panel->palette().color(QPalette::Dark).rgb();
    const QRgb Light = Panel->palette().color(QPalette::Light).rgb();
    // A lowered bevel is dark at the top and left and light at the bottom and right. 257 is the
    // last row or column of 258; the probes sit at 100, away from the corners where the two
    // colours meet.
    EXPECT_EQ(Shot.pixel(0, 100), Dark);
    EXPECT_EQ(Shot.pixel(100, 0), Dark);
    EXPECT_EQ(Shot.pixel(257, 100), Light);
    EXPECT_EQ(Shot.pixel(100, 257), Light);
    EXPECT_EQ(Shot.pixel(20, 20), Face);

    // Text pixels around the middle and nowhere near the edges.
    auto InkIn = [&](QRect R) {
        int Ink = 0;
        for (int Y = R.top(); Y <= R.bottom(); ++Y)
            for (int X = R.left(); X <= R.right(); ++X)
                Ink += Shot.pixel(X, Y) != Face;
        return Ink;
    };
    // The panel's middle is at 129, and this area covers 99 to 158 across and 119 to 138 down. The
    // two empty areas start two pixels inside the edges, so the bevel does not count as ink.
    EXPECT_GT(InkIn(QRect(99, 119, 60, 20)), 0);
    EXPECT_EQ(InkIn(QRect(2, 2, 60, 100)), 0);
    EXPECT_EQ(InkIn(QRect(196, 156, 60, 100)), 0);

    Panel->SetBevelOuter(bvRaised);
    const QImage Raised = Panel->grab().toImage();
    EXPECT_EQ(Raised.pixel(0, 100), Light);
    EXPECT_EQ(Raised.pixel(257, 100), Dark);
}

// What the window shows a couple of frames later: the offscreen screen hands out the window's backing
// store, so only what was actually repainted is there (grab() would paint the widget afresh).
QImage OnScreen(QWidget& Window) {
    // The wait runs the event loop, so repaints that are due reach the backing store before it is
    // read. Without it the picture could still show the old state.
    QTest::qWait(50);
    return Window.screen()->grabWindow(Window.winId()).toImage();
}

TEST(Panel, ANewCaptionLeavesNothingOfTheOldOne) {
    QWidget Window;
    Window.resize(300, 100);
    auto* Panel = new TPanel(&Window);
    SetBounds(Panel, 0, 0, 300, 100);
    Panel->SetCaption("Files converted: 1000 of 1000");
    Window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Window));
    const QRgb Face = Panel->palette().color(QPalette::Window).rgb();
    auto InkIn = [&](const QImage& Shot, QRect R) {
        int Ink = 0;
        for (int Y = R.top(); Y <= R.bottom(); ++Y)
            for (int X = R.left(); X <= R.right(); ++X)
                Ink += Shot.pixel(X, Y) != Face;
        return Ink;
    };
    // Left is reached by the long old caption but not by a single centred digit; Middle surrounds
    // the centre at 150, where that digit stands.
    const QRect Left(20, 30, 100, 40), Middle(140, 30, 20, 40);
    // Makes sure that the old caption really was on the screen here; otherwise finding no ink
    // later would prove nothing.
    ASSERT_GT(InkIn(OnScreen(Window), Left), 0);

    Panel->SetCaption("2");
    const QImage Shot = OnScreen(Window);
    EXPECT_EQ(InkIn(Shot, Left), 0);
    EXPECT_GT(InkIn(Shot, Middle), 0);
    EXPECT_EQ(Shot, Panel->grab().toImage()) << "the screen must show what a full repaint would";

    // Captions faster than frames, as a batch sets them: the last one is what stays on the screen.
    for (int I = 1; I <= 300; ++I) {
        Panel->SetCaption("Files converted: " + QString::number(I) + " of 300");
        // Lets Qt paint between captions without waiting for a frame, so updates pile up and
        // overlap as they do in a busy batch.
        QApplication::processEvents();
    }
    EXPECT_EQ(OnScreen(Window), Panel->grab().toImage());
}

TEST(ProgressBar, ShowsThePositionAsAShareOfMaxAndKeepsItInRange) {
    QWidget Window;
    Window.resize(200, 40);
    auto* Bar = new TProgressBar(&Window);
    SetBounds(Bar, 0, 0, 102, 17); // 100 pixels inside the frame
    Window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Window));
    EXPECT_EQ(Bar->Max(), 100);
    EXPECT_EQ(Bar->Position(), 0);
    const QRgb Fill = Bar->palette().color(QPalette::Highlight).rgb();
    const QRgb Empty = Bar->palette().color(QPalette::Base).rgb();
    // Filled pixels in the middle row, as the screen shows them.
    auto Filled = [&] {
        const QImage Shot = OnScreen(Window);
        int N = 0;
        // Columns 0 and 101 belong to the frame, which leaves 1 to 100, one column for each
        // percent; row 8 is the middle of 17.
        for (int X = 1; X <= 100; ++X) {
            // Each pixel has to be one of the two colours, so a blended edge or a text drawn over
            // the bar fails as well.
            EXPECT_TRUE(Shot.pixel(X, 8) == Fill || Shot.pixel(X, 8) == Empty) << X;
            N += Shot.pixel(X, 8) == Fill;
        }
        return N;
    };
    EXPECT_EQ(Filled(), 0);

    // The position is held between 0 and Max, and the fill is its share of 100 pixels, rounded
    // down: 2 of 3 gives 66, not 67. A Max of 0 forces the position to 0 and must fill nothing,
    // without dividing by zero.
    const struct {
        int Max, Position, WantPosition, WantFilled;
    } Steps[] = {
        {1000, 2, 2, 0}, // less than one pixel
        {1000, 10, 10, 1},
        {1000, 499, 499, 49}, // rounded down
        {1000, 1000, 1000, 100},
        {1000, 1200, 1000, 100}, // beyond the end
        {1000, -5, 0, 0},
        {3, 2, 2, 66},
        {1, 5, 1, 100}, // a smaller Max pulls the position in
        {0, 1, 0, 0},
    };
    for (const auto& S : Steps) {
        // Max goes first, because the position is cut to the Max in force when it is set. The bar
        // is reused, so each step also starts from the values of the one before.
        Bar->SetMax(S.Max);
        Bar->SetPosition(S.Position);
        EXPECT_EQ(Bar->Position(), S.WantPosition) << S.Max << " " << S.Position;
        EXPECT_EQ(Filled(), S.WantFilled) << S.Max << " " << S.Position;
    }
    Bar->SetMax(10);
    Bar->SetPosition(10);
    Bar->SetMax(4);
    // Lowering Max alone pulls the position from 10 to 4, with no call of SetPosition, and the bar
    // is drawn full again.
    EXPECT_EQ(Bar->Position(), 4);
    EXPECT_EQ(Filled(), 100);

    // Positions faster than frames: the last one is shown.
    Bar->SetMax(1000);
    for (int P = 0; P <= 730; P += 2) {
        Bar->SetPosition(P);
        QApplication::processEvents();
    }
    // The loop ends at 730 of 1000, which is 73 of the 100 pixels.
    EXPECT_EQ(Filled(), 73);
}

TEST(Form, OuterSizeIsTheClientAreaPlusTheClassLibrarysFrame) {
    TForm Form;
    Form.SetOuterBounds(181, 103, 720, 565);
    // The frame counts for 8 pixels across (720 - 712) and 31 down (565 - 534), fixed numbers that
    // do not depend on the frame the desktop really draws.
    EXPECT_EQ(Form.size(), QSize(712, 534));
    EXPECT_EQ(Form.OuterWidth(), 720);
    Form.SetMinOuterSize(720, 565);
    EXPECT_EQ(Form.minimumSize(), QSize(712, 534));

    TForm Dialog;
    Dialog.SetBorderStyle(bsDialog);
    Dialog.SetClientSize(328, 357);
    EXPECT_EQ(Dialog.OuterWidth(), 336);
    // Equal smallest and largest sizes are what keeps the user from resizing a dialog.
    EXPECT_EQ(Dialog.minimumSize(), Dialog.maximumSize());
    Dialog.SetOuterWidth(603);
    // 603 - 8 = 595. Both limits have to move along with the width, since Qt would otherwise cut
    // the new size back to the old fixed one.
    EXPECT_EQ(Dialog.size(), QSize(595, 357));
    EXPECT_EQ(Dialog.minimumSize(), QSize(595, 357));
    Dialog.SetOuterWidth(336);
    EXPECT_EQ(Dialog.width(), 328);
    EXPECT_FALSE(Dialog.windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(Dialog.windowFlags() & Qt::WindowCloseButtonHint);
}

TEST(Form, OnShowIsRaisedOncePerShow) {
    TForm Form;
    int Shows = 0;
    Form.OnShow = [&](TObject* Sender) {
        EXPECT_EQ(Sender, &Form);
        ++Shows;
    };
    Form.show();
    QApplication::processEvents();
    // The form is already visible, so this second show() raises nothing; only a show after a hide
    // counts again.
    Form.show();
    EXPECT_EQ(Shows, 1);
    Form.hide();
    Form.show();
    EXPECT_EQ(Shows, 2);
}

// How a modal form is closed, and the result that ShowModal gives.
enum class Closing {
    CancelButton,
    EscKey,
    CloseBox,
    ConfirmButton,
    EnterOnAFieldThenEsc,
    EnterOnConvert,
    KeypadEnterOnCancel
};

// A way of closing and the result that ShowModal must return for it.
struct ModalCase {
    const char* Name;
    Closing How;
    int Expected;
};
inline void PrintTo(const ModalCase& C, std::ostream* Out) {
    *Out << C.Name;
}

class ModalForm : public ::testing::TestWithParam<ModalCase> {};

TEST_P(ModalForm, GivesTheResultOfHowItWasClosed) {
    TForm Form;
    Form.SetBorderStyle(bsDialog);
    Form.SetClientSize(328, 357);
    Form.SetPosition(poScreenCenter);
    auto* Edit = new TEdit(&Form);
    SetBounds(Edit, 8, 48, 215, 21);
    auto* Convert = new TButton(&Form);
    Convert->SetCaption("Convert");
    SetBounds(Convert, 88, 328, 75, 25);
    auto* Cancel = new TButton(&Form);
    Cancel->SetCaption("Cancel");
    SetBounds(Cancel, 168, 328, 75, 25);
    // These two settings do different work: the modal result closes the form when the button is
    // pressed, and SetCancel makes Esc press it.
    Cancel->SetModalResult(mrCancel);
    Cancel->SetCancel(true);
    int Converts = 0;
    Convert->OnClick = [&](TObject*) {
        ++Converts;
        // Convert has no modal result of its own; its handler closes the form by setting the
        // form's result. So both ways of ending a modal form are covered.
        Form.SetModalResult(mrOk);
    };

    const Closing How = GetParam().How;
    bool StillUpAfterEnter = false;
    // Has to be set up before ShowModal, which does not return until the form is closed. The
    // lambda runs while the form is up, and its references stay valid because the locals outlive
    // that call.
    testsupport::AnswerNextModal([&](QWidget* Modal) {
        ASSERT_EQ(Modal, &Form);
        switch (How) {
        case Closing::CancelButton:
            QTest::mouseClick(Cancel, Qt::LeftButton);
            break;
        case Closing::EscKey:
            Edit->setFocus();
            QTest::keyClick(Edit, Qt::Key_Escape);
            break;
        case Closing::CloseBox:
            Form.close();
            break;
        case Closing::ConfirmButton:
            QTest::mouseClick(Convert, Qt::LeftButton);
            break;
        case Closing::EnterOnAFieldThenEsc:
            // No button is the default one, so Enter anywhere but on a button presses nothing.
            Edit->setFocus();
            QTest::keyClick(Edit, Qt::Key_Return);
            QTest::keyClick(Edit, Qt::Key_Enter, Qt::KeypadModifier);
            QTest::keyClick(&Form, Qt::Key_Return);
            // Noted here because the form is closed by the time ShowModal returns, when it could
            // no longer be told whether Enter had closed it.
            StillUpAfterEnter = Form.isVisible();
            // Ends the modal loop; without it ShowModal would never return, as Enter has pressed
            // nothing.
            QTest::keyClick(Edit, Qt::Key_Escape);
            break;
        case Closing::EnterOnConvert:
            Convert->setFocus();
            QTest::keyClick(Convert, Qt::Key_Return);
            break;
        case Closing::KeypadEnterOnCancel:
            Cancel->setFocus();
            QTest::keyClick(Cancel, Qt::Key_Enter, Qt::KeypadModifier);
            break;
        }
    });
    EXPECT_EQ(Form.ShowModal(), GetParam().Expected) << GetParam().Name;
    EXPECT_EQ(Form.ModalResult(), GetParam().Expected);
    EXPECT_FALSE(Form.isVisible());
    if (How == Closing::EnterOnAFieldThenEsc) {
        EXPECT_TRUE(StillUpAfterEnter);
    }
    // Shows that no other way of closing runs Convert by accident, and that one key or click runs
    // it once, not twice.
    EXPECT_EQ(Converts, How == Closing::ConfirmButton || How == Closing::EnterOnConvert ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(
    Ways, ModalForm,
    ::testing::Values(ModalCase{"CancelButton", Closing::CancelButton, mrCancel},
                      ModalCase{"EscKey", Closing::EscKey, mrCancel},
                      ModalCase{"CloseBox", Closing::CloseBox, mrCancel},
                      ModalCase{"ConfirmButton", Closing::ConfirmButton, mrOk},
                      ModalCase{"EnterOnAFieldPressesNothing", Closing::EnterOnAFieldThenEsc, mrCancel},
                      ModalCase{"EnterOnTheFocusedButton", Closing::EnterOnConvert, mrOk},
                      ModalCase{"KeypadEnterOnTheFocusedCancel", Closing::KeypadEnterOnCancel, mrCancel}),
    [](const auto& Info) { return std::string(Info.param.Name); });

TEST(Form, EscWithoutAnEnabledCancelButtonLeavesTheFormOpen) {
    TForm Form;
    Form.SetClientSize(200, 100);
    auto* Plain = new QPushButton(&Form); // not one of ours: never taken for the Cancel button
    Plain->setGeometry(0, 0, 50, 20);
    Form.show();
    QTest::keyClick(&Form, Qt::Key_Escape);
    EXPECT_TRUE(Form.isVisible());

    auto* Cancel = new TButton(&Form);
    Cancel->SetCancel(true);
    Cancel->SetModalResult(mrCancel);
    int Clicks = 0;
    Cancel->OnClick = [&](TObject*) { ++Clicks; };
    // The form is already visible, so a new child needs its own show(). A hidden button would
    // leave it unclear whether being disabled was what stopped Esc.
    Cancel->show();
    Cancel->setEnabled(false);
    QTest::keyClick(&Form, Qt::Key_Escape);
    EXPECT_TRUE(Form.isVisible());
    EXPECT_EQ(Clicks, 0);
    Cancel->setEnabled(true);
    QTest::keyClick(&Form, Qt::Key_Escape);
    // The form is not modal, so the button's result plays no part here; the click alone shows that
    // Esc found it.
    EXPECT_EQ(Clicks, 1);
}

TEST(Form, AModalFormCanBeShownAgainAfterItsResult) {
    TForm Form;
    auto* Ok = new TButton(&Form);
    Ok->SetModalResult(mrOk);
    // The second round fails if the result of the first is still in force when ShowModal starts
    // again.
    for (int Round = 0; Round < 2; ++Round) {
        testsupport::AnswerNextModal([&](QWidget*) { Ok->Click(); });
        EXPECT_EQ(Form.ShowModal(), mrOk);
    }
    // A result set while the form is not modal closes nothing.
    Form.show();
    Form.SetModalResult(mrOk);
    EXPECT_TRUE(Form.isVisible());
}

TEST(TabOrder, RunsThroughTheSiblingsByTheirNumbers) {
    TForm Form;
    Form.SetClientSize(300, 100);
    auto* A = new TEdit(&Form);
    auto* B = new TEdit(&Form);
    auto* C = new TEdit(&Form);
    // Numbers go against the order of creation, and A gets 2 while its siblings have none yet. The
    // chain must still come out as B, C, A.
    SetTabOrder(A, 2);
    SetTabOrder(B, 0);
    SetTabOrder(C, 1);
    Form.show();
    B->setFocus();
    EXPECT_EQ(B->nextInFocusChain(), C);
    EXPECT_EQ(C->nextInFocusChain(), A);
}

TEST(FontColor, ReachesTheControlsInsideThatTakeTheirParentsColours) {
    QWidget Host;
    auto* Group = new TGroupBox(&Host);
    auto* Label = new TLabel(Group);
    // The label exists before the colour is set and has none of its own, so it takes the group's
    // through Qt's palette inheritance, even though nothing is shown.
    SetFontColor(Group, QColor(192, 192, 192));
    EXPECT_EQ(Group->palette().color(QPalette::WindowText), QColor(192, 192, 192));
    EXPECT_EQ(Label->palette().color(QPalette::WindowText), QColor(192, 192, 192));
    // A colour set on the control itself wins over the one it would inherit.
    SetFontColor(Label, Qt::red);
    EXPECT_EQ(Label->palette().color(QPalette::WindowText), QColor(Qt::red));
}

} // namespace
