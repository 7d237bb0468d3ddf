/*
 * Runs two one-shot modes that each write a compact JSON file and return whether they managed to.
 * Both refuse a path that does not start with '/' and write through an atomic file write. They log
 * a failure instead of throwing it, so the caller can turn false into an exit status.
 */
#include "helper/entry/OneShotModes.h"

#include <unistd.h>

#include <filesystem>

#include "core/support/AtomicFile.h"
#include "core/support/DetailedError.h"
#include "core/support/HalvexIdentity.h"
#include "core/support/JSONEncoding.h"
#include "core/support/NativeLog.h"
#include "core/support/ResponsibleProcess.h"
#include "helper/entry/ArgumentValue.h"

namespace halvex {

bool writeIdentityProbe(const std::string& path, const HelperEnvironment& environment) {
    // An empty or relative path is refused before anything is gathered.
    if (path.empty() || path.front() != '/') {
        halvexNativeLog("--identity-file must be an absolute path.");
        return false;
    }
    nlohmann::json probe{{"bundleId", HalvexIdentity::ownBundleIdentifier()},
                         {"bundlePath", HalvexIdentity::bundlePath()},
                         {"processId", static_cast<std::int32_t>(::getpid())},
                         {"screenPermission", environment.permissions->screenCapturePreflight()}};
    // The responsible-process fields are added before the probe is encoded.
    ResponsibleProcess::addResponsibleFields(probe, ResponsibleProcess::current());
    try {
        halvexWriteFileAtomically(path, halvexEncodeCompact(probe));
    } catch (const std::exception& error) {
        halvexNativeLog("Could not write the identity probe to " + path + ": " + halvexDetailedError(error));
        return false;
    }
    return true;
}

bool runScreenPermissionRequestMode(const std::vector<std::string>& arguments, const HelperEnvironment& environment) {
    const auto result = environment.permissions->requestScreenCapture();
    // The request still finishes when no screen is available; only this log line tells the user
    // what to check.
    if (!result.screen) {
        halvexNativeLog(
            "Screen capture is not possible: check that DISPLAY names a running X server this user may connect to "
            "(a Wayland session needs XWayland).");
    }
    const auto resultFile = argumentValue("--result-file", arguments);
    if (!resultFile) {
        halvexNativeLog(std::string("Screen permission request finished (granted=") + (result.screen ? "true" : "false") +
                        "); no --result-file was supplied.");
        // Without a result file the outcome is only logged, and the mode still counts as a
        // success.
        return true;
    }
    if (resultFile->empty() || resultFile->front() != '/') {
        halvexNativeLog("--result-file must be an absolute path.");
        return false;
    }
    // The change is purely lexical: "/tmp/a/../r.json" becomes "/tmp/r.json" without the
    // filesystem being consulted.
    const std::string path = std::filesystem::path(*resultFile).lexically_normal().string();
    try {
        halvexWriteFileAtomically(path, halvexEncodeCompact(toJSON(result)));
    } catch (const std::exception& error) {
        halvexNativeLog("Could not write screen permission result to " + path + ": " + error.what());
        return false;
    }
    return true;
}

}  // namespace halvex
