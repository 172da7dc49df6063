/*
 * Keeps one process-wide message handler, created on first use: ShowMessage calls it, or writes to
 * standard error while it is empty, and SetShowMessageHandler swaps it.
 */
#include "Messages.h"

#include <cstdio>

namespace platform {
namespace {
TShowMessageHandler& Current() {
    static TShowMessageHandler Handler;
    return Handler;
}
} // namespace

void ShowMessage(const std::string& Msg) {
    if (Current())
        Current()(Msg);
    else
        std::fprintf(stderr, "%s\n", Msg.c_str());
}

TShowMessageHandler SetShowMessageHandler(TShowMessageHandler Handler) {
    TShowMessageHandler Previous = std::move(Current());
    Current() = std::move(Handler);
    return Previous;
}

} // namespace platform
