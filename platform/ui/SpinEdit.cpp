/*
 * Shows one line of text with an up and a down button beside it, and treats that text as the
 * control's only stored number. Value() parses the text on each call, so nothing else has to be
 * kept in step with it. Arrow keys and buttons all end in Step(), which goes through SetValue()
 * and SetText(). Typing raises OnChange from the editor's textChanged signal, while SetText()
 * silences that signal and raises the event itself, so each change is reported once by one of the
 * two routes.
 */
#include "SpinEdit.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QToolButton>
#include <climits>

namespace platform {

namespace {

constexpr int ButtonWidth = 15;

// The up and down keys reach the spin edit also while its editor has the focus.
class TStepKeys : public QObject {
public:
    TStepKeys(QObject* Parent, std::function<void(int)> Step) : QObject(Parent), FStep(std::move(Step)) {}
    bool eventFilter(QObject*, QEvent* Event) override {
        if (Event->type() != QEvent::KeyPress)
            return false;
        const int Key = static_cast<QKeyEvent*>(Event)->key();
        if (Key != Qt::Key_Up && Key != Qt::Key_Down)
            return false;
        FStep(Key == Qt::Key_Up ? 1 : -1);
        // The key is consumed here, so it does not also reach keyPressEvent() below and step
        // twice.
        return true;
    }

private:
    std::function<void(int)> FStep;
};

// A whole number in decimal, optionally signed, that fits an int.
bool ParseWhole(const QString& Text, int& Value) {
    if (Text.isEmpty())
        return false;
    int I = (Text[0] == '+' || Text[0] == '-') ? 1 : 0;
    // A lone "-" passes the editor's validator but is no number.
    if (I == Text.size())
        return false;
    // Checked by hand because toLongLong() also accepts blanks around the digits.
    for (int J = I; J < Text.size(); ++J)
        if (Text[J] < '0' || Text[J] > '9')
            return false;
    bool Ok = false;
    // Parsing in 64 bits lets "3000000000" be read and then refused by the int range.
    const qlonglong Number = Text.toLongLong(&Ok, 10);
    if (!Ok || Number < INT_MIN || Number > INT_MAX)
        return false;
    Value = int(Number);
    return true;
}

} // namespace

TSpinEdit::TSpinEdit(QWidget* Parent)
    : QWidget(Parent), FEdit(new QLineEdit(this)), FUp(new QToolButton(this)), FDown(new QToolButton(this)) {
    FEdit->setText("0");
    // Typed text is limited to what can make a number, as the class library's spin edit does.
    FEdit->setValidator(new QRegularExpressionValidator(QRegularExpression("[-+0-9]*"), FEdit));
    FEdit->installEventFilter(
        new TStepKeys(this, [this](int Direction) { Dispatch([=, this]() { Step(Direction); }); }));
    setFocusProxy(FEdit);
    setFocusPolicy(Qt::StrongFocus);
    for (QToolButton* Button : {FUp, FDown}) {
        Button->setArrowType(Button == FUp ? Qt::UpArrow : Qt::DownArrow);
        Button->setAutoRepeat(true);
        Button->setFocusPolicy(Qt::NoFocus);
    }
    connect(FEdit, &QLineEdit::textChanged, this, [this]() { Dispatch([this]() { RaiseEvent(OnChange, this); }); });
    connect(FUp, &QToolButton::clicked, this, [this]() { Dispatch([this]() { Step(1); }); });
    connect(FDown, &QToolButton::clicked, this, [this]() { Dispatch([this]() { Step(-1); }); });
    resize(121, 22);
}

int TSpinEdit::Value() const {
    int Number = 0;
    return ParseWhole(FEdit->text(), Number) ? Number : FMinValue;
}

void TSpinEdit::SetValue(int NewValue) {
    // Equal limits mean no limits; the minimum is tested first, so a maximum below the minimum gives
    // the minimum for small values and the maximum for the rest.
    if (FMaxValue != FMinValue) {
        if (NewValue < FMinValue)
            NewValue = FMinValue;
        else if (NewValue > FMaxValue)
            NewValue = FMaxValue;
    }
    SetText(QString::number(NewValue));
}

QString TSpinEdit::Text() const {
    return FEdit->text();
}

void TSpinEdit::SetText(const QString& Text) {
    if (Text == FEdit->text())
        return;
    {
        // Without the blocker the textChanged handler would raise OnChange a second time for the
        // same change.
        const QSignalBlocker Blocker(FEdit);
        FEdit->setText(Text);
    }
    RaiseEvent(OnChange, this);
}

void TSpinEdit::SetEditorEnabled(bool Enabled) {
    FEditorEnabled = Enabled;
    FEdit->setReadOnly(!Enabled);
}

void TSpinEdit::keyPressEvent(QKeyEvent* Event) {
    if (Event->key() == Qt::Key_Up || Event->key() == Qt::Key_Down) {
        Dispatch([this, Up = Event->key() == Qt::Key_Up]() { Step(Up ? 1 : -1); });
        return;
    }
    QWidget::keyPressEvent(Event);
}

void TSpinEdit::resizeEvent(QResizeEvent* Event) {
    QWidget::resizeEvent(Event);
    const int W = width(), H = height();
    // A control narrower than the buttons gives them all its width: 10 wide makes an editor of 0
    // and buttons of 10. With an odd height the lower button takes the spare pixel, so 23 splits
    // into 11 and 12.
    const int EditWidth = std::max(0, W - ButtonWidth);
    FEdit->setGeometry(0, 0, EditWidth, H);
    FUp->setGeometry(EditWidth, 0, W - EditWidth, H / 2);
    FDown->setGeometry(EditWidth, H / 2, W - EditWidth, H - H / 2);
}

void TSpinEdit::Step(int Direction) {
    // Added in 64 bits so that a step up from 2147483647 is clamped instead of overflowing. Text
    // that is no number counts as FMinValue, so with a minimum of 0 a step up from an empty editor
    // gives 1.
    const long long Next = static_cast<long long>(Value()) + static_cast<long long>(Direction) * FIncrement;
    SetValue(int(std::clamp<long long>(Next, INT_MIN, INT_MAX)));
}

} // namespace platform
