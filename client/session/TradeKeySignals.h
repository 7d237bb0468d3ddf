#pragma once

#include <optional>

namespace halvex::client {

// SIGUSR1 ("mark a trade") and SIGUSR2 ("end it") turned into a readable descriptor, so a desktop
// hotkey running `kill -USR1` can drive a running `halvexctl record`. Only `record` installs it.
namespace TradeKeySignals {

enum class Request { mark, end };

// Installs the handlers once; later calls do nothing.
void install();
// Readable while a request is waiting.
int descriptor();
// The next waiting request, oldest first; nothing when none is.
std::optional<Request> next();

}  // namespace TradeKeySignals
}  // namespace halvex::client
