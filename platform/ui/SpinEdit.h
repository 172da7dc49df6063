// The integer spin edit. Unlike QSpinBox it keeps its own text and value:
// - Value() reads the text as a whole number, or MinValue when the text is none;
// - SetValue() stores the value clamped into MinValue..MaxValue, except when the two are equal, and
//   SetValue() and SetText() raise OnChange only when the shown text changes, before they return;
// - SetMinValue() and SetMaxValue() never touch the current value;
// - with EditorEnabled false it takes no typed or pasted text: only the arrow buttons and the up and
//   down keys change it, one Increment at a time (going through SetValue's rule).
#pragma once

#include "Events.h"

#include <QWidget>

class QLineEdit;
class QToolButton;

namespace platform {

class TSpinEdit : public QWidget {
public:
    explicit TSpinEdit(QWidget* Parent);

    int Value() const;
    void SetValue(int Value);
    QString Text() const;
    void SetText(const QString& Text);
    int MinValue() const { return FMinValue; }
    int MaxValue() const { return FMaxValue; }
    void SetMinValue(int Min) { FMinValue = Min; }
    void SetMaxValue(int Max) { FMaxValue = Max; }
    void SetEditorEnabled(bool Enabled);
    bool EditorEnabled() const { return FEditorEnabled; }
    void SetIncrement(int Increment) { FIncrement = Increment; }

    QLineEdit* Editor() const { return FEdit; }
    QToolButton* UpButton() const { return FUp; }
    QToolButton* DownButton() const { return FDown; }

    TNotifyEvent OnChange;

protected:
    void keyPressEvent(QKeyEvent* Event) override;
    void resizeEvent(QResizeEvent* Event) override;

private:
    void Step(int Direction); // from the user: arrows and keys

    QLineEdit* FEdit;
    QToolButton* FUp;
    QToolButton* FDown;
    int FMinValue = 0;
    int FMaxValue = 100;
    int FIncrement = 1;
    bool FEditorEnabled = true;
};

} // namespace platform
