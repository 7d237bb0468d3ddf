#pragma once

#include <string>
#include <vector>

#include "helper/commands/HelperEnvironment.h"

namespace halvex {

// The exit status of a one-shot mode that could not write the file it was asked for, so that a
// launcher waiting for the file does not read a stale one or wait for nothing.
inline constexpr int oneShotFailureStatus = 1;

// "--identity-file": writes the identity probe to an absolute path (compact JSON, sorted keys, no
// trailing line feed). False, with a log line saying why, for a relative path or a failed write.
bool writeIdentityProbe(const std::string& path, const HelperEnvironment& environment);

// "--request-screen-permission": there is no prompt on X11; writes the result to "--result-file"
// or logs it, and when capture is not possible logs what the user should check. False, with a log
// line saying why, when "--result-file" is relative or its file cannot be written.
bool runScreenPermissionRequestMode(const std::vector<std::string>& arguments, const HelperEnvironment& environment);

}  // namespace halvex
