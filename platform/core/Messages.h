// The plain message box, behind a seam: the application installs the real box once it has a display,
// tests install a recorder. Without either the text goes to standard error.
#pragma once

#include <functional>
#include <string>

namespace platform {

using TShowMessageHandler = std::function<void(const std::string& Msg)>;

// Shows Msg and returns once the user has dismissed it.
void ShowMessage(const std::string& Msg);
// Installs Handler (an empty one restores the default) and gives back the one it replaces.
TShowMessageHandler SetShowMessageHandler(TShowMessageHandler Handler);

} // namespace platform
