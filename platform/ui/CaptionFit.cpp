#include "CaptionFit.h"

#include "Controls.h"

#include <QFontInfo>
#include <QFontMetrics>
#include <QStyle>
#include <QStyleOptionButton>
#include <QVariant>
#include <algorithm>
#include <climits>

namespace platform {

namespace {

const char* const CaptionsProperty = "quarnelCaptionsToFit";

QStringList CaptionsOf(const QWidget* Control, const QString& Present) {
    QStringList Captions{Present};
    Captions += Control->property(CaptionsProperty).toStringList();
    return Captions;
}

QRect ButtonContents(const QAbstractButton* Button, QStyle::SubElement Element) {
    QStyleOptionButton Option;
    Option.initFrom(Button);
    Option.rect = Button->rect();
    Option.text = Button->text();
    return Button->style()->subElementRect(Element, &Option, Button);
}

// The room a label that sizes itself may take: up to the nearest control on its right whose rows meet its
// text, or its parent's edge. A control that covers the label's own first pixels is drawn with it (a
// shadow under its front) and is no neighbour.
int RoomRightOf(const QWidget* Label, int TextHeight) {
    const QWidget* Parent = Label->parentWidget();
    if (!Parent)
        return INT_MAX;
    const QRect Own = Label->geometry();
    int Right = Parent->width();
    for (const QObject* Child : Parent->children()) {
        const auto* Other = qobject_cast<const QWidget*>(Child);
        if (!Other || Other == Label || Other->isWindow())
            continue;
        const QRect G = Other->geometry();
        if (G.bottom() < Own.top() || G.top() >= Own.top() + TextHeight || G.left() <= Own.left() ||
            G.contains(Own.topLeft() + QPoint(1, 1)))
            continue;
        Right = std::min(Right, G.left());
    }
    return Right - Own.left();
}

bool LabelFits(const TLabel* Label, const QString& Caption) {
    const QFontMetrics Metrics(Label->font());
    if (Label->AutoSize())
        return Metrics.horizontalAdvance(Caption) <= RoomRightOf(Label, Metrics.height());
    const QRect Room = Label->contentsRect();
    if (Label->wordWrap()) {
        const QRect Text = Metrics.boundingRect(QRect(0, 0, Room.width(), INT_MAX / 2), Qt::TextWordWrap, Caption);
        return Text.width() <= Room.width() && Text.height() <= Room.height();
    }
    return Metrics.horizontalAdvance(Caption) <= Room.width() && Metrics.height() <= Room.height();
}

} // namespace

void SetCaptionsToFit(QWidget* Control, const QStringList& Captions) {
    Control->setProperty(CaptionsProperty, Captions);
}

bool CaptionsFit(const QWidget* Control) {
    const QFontMetrics Metrics(Control->font());
    if (const auto* Button = dynamic_cast<const TButton*>(Control)) {
        const QRect Room = ButtonContents(Button, QStyle::SE_PushButtonContents);
        for (const QString& Caption : CaptionsOf(Control, Button->text())) {
            const QSize Text = Metrics.size(Qt::TextShowMnemonic, Caption);
            if (Text.width() > Room.width() || Text.height() > Room.height())
                return false;
        }
        return true;
    }
    if (const auto* Box = dynamic_cast<const TCheckBox*>(Control)) {
        const QRect Room = ButtonContents(Box, QStyle::SE_CheckBoxContents);
        for (const QString& Caption : CaptionsOf(Control, Box->text())) {
            const QSize Text = Metrics.size(Qt::TextShowMnemonic, Caption);
            if (Text.width() > Room.width() || Text.height() > Box->height())
                return false;
        }
        return true;
    }
    if (const auto* Group = dynamic_cast<const TGroupBox*>(Control))
        return Group->title().isEmpty() || Group->CaptionRect().right() < Group->width();
    if (const auto* Panel = dynamic_cast<const TPanel*>(Control)) {
        const QRect Room = Panel->contentsRect();
        for (const QString& Caption : CaptionsOf(Control, Panel->Caption()))
            if (!Caption.isEmpty() &&
                (Metrics.horizontalAdvance(Caption) > Room.width() || Metrics.height() > Room.height()))
                return false;
        return true;
    }
    if (const auto* Label = dynamic_cast<const TLabel*>(Control)) {
        for (const QString& Caption : CaptionsOf(Control, Label->text()))
            if (!LabelFits(Label, Caption))
                return false;
        return true;
    }
    return true;
}

void FitFontToCaptions(QWidget* Window, int MinPixelSize) {
    const auto AllFit = [Window] {
        for (const QWidget* Control : Window->findChildren<QWidget*>())
            if (Control->window() == Window && !CaptionsFit(Control))
                return false;
        return true;
    };
    QFont Font = Window->font();
    for (int Size = QFontInfo(Font).pixelSize(); Size > MinPixelSize && !AllFit();) {
        Font.setPixelSize(--Size);
        Window->setFont(Font);
    }
}

} // namespace platform
