// Controls placed the way the class library places them: left, top, width and height within the parent's
// client area, anchors that say how a control follows its parent's resizing, and alignment that gives a
// control a whole strip (left, bottom) or the rest (client). Parents re-apply this on every resize.
#pragma once

#include "Events.h"

#include <QCheckBox>
#include <QColor>
#include <QDialog>
#include <QElapsedTimer>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QWidget>
#include <utility>
#include <vector>

namespace platform {

enum TAnchorKind : unsigned { akLeft = 1, akTop = 2, akRight = 4, akBottom = 8 };
using TAnchors = unsigned;
enum TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient };

enum TModalResult {
    mrNone = 0,
    mrOk = 1,
    mrCancel = 2,
    mrAbort = 3,
    mrRetry = 4,
    mrIgnore = 5,
    mrYes = 6,
    mrNo = 7,
    mrAll = 8,
    mrNoToAll = 9,
    mrYesToAll = 10
};

// Placement of any widget in its parent. Set the parent's own size before placing its children.
void SetBounds(QWidget* Control, int Left, int Top, int Width, int Height);
void SetAnchors(QWidget* Control, TAnchors Anchors);
void SetAlign(QWidget* Control, TAlign Align);
// Tab order among the siblings of one parent, as the class library numbers it.
void SetTabOrder(QWidget* Control, int TabOrder);
// The font colour of a control (and of the controls inside it that take their parent's font).
void SetFontColor(QWidget* Control, const QColor& Color);

enum TBorderStyle { bsSizeable, bsDialog };
enum TPosition { poDesigned, poScreenCenter };

// A window. Modal use goes through ShowModal; Esc presses the button whose Cancel is set and the close
// box gives mrCancel.
class TForm : public QDialog {
public:
    explicit TForm(QWidget* Parent = nullptr);

    void SetCaption(const QString& Caption) { setWindowTitle(Caption); }
    void SetClientSize(int Width, int Height);
    // Outer size: the client area plus the frame the class library would add (4 + 4 wide, 4 + 27 high).
    void SetOuterBounds(int Left, int Top, int Width, int Height);
    void SetOuterWidth(int Width);
    int OuterWidth() const;
    void SetMinOuterSize(int Width, int Height);
    void SetBorderStyle(TBorderStyle Style);
    void SetPosition(TPosition Position);

    int ShowModal();
    void SetModalResult(int Result);
    int ModalResult() const { return FModalResult; }

    TNotifyEvent OnCreate, OnDestroy, OnShow;

protected:
    void showEvent(QShowEvent* Event) override;
    void closeEvent(QCloseEvent* Event) override;
    void keyPressEvent(QKeyEvent* Event) override;
    void reject() override;
    void done(int Result) override;

private:
    int FModalResult = mrNone;
    TPosition FPosition = poDesigned;
    TBorderStyle FBorderStyle = bsSizeable;
    bool FShowingModal = false;
};

enum TBevelCut { bvNone, bvLowered, bvRaised };

// Repaints asked for faster than a screen shows frames are gathered and made once a frame: a batch
// retitles its panel and moves its bar for every other file, and painting each one cost more than the
// message handling around it.
class TRepaintThrottle {
public:
    explicit TRepaintThrottle(QWidget* Owner);
    void Update(const QRect& Area);

private:
    void Flush();
    QWidget* FOwner;
    QElapsedTimer FLast;
    QRect FPending;
    QTimer FTimer;
};

class TPanel : public QFrame {
public:
    explicit TPanel(QWidget* Parent);
    void SetCaption(const QString& Caption);
    QString Caption() const { return FCaption; }
    void SetBevelOuter(TBevelCut Bevel);

protected:
    void paintEvent(QPaintEvent* Event) override;

private:
    QRect CaptionRect() const;
    QString FCaption;
    TBevelCut FBevel = bvRaised;
    TRepaintThrottle FRepaint{this};
};

class TButton : public QPushButton {
public:
    explicit TButton(QWidget* Parent);
    void SetCaption(const QString& Caption) { setText(Caption); }
    QString Caption() const { return text(); }
    // Presses the button from code: OnClick runs as for a user's click, and its errors go to the caller.
    void Click();
    void SetModalResult(int Result) { FModalResult = Result; }
    void SetCancel(bool Cancel) { FCancel = Cancel; }
    bool Cancel() const { return FCancel; }
    TNotifyEvent OnClick;

protected:
    // Enter presses the focused button, as Space does.
    void keyPressEvent(QKeyEvent* Event) override;

private:
    int FModalResult = mrNone;
    bool FCancel = false;
};

class TLabel : public QLabel {
public:
    explicit TLabel(QWidget* Parent);
    void SetCaption(const QString& Caption);
    QString Caption() const { return text(); }
    void SetAutoSize(bool AutoSize);
    bool AutoSize() const { return FAutoSize; }
    void SetTransparent(bool Transparent);
    void SetHint(const QString& Hint) { setToolTip(Hint); }
    // Only the style is the label's own; family and size stay those of its parent.
    void SetFontStyle(bool Bold, bool Underline);
    TNotifyEvent OnClick, OnMouseEnter, OnMouseLeave;

protected:
    void mouseReleaseEvent(QMouseEvent* Event) override;
    void enterEvent(QEnterEvent* Event) override;
    void leaveEvent(QEvent* Event) override;
    void changeEvent(QEvent* Event) override;

private:
    // An auto-sized label follows its caption and its font.
    void FitToCaption();
    bool FAutoSize = true;
};

class TEdit : public QLineEdit {
public:
    explicit TEdit(QWidget* Parent);
    // Setting the text from code raises OnChange (when it differs) before returning.
    void SetText(const QString& Text);
    QString Text() const { return text(); }
    void SetMaxLength(int MaxLength); // 0: no limit
    int MaxLength() const { return FMaxLength; }
    TNotifyEvent OnChange;

private:
    int FMaxLength = 0;
    bool FSettingFromCode = false;
};

// OnClick runs whenever the checked state changes, by the user or by code, and never for a change to the
// state it already has.
class TCheckBox : public QCheckBox {
public:
    explicit TCheckBox(QWidget* Parent);
    void SetCaption(const QString& Caption) { setText(Caption); }
    bool Checked() const { return isChecked(); }
    void SetChecked(bool Checked);
    TNotifyEvent OnClick;

private:
    bool FSettingFromCode = false;
};

// Enabled as the class library has it: a disabled group box takes no input in anything inside it (no
// mouse, no keys, no focus, passed over by Tab), while each control inside keeps its own enabled state and
// is drawn by it. Qt's own setEnabled(false) would grey every control inside.
class TGroupBox : public QGroupBox {
public:
    explicit TGroupBox(QWidget* Parent);
    void SetCaption(const QString& Caption) { setTitle(Caption); }
    void SetEnabled(bool Enabled);
    bool Enabled() const { return FEnabled; }
    // Where the caption is drawn, over the frame's top line.
    QRect CaptionRect() const;

protected:
    void paintEvent(QPaintEvent* Event) override;
    void childEvent(QChildEvent* Event) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    void Shut(QWidget* Control);
    bool FEnabled = true;
    // The focus policy each control inside had before the group was disabled.
    std::vector<std::pair<QPointer<QWidget>, Qt::FocusPolicy>> FFocusPolicies;
};

// Whether a control lies inside a disabled group box, and so takes no input whatever its own state.
bool InsideDisabledGroupBox(const QWidget* Control);

class TBevel : public QFrame {
public:
    explicit TBevel(QWidget* Parent);
};

// Drags the boundary between the left-aligned control before it and the control that fills the rest.
class TSplitter : public QWidget {
public:
    explicit TSplitter(QWidget* Parent);

protected:
    void mousePressEvent(QMouseEvent* Event) override;
    void mouseMoveEvent(QMouseEvent* Event) override;
    void paintEvent(QPaintEvent* Event) override;

private:
    int FPressX = -1;
    int FStartWidth = 0;
};

// Drawn here rather than by the style: a batch sets the position for every other file, and the style's
// bar repainted itself on the spot each time, which cost as much as converting a small file.
class TProgressBar : public QWidget {
public:
    explicit TProgressBar(QWidget* Parent);
    // The position stays within 0..Max.
    void SetMax(int Max);
    int Max() const { return FMax; }
    void SetPosition(int Position);
    int Position() const { return FPosition; }

protected:
    void paintEvent(QPaintEvent* Event) override;

private:
    // Width in pixels of the filled part for a position.
    int FilledWidth(int Position) const;
    int FMax = 100;
    int FPosition = 0;
    TRepaintThrottle FRepaint{this};
};

} // namespace platform
