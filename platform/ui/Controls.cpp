#include "Controls.h"

#include "Application.h"

#include <QApplication>
#include <QChildEvent>
#include <QCloseEvent>
#include <QEnterEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QShowEvent>
#include <algorithm>
#include <cstdint>
#include <unordered_map>
#include <vector>

namespace platform {

namespace {

// The frame the class library counts around a form's client area.
constexpr int FrameWidth = 8;
constexpr int FrameHeight = 31;

// Bounds as the program set them and the parent's size at that moment; anchoring works from these, so
// repeated resizes never accumulate rounding.
struct TPlacement {
    int Left = 0, Top = 0, Width = 0, Height = 0;
    // Must be taken at the same moment as the bounds above: anchoring uses the difference between
    // the parent's present size and these.
    int ParentWidth = 0, ParentHeight = 0;
    TAnchors Anchors = akLeft | akTop;
    TAlign Align = alNone;
    // Negative means no tab order was given, and ApplyTabOrder leaves such a control out of the
    // chain.
    int TabOrder = -1;
};

std::unordered_map<const QWidget*, TPlacement>& Placements() {
    static std::unordered_map<const QWidget*, TPlacement> Map;
    return Map;
}

void Realign(QWidget* Parent);

// Re-applies anchors and alignment when a parent changes size or an aligned child is shown or hidden.
class TPlacementWatcher : public QObject {
public:
    // Always returns false, so the widget still receives the event itself. Resize concerns the
    // watched widget's own children, whereas showing or hiding concerns its siblings, so that case
    // realigns the parent.
    bool eventFilter(QObject* Watched, QEvent* Event) override {
        auto* Widget = qobject_cast<QWidget*>(Watched);
        if (!Widget)
            return false;
        switch (Event->type()) {
        case QEvent::Resize:
            Realign(Widget);
            break;
        case QEvent::ShowToParent:
        case QEvent::HideToParent:
            if (Widget->parentWidget())
                Realign(Widget->parentWidget());
            break;
        default:
            break;
        }
        return false;
    }
};

// One stateless watcher serves all watched widgets. It is never deleted, so it stays valid for
// widgets that are destroyed late.
TPlacementWatcher* Watcher() {
    static auto* Instance = new TPlacementWatcher();
    return Instance;
}

// Finds the control's record or creates it from the present geometry. The reference stays valid
// while other controls are added, because unordered_map does not move its elements.
TPlacement& PlacementOf(QWidget* Control) {
    auto& Map = Placements();
    auto It = Map.find(Control);
    if (It != Map.end())
        return It->second;
    TPlacement& P = Map[Control];
    const QRect G = Control->geometry();
    P.Left = G.x();
    P.Top = G.y();
    P.Width = G.width();
    P.Height = G.height();
    if (QWidget* Parent = Control->parentWidget()) {
        P.ParentWidth = Parent->width();
        P.ParentHeight = Parent->height();
        Parent->installEventFilter(Watcher());
    }
    // The table is keyed by address. Without this a later widget allocated at the same address
    // would inherit the dead one's anchors and alignment.
    QObject::connect(Control, &QObject::destroyed, [Control]() { Placements().erase(Control); });
    return P;
}

// Looks up without creating, so asking about a control never puts it under placement. Null means
// it was never placed.
const TPlacement* FindPlacement(const QWidget* Control) {
    auto It = Placements().find(Control);
    return It == Placements().end() ? nullptr : &It->second;
}

// Takes the control's present bounds as its new reference.
void Rebase(QWidget* Control) {
    // Bounds and parent size are renewed together, so the parent's growth counts from zero again
    // and the next Realign leaves an anchored control where it is. Anchors, alignment and tab
    // order are kept.
    TPlacement& P = PlacementOf(Control);
    const QRect G = Control->geometry();
    P.Left = G.x();
    P.Top = G.y();
    P.Width = G.width();
    P.Height = G.height();
    if (QWidget* Parent = Control->parentWidget()) {
        P.ParentWidth = Parent->width();
        P.ParentHeight = Parent->height();
    }
}

// One axis of anchoring: the start edge, the size and the parent's growth since the reference.
void Anchor(bool Start, bool End, int Pos, int Size, int Delta, int& NewPos, int& NewSize) {
    NewPos = Pos;
    NewSize = Size;
    // With Pos 10, Size 80 and Delta 50: both edges give position 10 and size 130, the end edge
    // alone gives position 60, neither gives 35, and the start edge alone changes nothing.
    if (Start && End)
        NewSize = std::max(0, Size + Delta);
    else if (End)
        NewPos = Pos + Delta;
    else if (!Start)
        NewPos = Pos + Delta / 2; // neither edge: stays centred in the same proportion
}

// One visible aligned child, collected for the length of a single Realign pass.
struct TAligned {
    QWidget* Control;
    TAlign Align;
    int Index;
};

void Realign(QWidget* Parent) {
    const int W = Parent->width(), H = Parent->height();
    std::vector<TAligned> Aligned;
    int Index = 0;
    for (QObject* Child : Parent->children()) {
        auto* Control = qobject_cast<QWidget*>(Child);
        if (!Control || Control->isWindow())
            continue;
        const TPlacement* P = FindPlacement(Control);
        if (!P)
            continue;
        if (P->Align != alNone) {
            if (!Control->isHidden())
                Aligned.push_back({Control, P->Align, Index++});
            continue;
        }
        int X, Y, CW, CH;
        Anchor(P->Anchors & akLeft, P->Anchors & akRight, P->Left, P->Width, W - P->ParentWidth, X, CW);
        Anchor(P->Anchors & akTop, P->Anchors & akBottom, P->Top, P->Height, H - P->ParentHeight, Y, CH);
        if (Control->geometry() != QRect(X, Y, CW, CH))
            Control->setGeometry(X, Y, CW, CH);
    }
    if (Aligned.empty())
        return;

    // The class library's order: top, bottom, left, right, then the rest; within one kind by position,
    // nearest to the edge first, earlier controls first on a tie.
    auto Rank = [](TAlign A) {
        switch (A) {
        case alTop:
            return 0;
        case alBottom:
            return 1;
        case alLeft:
            return 2;
        case alRight:
            return 3;
        default:
            return 4;
        }
    };
    std::stable_sort(Aligned.begin(), Aligned.end(), [&](const TAligned& A, const TAligned& B) {
        if (Rank(A.Align) != Rank(B.Align))
            return Rank(A.Align) < Rank(B.Align);
        const QRect GA = A.Control->geometry(), GB = B.Control->geometry();
        switch (A.Align) {
        case alTop:
            return GA.y() < GB.y();
        case alBottom:
            return GA.y() + GA.height() > GB.y() + GB.height();
        case alLeft:
            return GA.x() < GB.x();
        case alRight:
            return GA.x() + GA.width() > GB.x() + GB.width();
        default:
            return false;
        }
    });

    // A panel's bevel takes its edge from the area its aligned children share.
    const QRect Area = Parent->contentsRect();
    int Left = Area.x(), Top = Area.y(), Right = Area.x() + Area.width(), Bottom = Area.y() + Area.height();
    for (const TAligned& A : Aligned) {
        const int CW = A.Control->width(), CH = A.Control->height();
        QRect G;
        switch (A.Align) {
        case alTop:
            G = QRect(Left, Top, std::max(0, Right - Left), CH);
            Top += CH;
            break;
        case alBottom:
            G = QRect(Left, Bottom - CH, std::max(0, Right - Left), CH);
            Bottom -= CH;
            break;
        case alLeft:
            G = QRect(Left, Top, CW, std::max(0, Bottom - Top));
            Left += CW;
            break;
        case alRight:
            G = QRect(Right - CW, Top, CW, std::max(0, Bottom - Top));
            Right -= CW;
            break;
        default:
            G = QRect(Left, Top, std::max(0, Right - Left), std::max(0, Bottom - Top));
            break;
        }
        if (A.Control->geometry() != G)
            A.Control->setGeometry(G);
    }
}

// Starts with the control itself and returns the nearest form around it, or null when there is
// none.
TForm* ParentForm(QWidget* Control) {
    for (QWidget* W = Control; W; W = W->parentWidget())
        if (auto* Form = dynamic_cast<TForm*>(W))
            return Form;
    return nullptr;
}

void ApplyTabOrder(QWidget* Parent) {
    std::vector<std::pair<int, QWidget*>> Ordered;
    for (QObject* Child : Parent->children()) {
        auto* Control = qobject_cast<QWidget*>(Child);
        if (!Control || Control->isWindow())
            continue;
        if (const TPlacement* P = FindPlacement(Control); P && P->TabOrder >= 0)
            Ordered.emplace_back(P->TabOrder, Control);
    }
    std::stable_sort(Ordered.begin(), Ordered.end(), [](const auto& A, const auto& B) { return A.first < B.first; });
    for (std::size_t I = 1; I < Ordered.size(); ++I)
        QWidget::setTabOrder(Ordered[I - 1].second, Ordered[I].second);
}

} // namespace

void SetBounds(QWidget* Control, int Left, int Top, int Width, int Height) {
    Width = std::max(0, Width);
    Height = std::max(0, Height);
    // Creates the record first, so that the parent is being watched before the geometry changes.
    PlacementOf(Control);
    Control->setGeometry(Left, Top, Width, Height);
    // An auto-sized label keeps the given position but takes its size from its text. The property
    // mirrors the label's own setting and is written by its constructor and SetAutoSize.
    if (auto* Label = dynamic_cast<TLabel*>(Control); Label && Label->property("quarnelAutoSize").toBool())
        Label->adjustSize();
    // Has to follow the label's adjustment: recording the requested size instead would make the
    // next Realign put that size back.
    Rebase(Control);
    // Hidden widgets get their resize event only when shown; place the children now.
    Realign(Control);
    // For an aligned control the given bounds supply only its thickness and its place in the
    // order; the parent works out the rest.
    if (FindPlacement(Control)->Align != alNone && Control->parentWidget())
        Realign(Control->parentWidget());
}

void SetAnchors(QWidget* Control, TAnchors Anchors) {
    PlacementOf(Control).Anchors = Anchors;
}

void SetAlign(QWidget* Control, TAlign Align) {
    // Going back to alNone returns the control to its reference bounds, adjusted by its anchors,
    // as soon as the parent is realigned below.
    PlacementOf(Control).Align = Align;
    // Show and hide events are delivered to the child, so the control itself must be watched as
    // well as its parent. Installing the same filter again does not make it run twice.
    Control->installEventFilter(Watcher());
    if (QWidget* Parent = Control->parentWidget()) {
        Parent->installEventFilter(Watcher());
        Realign(Parent);
    }
}

void SetTabOrder(QWidget* Control, int TabOrder) {
    PlacementOf(Control).TabOrder = TabOrder;
    // The whole sibling chain is rebuilt on each call, since one new number can change several
    // neighbours.
    if (QWidget* Parent = Control->parentWidget())
        ApplyTabOrder(Parent);
}

// A button's caption keeps the system's colour: the class library's buttons do not draw in their font's.
void SetFontColor(QWidget* Control, const QColor& Color) {
    QPalette Palette = Control->palette();
    for (auto Group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        Palette.setColor(Group, QPalette::WindowText, Color);
        Palette.setColor(Group, QPalette::Text, Color);
    }
    Control->setPalette(Palette);
}

TForm::TForm(QWidget* Parent) : QDialog(Parent) {
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                   Qt::WindowCloseButtonHint);
    setSizeGripEnabled(false);
    // The first form without a parent becomes the main form, which requires the application object
    // to exist before it.
    if (Application && !Application->MainForm() && !Parent)
        Application->SetMainForm(this);
    // Keeps Run and done from using a dead main form. Only the QObject part is left when this
    // signal arrives, so just the addresses are compared.
    connect(this, &QObject::destroyed, [](QObject* Form) {
        if (Application && static_cast<QObject*>(Application->MainForm()) == Form)
            Application->SetMainForm(nullptr);
    });
}

void TForm::SetClientSize(int Width, int Height) {
    Width = std::max(0, Width);
    Height = std::max(0, Height);
    // A dialog's minimum and maximum are pinned to its size, and a plain resize would be held to
    // the old one.
    if (FBorderStyle == bsDialog)
        setFixedSize(Width, Height);
    else
        resize(Width, Height);
    // A form that is not shown yet gets its resize event later, so its children are placed now.
    Realign(this);
}

void TForm::SetOuterBounds(int Left, int Top, int Width, int Height) {
    move(Left, Top);
    // An outer size of 640 by 480 gives a client area of 632 by 449.
    SetClientSize(Width - FrameWidth, Height - FrameHeight);
}

void TForm::SetOuterWidth(int Width) {
    SetClientSize(Width - FrameWidth, height());
}

int TForm::OuterWidth() const {
    return width() + FrameWidth;
}

void TForm::SetMinOuterSize(int Width, int Height) {
    // SetBorderStyle overwrites the minimum size in both of its branches, so this call has to come
    // after it.
    setMinimumSize(std::max(0, Width - FrameWidth), std::max(0, Height - FrameHeight));
}

void TForm::SetBorderStyle(TBorderStyle Style) {
    FBorderStyle = Style;
    if (Style == bsDialog) {
        setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                       Qt::WindowCloseButtonHint);
        setFixedSize(size());
    } else {
        setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                       Qt::WindowCloseButtonHint);
        setMinimumSize(0, 0);
        setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    }
}

void TForm::SetPosition(TPosition Position) {
    FPosition = Position;
}

int TForm::ShowModal() {
    // Clears the result of an earlier showing. The flag is set before exec so that a result
    // assigned while the loop runs closes the form instead of only being stored.
    FModalResult = mrNone;
    FShowingModal = true;
    exec();
    FShowingModal = false;
    return FModalResult;
}

void TForm::SetModalResult(int Result) {
    FModalResult = Result;
    // Outside a modal showing, or with mrNone, the value is only remembered. The call names
    // QDialog::done to bypass the override below.
    if (FShowingModal && Result != mrNone && isVisible())
        QDialog::done(Result);
}

void TForm::showEvent(QShowEvent* Event) {
    QDialog::showEvent(Event);
    // Spontaneous events come from the window system, for instance on restoring a minimised
    // window. They neither centre the form again nor raise OnShow.
    if (Event->spontaneous())
        return;
    if (FPosition == poScreenCenter) {
        if (QScreen* Screen = screen() ? screen() : QGuiApplication::primaryScreen()) {
            const QRect Avail = Screen->availableGeometry();
            // Centres the outer size: a 640 by 449 client area counts as 648 by 480, so on a 1920
            // by 1040 screen area it goes to (636, 280).
            move(Avail.x() + (Avail.width() - OuterWidth()) / 2,
                 Avail.y() + (Avail.height() - (height() + FrameHeight)) / 2);
        }
    }
    Dispatch([this]() { RaiseEvent(OnShow, this); });
}

void TForm::closeEvent(QCloseEvent* Event) {
    QDialog::closeEvent(Event);
}

void TForm::keyPressEvent(QKeyEvent* Event) {
    switch (Event->key()) {
    case Qt::Key_Escape:
        // TButton has no meta-object of its own, so qobject_cast cannot tell it from other push buttons.
        for (QPushButton* Push : findChildren<QPushButton*>()) {
            auto* Button = dynamic_cast<TButton*>(Push);
            if (Button && Button->Cancel() && Button->isVisibleTo(this) && Button->isEnabled() &&
                !InsideDisabledGroupBox(Button)) {
                Button->click();
                return;
            }
        }
        Event->ignore();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // No button is the default one: Enter on anything but a button presses nothing.
        Event->ignore();
        return;
    default:
        QWidget::keyPressEvent(Event);
    }
}

// The close box.
void TForm::reject() {
    if (FShowingModal)
        SetModalResult(mrCancel);
    else
        done(mrCancel);
}

void TForm::done(int Result) {
    FModalResult = Result;
    QDialog::done(Result);
    // A modeless close of the main form ends the program; a modal one merely returns from
    // ShowModal.
    if (!FShowingModal && Application && Application->MainForm() == this)
        Application->Terminate();
}

namespace {
constexpr int FrameMs = 16;
}

TRepaintThrottle::TRepaintThrottle(QWidget* Owner) : FOwner(Owner) {
    FTimer.setSingleShot(true);
    QObject::connect(&FTimer, &QTimer::timeout, [this] { Flush(); });
}

// Lets the first repaint through at once and merges those that follow within 16 ms. With calls at
// 0, 5 and 10 ms, the first is passed on directly, the second starts an 11 ms timer, the third
// only enlarges the area, and both are flushed at about 16 ms.
void TRepaintThrottle::Update(const QRect& Area) {
    FPending = FPending.united(Area);
    if (!FLast.isValid() || FLast.elapsed() >= FrameMs)
        Flush();
    else if (!FTimer.isActive())
        FTimer.start(int(FrameMs - FLast.elapsed()));
}

void TRepaintThrottle::Flush() {
    // Update may get here while the timer is still pending; stopping it prevents a second, empty
    // flush.
    FTimer.stop();
    FOwner->update(FPending);
    FPending = QRect();
    FLast.start();
}

TPanel::TPanel(QWidget* Parent) : QFrame(Parent) {
    // Qt's own frame is turned off because paintEvent draws the bevel.
    setFrameStyle(QFrame::NoFrame);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Window);
    SetBevelOuter(bvRaised);
}

void TPanel::SetCaption(const QString& Caption) {
    if (Caption == FCaption)
        return;
    // Only the old and the new text are repainted: a batch retitles its panel for every other file, and
    // the whole panel with its children cost more than the text.
    const QRect Old = CaptionRect();
    // The old band must be measured before the text changes: an empty caption has no band, so
    // clearing the text would otherwise leave it on the screen.
    FCaption = Caption;
    FRepaint.Update(Old.united(CaptionRect()));
}

// The band across the panel that a one-line centred caption can reach; measuring the text itself cost
// as much as painting it.
QRect TPanel::CaptionRect() const {
    if (FCaption.isEmpty())
        return {};
    const QRect Inside = contentsRect();
    // A font 16 pixels high gives a band of 20; in an interior 100 high it starts 40 pixels down.
    // A panel lower than the band clips it.
    const int Height = fontMetrics().height() + 4;
    return QRect(Inside.left(), Inside.top() + (Inside.height() - Height) / 2, Inside.width(), Height)
        .intersected(Inside);
}

void TPanel::SetBevelOuter(TBevelCut Bevel) {
    FBevel = Bevel;
    const int Edge = Bevel == bvNone ? 0 : 1;
    // Realign reads this margin through contentsRect, which keeps aligned children off the bevel
    // line.
    setContentsMargins(Edge, Edge, Edge, Edge);
    update();
}

void TPanel::paintEvent(QPaintEvent* Event) {
    QFrame::paintEvent(Event);
    QPainter Painter(this);
    const int W = width(), H = height();
    if (FBevel != bvNone && W > 0 && H > 0) {
        const QColor Light = palette().color(QPalette::Light);
        const QColor Dark = palette().color(QPalette::Dark);
        // Light top and left edges look raised; swapping the two colours makes the panel look
        // sunken.
        const QColor TopLeft = FBevel == bvLowered ? Dark : Light;
        const QColor BottomRight = FBevel == bvLowered ? Light : Dark;
        Painter.setPen(TopLeft);
        Painter.drawLine(0, 0, W - 1, 0);
        Painter.drawLine(0, 0, 0, H - 1);
        Painter.setPen(BottomRight);
        Painter.drawLine(0, H - 1, W - 1, H - 1);
        Painter.drawLine(W - 1, 0, W - 1, H - 1);
    }
    if (!FCaption.isEmpty()) {
        Painter.setPen(palette().color(QPalette::WindowText));
        Painter.drawText(contentsRect(), Qt::AlignCenter, FCaption);
    }
}

TButton::TButton(QWidget* Parent) : QPushButton(Parent) {
    // QDialog otherwise lets Enter press a push button, against the rule in TForm::keyPressEvent.
    setAutoDefault(false);
    setDefault(false);
    connect(this, &QPushButton::clicked, this, [this]() { Dispatch([this]() { Click(); }); });
}

// The class library clicks a focused button on Enter without Shift, Ctrl or Alt; Qt's own buttons do so only
// as default buttons, which ours never are.
void TButton::keyPressEvent(QKeyEvent* Event) {
    const bool Enter = Event->key() == Qt::Key_Return || Event->key() == Qt::Key_Enter;
    if (Enter && (Event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        click();
        return;
    }
    QPushButton::keyPressEvent(Event);
}

// As the class library does it: the form takes the button's modal result first, then OnClick runs.
void TButton::Click() {
    // On a modal form this may already have closed the window by the time OnClick runs.
    if (FModalResult != mrNone)
        if (TForm* Form = ParentForm(this))
            Form->SetModalResult(FModalResult);
    RaiseEvent(OnClick, this);
}

TLabel::TLabel(QWidget* Parent) : QLabel(Parent) {
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Captions show as they are, even when they contain text that looks like markup.
    setTextFormat(Qt::PlainText);
    setProperty("quarnelAutoSize", true);
}

void TLabel::SetCaption(const QString& Caption) {
    setText(Caption);
    if (FAutoSize)
        FitToCaption();
}

void TLabel::SetAutoSize(bool AutoSize) {
    FAutoSize = AutoSize;
    setProperty("quarnelAutoSize", AutoSize);
    if (AutoSize)
        FitToCaption();
}

void TLabel::FitToCaption() {
    adjustSize();
    if (FindPlacement(this))
        Rebase(this);
}

void TLabel::SetTransparent(bool Transparent) {
    setAutoFillBackground(!Transparent);
}

void TLabel::SetFontStyle(bool Bold, bool Underline) {
    // A font with nothing else set: a later change of the parent's size still reaches the label.
    QFont Font;
    Font.setBold(Bold);
    Font.setUnderline(Underline);
    setFont(Font);
}

void TLabel::changeEvent(QEvent* Event) {
    QLabel::changeEvent(Event);
    if (Event->type() == QEvent::FontChange && FAutoSize)
        FitToCaption();
}

void TLabel::mouseReleaseEvent(QMouseEvent* Event) {
    QLabel::mouseReleaseEvent(Event);
    // Releasing outside the label cancels the click, as with a button.
    if (Event->button() == Qt::LeftButton && rect().contains(Event->position().toPoint()))
        Dispatch([this]() { RaiseEvent(OnClick, this); });
}

void TLabel::enterEvent(QEnterEvent* Event) {
    QLabel::enterEvent(Event);
    Dispatch([this]() { RaiseEvent(OnMouseEnter, this); });
}

void TLabel::leaveEvent(QEvent* Event) {
    QLabel::leaveEvent(Event);
    Dispatch([this]() { RaiseEvent(OnMouseLeave, this); });
}

TEdit::TEdit(QWidget* Parent) : QLineEdit(Parent) {
    setMaxLength(32767);
    connect(this, &QLineEdit::textChanged, this, [this]() {
        if (!FSettingFromCode)
            Dispatch([this]() { RaiseEvent(OnChange, this); });
    });
}

void TEdit::SetText(const QString& Text) {
    if (Text == text())
        return;
    // Silences the textChanged handler while the text is set, so the change raises OnChange once,
    // from here, and not twice. Setting the text it already has raises nothing.
    FSettingFromCode = true;
    setText(Text);
    FSettingFromCode = false;
    RaiseEvent(OnChange, this);
}

void TEdit::SetMaxLength(int MaxLength) {
    FMaxLength = std::max(0, MaxLength);
    // Zero or less means no limit of the program's own and goes back to 32767, since QLineEdit
    // would take 0 as room for no text.
    setMaxLength(FMaxLength > 0 ? FMaxLength : 32767);
}

TCheckBox::TCheckBox(QWidget* Parent) : QCheckBox(Parent) {
    connect(this, &QCheckBox::toggled, this, [this]() {
        if (!FSettingFromCode)
            Dispatch([this]() { RaiseEvent(OnClick, this); });
    });
}

void TCheckBox::SetChecked(bool Checked) {
    if (Checked == isChecked())
        return;
    // The same guard as in TEdit::SetText: a change made by code also raises OnClick, exactly
    // once.
    FSettingFromCode = true;
    setChecked(Checked);
    FSettingFromCode = false;
    RaiseEvent(OnClick, this);
}

TGroupBox::TGroupBox(QWidget* Parent) : QGroupBox(Parent) {
    // Focus given from code to a control inside a disabled group goes back where it came from.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget* Old, QWidget* Now) {
        if (FEnabled || !Now || !isAncestorOf(Now))
            return;
        if (Old && Old->window() == Now->window() && !InsideDisabledGroupBox(Old))
            Old->setFocus(Qt::OtherFocusReason);
        else
            Now->clearFocus();
    });
}

void TGroupBox::SetEnabled(bool Enabled) {
    if (Enabled == FEnabled)
        return;
    FEnabled = Enabled;
    if (!Enabled) {
        if (QWidget* Focus = QApplication::focusWidget(); Focus && isAncestorOf(Focus))
            Focus->clearFocus();
        for (QWidget* Control : findChildren<QWidget*>())
            Shut(Control);
    } else {
        for (auto& [Control, Policy] : FFocusPolicies)
            if (Control) {
                Control->removeEventFilter(this);
                Control->setFocusPolicy(Policy);
            }
        FFocusPolicies.clear();
    }
    update();
}

// Takes one control out of the input: it can no longer be focused by a click or by Tab, and the event
// filter drops what the user sends it. Its own enabled state, and so its look, stays.
void TGroupBox::Shut(QWidget* Control) {
    if (Control->isWindow())
        return;
    for (const auto& Entry : FFocusPolicies)
        if (Entry.first == Control)
            return;
    FFocusPolicies.emplace_back(Control, Control->focusPolicy());
    Control->setFocusPolicy(Qt::NoFocus);
    Control->installEventFilter(this);
}

// A control put inside while the group is disabled, once it is complete.
void TGroupBox::childEvent(QChildEvent* Event) {
    QGroupBox::childEvent(Event);
    if (!FEnabled && Event->type() == QEvent::ChildPolished && Event->child()->isWidgetType())
        Shut(static_cast<QWidget*>(Event->child()));
}

bool TGroupBox::eventFilter(QObject*, QEvent* Event) {
    if (FEnabled)
        return false;
    switch (Event->type()) {
    case QEvent::ChildPolished:
        if (auto* Child = qobject_cast<QWidget*>(static_cast<QChildEvent*>(Event)->child()))
            Shut(Child);
        return false;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::HoverEnter:
    case QEvent::HoverMove:
    case QEvent::HoverLeave:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::Shortcut:
    case QEvent::ShortcutOverride:
    case QEvent::InputMethod:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletMove:
    case QEvent::TabletRelease:
        return true;
    default:
        return false;
    }
}

bool InsideDisabledGroupBox(const QWidget* Control) {
    for (const QWidget* P = Control ? Control->parentWidget() : nullptr; P; P = P->parentWidget()) {
        if (const auto* Group = dynamic_cast<const TGroupBox*>(P); Group && !Group->Enabled())
            return true;
        if (P->isWindow())
            break;
    }
    return false;
}

QRect TGroupBox::CaptionRect() const {
    const QFontMetrics Metrics(font());
    return QRect(8, 0, Metrics.size(Qt::TextShowMnemonic, title()).width() + 4, Metrics.height());
}

// The caption sits in the frame's top line, as the class library draws it: children are placed from the
// box's own top-left corner, so the frame may take no room of its own above them.
void TGroupBox::paintEvent(QPaintEvent*) {
    QPainter Painter(this);
    const QFontMetrics Metrics(font());
    const int LineY = Metrics.height() / 2;
    const QRect Frame = rect().adjusted(0, LineY, -1, -1);
    Painter.setPen(palette().color(QPalette::Mid));
    Painter.drawRect(Frame);
    Painter.setPen(palette().color(QPalette::Light));
    Painter.drawRect(Frame.adjusted(1, 1, 1, 1));
    const QString Caption = title();
    if (Caption.isEmpty())
        return;
    const QRect TextRect = CaptionRect();
    Painter.fillRect(TextRect, palette().color(backgroundRole()));
    const bool Enabled = FEnabled && isEnabled();
    Painter.setPen(palette().color(Enabled ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
    Painter.drawText(TextRect, Qt::AlignCenter | Qt::TextShowMnemonic, Caption);
}

TBevel::TBevel(QWidget* Parent) : QFrame(Parent) {
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    setLineWidth(1);
}

TProgressBar::TProgressBar(QWidget* Parent) : QWidget(Parent) {}

void TProgressBar::SetMax(int Max) {
    // Measured before the change, to be compared with the width afterwards.
    const int Before = FilledWidth(FPosition);
    FMax = std::max(Max, 0);
    // Lowering the maximum pulls the position down with it, so the filled part never exceeds the
    // bar.
    FPosition = std::min(FPosition, FMax);
    if (FilledWidth(FPosition) != Before)
        FRepaint.Update(rect());
}

void TProgressBar::SetPosition(int Position) {
    const int Before = FilledWidth(FPosition);
    FPosition = std::clamp(Position, 0, FMax);
    // Only what can be seen to change is repainted.
    if (FilledWidth(FPosition) != Before)
        FRepaint.Update(rect());
}

int TProgressBar::FilledWidth(int Position) const {
    const int Inner = std::max(width() - 2, 0);
    // At a width of 102 the inside is 100 pixels; with a maximum of 400, positions 4 to 7 all fill
    // 1 pixel and cause no repaint, while 8 fills 2. The product is 64-bit because width times
    // position can exceed an int, and a maximum of 0 avoids the division.
    return FMax > 0 ? int(int64_t(Inner) * Position / FMax) : 0;
}

void TProgressBar::paintEvent(QPaintEvent* /*Event*/) {
    QPainter Painter(this);
    const int W = width(), H = height();
    if (W < 2 || H < 2)
        return;
    Painter.fillRect(1, 1, W - 2, H - 2, palette().color(QPalette::Base));
    Painter.fillRect(1, 1, FilledWidth(FPosition), H - 2, palette().color(QPalette::Highlight));
    Painter.setPen(palette().color(QPalette::Dark));
    Painter.drawLine(0, 0, W - 1, 0);
    Painter.drawLine(0, 0, 0, H - 1);
    Painter.setPen(palette().color(QPalette::Light));
    Painter.drawLine(0, H - 1, W - 1, H - 1);
    Painter.drawLine(W - 1, 0, W - 1, H - 1);
}

namespace {
constexpr int SplitterMinSize = 30;

// The left-aligned control whose right edge touches the splitter.
QWidget* SplitControl(QWidget* Splitter) {
    QWidget* Parent = Splitter->parentWidget();
    if (!Parent)
        return nullptr;
    QWidget* Best = nullptr;
    for (QObject* Child : Parent->children()) {
        auto* Control = qobject_cast<QWidget*>(Child);
        if (!Control || Control == Splitter || Control->isHidden())
            continue;
        const TPlacement* P = FindPlacement(Control);
        // QRect::right() is the last pixel inside: a control at x 0 and 100 wide has right() 99
        // and touches a splitter at x 100.
        if (P && P->Align == alLeft && Control->geometry().right() + 1 == Splitter->x())
            Best = Control;
    }
    return Best;
}
} // namespace

TSplitter::TSplitter(QWidget* Parent) : QWidget(Parent) {
    setCursor(Qt::SplitHCursor);
}

void TSplitter::mousePressEvent(QMouseEvent* Event) {
    if (Event->button() != Qt::LeftButton)
        return;
    QWidget* Control = SplitControl(this);
    if (!Control)
        return;
    // Screen coordinates are used because the splitter moves along during the drag, which would
    // shift positions measured inside it.
    FPressX = int(Event->globalPosition().x());
    FStartWidth = Control->width();
}

void TSplitter::mouseMoveEvent(QMouseEvent* Event) {
    if (FPressX < 0 || !(Event->buttons() & Qt::LeftButton))
        return;
    QWidget* Control = SplitControl(this);
    QWidget* Parent = parentWidget();
    if (!Control || !Parent)
        return;
    // Both the control and whatever fills the rest keep at least the minimum size.
    int Rest = 0;
    for (QObject* Child : Parent->children()) {
        auto* Other = qobject_cast<QWidget*>(Child);
        const TPlacement* P = Other ? FindPlacement(Other) : nullptr;
        if (P && P->Align == alClient && !Other->isHidden())
            Rest = Other->width();
    }
    // With the control at 200 and the client at 300 the limit is 470: a drag of 100 from a start
    // width of 200 gives 300, one of 400 stops at 470. The outer max keeps the upper bound from
    // falling below the lower, which std::clamp requires.
    const int MaxWidth = std::max(SplitterMinSize, Control->width() + Rest - SplitterMinSize);
    const int NewWidth =
        std::clamp(FStartWidth + int(Event->globalPosition().x()) - FPressX, SplitterMinSize, MaxWidth);
    if (NewWidth != Control->width()) {
        // Realign keeps a left-aligned control's current width, so resizing it first makes the
        // splitter and the client area follow.
        Control->resize(NewWidth, Control->height());
        Realign(Parent);
    }
}

void TSplitter::paintEvent(QPaintEvent*) {
    QPainter Painter(this);
    const int W = width(), H = height();
    Painter.fillRect(rect(), palette().color(QPalette::Window));
    if (W < 2 || H < 1)
        return;
    Painter.setPen(palette().color(QPalette::Light));
    Painter.drawLine(0, 0, 0, H - 1);
    Painter.setPen(palette().color(QPalette::Dark));
    Painter.drawLine(W - 1, 0, W - 1, H - 1);
}

} // namespace platform
