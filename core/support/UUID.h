#pragma once

#include <string>

namespace halvex {

// A new random (version 4) UUID as 36 upper-case characters, "1B4E28BA-2FA1-41D2-883F-0016D3CCA427".
// Draws from the kernel's random source through libuuid; safe from any thread.
std::string halvexRandomUUID();

}  // namespace halvex
