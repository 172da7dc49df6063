// Events in the manner of the class library: each control holds plain handler slots (OnClick, OnChange...)
// that the application assigns.
//
// How errors travel: a handler that runs because of user input (a Qt signal) is run through Dispatch(),
// which catches what escapes it and shows the default error box. A handler that runs because the program
// changed a control (TButton::Click, TCheckBox::SetChecked, TSpinEdit::SetValue, a selection set by code)
// is called directly by the control's own code, before the change returns, and its errors go on to the
// caller. No error ever unwinds through Qt's own frames.
#pragma once

#include <QObject>
#include <exception>
#include <functional>

namespace platform {

using TObject = QObject;
using TNotifyEvent = std::function<void(TObject* Sender)>;

// Runs the handler in Event's slot, if there is one. A copy runs: the handler may reassign the slot.
inline void RaiseEvent(const TNotifyEvent& Event, TObject* Sender) {
    if (Event) {
        const TNotifyEvent Handler = Event;
        Handler(Sender);
    }
}

// Runs Handler; an exception that leaves it is shown in the default error box and goes no further.
void Dispatch(const std::function<void()>& Handler);

// The default error box: a plain message box with the error's text.
void ShowException(const std::exception& E);

} // namespace platform
