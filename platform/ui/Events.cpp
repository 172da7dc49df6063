#include "Events.h"

#include "Messages.h"

namespace platform {

void Dispatch(const std::function<void()>& Handler) {
    try {
        Handler();
    } catch (const std::exception& E) {
        ShowException(E);
    } catch (...) {
        // Nothing may unwind through Qt's frames, whatever was thrown.
        ShowException(std::runtime_error("Unknown error"));
    }
}

// Goes through the message seam, so a test that records messages sees errors too instead of a box nobody
// answers; once the application is initialised the seam is the real message box.
void ShowException(const std::exception& E) {
    ShowMessage(E.what());
}

} // namespace platform
