/*
 * Checks the TSpinEdit number field through its setters and through simulated clicks, keys and
 * pasting. SpinFixture puts one on a shown host and records its text at each OnChange, so tests
 * can compare the number and order of changes as well as the final text. Setters raise OnChange
 * too, which is why many tests clear the record once their starting state is set. The
 * parameterised suites need no events and use a spin edit without a parent.
 */
#include "SpinEdit.h"

#include "UiTestHelpers.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QToolButton>
#include <QtTest/QTest>
#include <gtest/gtest.h>
#include <stdexcept>
#include <vector>

using namespace platform;

namespace {

struct SpinFixture : ::testing::Test {
    std::unique_ptr<QWidget> Host = uitest::ShownHost();
    // Owned by Host as its Qt parent, so it is never deleted here. Host must stay declared first,
    // because members are initialised in that order.
    TSpinEdit* Spin = new TSpinEdit(Host.get());
    std::vector<QString> Seen; // the text at each OnChange

    void SetUp() override {
        Spin->setGeometry(10, 10, 81, 22);
        Spin->show();
        Spin->OnChange = [this](TObject* Sender) {
            EXPECT_EQ(Sender, Spin);
            // Reading the text inside the handler also shows that it has already changed when
            // OnChange is raised.
            Seen.push_back(Spin->Text());
        };
    }
};

struct TextCase {
    const char* Text;
    int Expected; // with MinValue 3
};
inline void PrintTo(const TextCase& C, std::ostream* Out) {
    *Out << '"' << C.Text << '"';
}

class SpinValueText : public ::testing::TestWithParam<TextCase> {};

// The limits are 3 to 9, yet "42" must read as 42: reading does not clamp. A minimum other than 0
// keeps the fallback apart from a text that really says 0.
TEST_P(SpinValueText, ReadsTheWholeNumberOrTheMinimum) {
    TSpinEdit Spin(nullptr);
    Spin.SetMinValue(3);
    Spin.SetMaxValue(9);
    Spin.SetText(GetParam().Text);
    EXPECT_EQ(Spin.Value(), GetParam().Expected) << GetParam().Text;
}

// Text must be a number as a whole, so "12a" and " 5" fall back to 3. The last two cases lie on
// either side of the int range. Tests are named by index because these texts cannot form test
// names.
INSTANTIATE_TEST_SUITE_P(Texts, SpinValueText,
                         ::testing::Values(TextCase{"42", 42}, TextCase{"-7", -7}, TextCase{"+5", 5}, TextCase{"0", 0},
                                           TextCase{"", 3}, TextCase{"-", 3}, TextCase{"abc", 3}, TextCase{"12a", 3},
                                           TextCase{" 5", 3}, TextCase{"1.5", 3}, TextCase{"99999999999", 3},
                                           TextCase{"2147483647", 2147483647}),
                         [](const auto& Info) { return "Text" + std::to_string(Info.index); });

struct ClampCase {
    int Min, Max, Value;
    const char* Shown;
};
inline void PrintTo(const ClampCase& C, std::ostream* Out) {
    *Out << "limits " << C.Min << " to " << C.Max << ", value " << C.Value;
}

class SpinClamp : public ::testing::TestWithParam<ClampCase> {};

// The limits go in before the value, since changing them later does not clamp a value already
// there.
TEST_P(SpinClamp, StoresTheValueClampedUnlessTheLimitsAreEqual) {
    TSpinEdit Spin(nullptr);
    Spin.SetMinValue(GetParam().Min);
    Spin.SetMaxValue(GetParam().Max);
    Spin.SetValue(GetParam().Value);
    EXPECT_EQ(Spin.Text(), GetParam().Shown);
}

// With limits 1 to 0, -3 is below the minimum and becomes 1, with no further test against the
// maximum; 1 passes the minimum but exceeds 0, so it becomes 0.
INSTANTIATE_TEST_SUITE_P(Limits, SpinClamp,
                         ::testing::Values(ClampCase{1, 9, 5, "5"}, ClampCase{1, 9, 0, "1"}, ClampCase{1, 9, 10, "9"},
                                           ClampCase{1, 15, 19, "15"},
                                           // equal limits: nothing is clamped
                                           ClampCase{1, 1, 2, "2"}, ClampCase{1, 1, -4, "-4"},
                                           // a maximum below the minimum: the minimum is tested first
                                           ClampCase{1, 0, -3, "1"}, ClampCase{1, 0, 1, "0"}, ClampCase{1, 0, 7, "0"}),
                         [](const auto& Info) {
                             auto N = [](int V) { return (V < 0 ? "m" : "") + std::to_string(std::abs(V)); };
                             return "Min" + N(Info.param.Min) + "Max" + N(Info.param.Max) + "Value" +
                                    N(Info.param.Value);
                         });

TEST_F(SpinFixture, RaisesOnChangeBeforeReturningAndOnlyWhenTheShownTextChanges) {
    Spin->SetMinValue(1);
    Spin->SetMaxValue(9);
    Spin->SetValue(5);
    // A single entry also shows that setting the limits raised nothing.
    ASSERT_EQ(Seen, std::vector<QString>{"5"});
    Spin->SetValue(5);
    Spin->SetText("5");
    Spin->SetValue(12); // clamps to 9
    Spin->SetValue(9);
    // Four more calls add one entry: 5 is already shown both times, 12 becomes 9, and 9 is then
    // already shown.
    EXPECT_EQ(Seen, (std::vector<QString>{"5", "9"}));
    // The same value in another spelling is another text.
    Spin->SetText("09");
    EXPECT_EQ(Seen.back(), "09");
    EXPECT_EQ(Spin->Value(), 9);
}

TEST_F(SpinFixture, LimitsChangeWithoutTouchingTheValue) {
    Spin->SetMinValue(1);
    Spin->SetMaxValue(9);
    Spin->SetValue(7);
    Seen.clear();
    // The limits pass through 1 to 3 and end at 5 to 3; the 7 lies outside both and must still
    // stand.
    Spin->SetMaxValue(3);
    Spin->SetMinValue(5);
    EXPECT_EQ(Spin->Text(), "7");
    EXPECT_TRUE(Seen.empty());
}

TEST_F(SpinFixture, AHandlerThatWritesTheValueNestsInsideTheOuterChange) {
    // The map-number rule: not a number -> "1"; outside the limits -> back to the limit.
    Spin->SetMinValue(1);
    Spin->SetMaxValue(1);
    Spin->SetValue(1);
    Seen.clear();
    int Depth = 0, MaxDepth = 0;
    Spin->OnChange = [&](TObject*) {
        ++Depth;
        MaxDepth = std::max(MaxDepth, Depth);
        // Recorded before the correction, so the outer text comes ahead of the nested one.
        Seen.push_back(Spin->Text());
        int Number = 0;
        bool Ok = false;
        Number = Spin->Text().toInt(&Ok);
        if (!Ok)
            Spin->SetText("1");
        else if (Number > Spin->MaxValue())
            Spin->SetValue(Spin->MaxValue());
        --Depth;
    };
    // Limits 1..1 clamp nothing: the up arrow shows 2, the handler puts 1 back from inside.
    QTest::mouseClick(Spin->UpButton(), Qt::LeftButton);
    EXPECT_EQ(Seen, (std::vector<QString>{"2", "1"}));
    // A depth of 2 means the handler's own write raised OnChange before the first call had
    // returned.
    EXPECT_EQ(MaxDepth, 2);
    EXPECT_EQ(Spin->Text(), "1");

    Seen.clear();
    // The outer call writes "1"; the nested call finds a number within the limit and writes
    // nothing, which ends the nesting.
    Spin->SetText("x");
    EXPECT_EQ(Seen, (std::vector<QString>{"x", "1"}));
    EXPECT_EQ(Spin->Value(), 1);
}

TEST_F(SpinFixture, WithTheEditorDisabledOnlyArrowsAndKeysChangeIt) {
    Spin->SetMinValue(1);
    Spin->SetMaxValue(9);
    Spin->SetValue(4);
    Spin->SetEditorEnabled(false);
    Seen.clear();

    Spin->Editor()->setFocus();
    QTest::keyClicks(Spin->Editor(), "7x");
    QTest::keyClick(Spin->Editor(), Qt::Key_Backspace);
    // An 8 would be a valid value within the limits, so only the disabled editor can be the reason
    // it is refused.
    QApplication::clipboard()->setText("8");
    QTest::keyClick(Spin->Editor(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(Spin->Text(), "4");
    EXPECT_TRUE(Seen.empty());

    QTest::mouseClick(Spin->UpButton(), Qt::LeftButton);
    QTest::keyClick(Spin->Editor(), Qt::Key_Up);
    // The arrow key must work both on the inner editor and on the spin edit itself.
    QTest::keyClick(Spin, Qt::Key_Up);
    QTest::mouseClick(Spin->DownButton(), Qt::LeftButton);
    EXPECT_EQ(Seen, (std::vector<QString>{"5", "6", "7", "6"}));

    // Steps go through the value rule: they stop at the limits and raise nothing there.
    Spin->SetIncrement(5);
    QTest::keyClick(Spin->Editor(), Qt::Key_Up);
    QTest::keyClick(Spin->Editor(), Qt::Key_Up);
    EXPECT_EQ(Spin->Text(), "9");
    // From 6 a step of 5 gives 11, clamped to 9, which is the fifth change; the second step ends
    // at 9 again and raises nothing.
    EXPECT_EQ(Seen.size(), 5u);
}

TEST_F(SpinFixture, AStepFromTextThatIsNoNumberStartsAtTheMinimum) {
    Spin->SetMinValue(3);
    Spin->SetMaxValue(9);
    Spin->SetText("abc");
    QTest::mouseClick(Spin->UpButton(), Qt::LeftButton);
    // "abc" reads as the minimum 3, and the step of 1 is added to that.
    EXPECT_EQ(Spin->Text(), "4");
}

TEST_F(SpinFixture, TypedTextRaisesOnChangePerKeystrokeAndRefusesLetters) {
    Spin->SetMinValue(0);
    Spin->SetMaxValue(1000);
    Spin->SetText("");
    Seen.clear();
    Spin->Editor()->setFocus();
    QTest::keyClicks(Spin->Editor(), "1a2");
    EXPECT_EQ(Spin->Text(), "12");
    // The refused "a" changes no text and so raises nothing. Letters are refused only when typed;
    // SetText takes them.
    EXPECT_EQ(Seen, (std::vector<QString>{"1", "12"}));
    EXPECT_EQ(Spin->Value(), 12);
}

TEST_F(SpinFixture, ErrorsOfTheUsersStepGoToTheErrorBoxAndThoseOfCodeToTheCaller) {
    Spin->SetMinValue(1);
    Spin->SetMaxValue(9);
    Spin->OnChange = [](TObject*) { throw std::runtime_error("map number refused"); };
    EXPECT_THROW(Spin->SetValue(3), std::runtime_error);
    // The text had changed before the handler threw, and the exception does not undo it.
    EXPECT_EQ(Spin->Text(), "3");

    // Must be armed before the click: the box is modal, so the click does not return until
    // something answers it.
    auto Box = uitest::AnswerPlainBox();
    QTest::mouseClick(Spin->UpButton(), Qt::LeftButton);
    EXPECT_TRUE(Box->Shown);
    EXPECT_EQ(Box->Text, "map number refused");
    EXPECT_EQ(Box->Title, "Quarnel");
    EXPECT_EQ(Spin->Text(), "4");
}

TEST_F(SpinFixture, ADisabledSpinEditTakesNoClicks) {
    Spin->SetMinValue(1);
    Spin->SetMaxValue(9);
    Spin->SetValue(2);
    // Qt disables child widgets along with their parent, so the arrow button ignores the click
    // too.
    Spin->setEnabled(false);
    Seen.clear();
    QTest::mouseClick(Spin->UpButton(), Qt::LeftButton);
    EXPECT_EQ(Spin->Text(), "2");
    EXPECT_TRUE(Seen.empty());
}

} // namespace
