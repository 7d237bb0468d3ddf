/*
 * Builds the helper's command line and environment for end-to-end tests: the executable path comes
 * from an environment variable, the caller's arguments follow it, and DISPLAY is removed from the
 * child unless the caller supplies one.
 */
#include "tests/support/HelperLauncher.h"

#include <cstdlib>

namespace halvex::testing {

std::string helperExecutablePath() {
    const char* path = std::getenv("HALVEX_HELPER_PATH");
    // When the variable is unset, the path is empty, and that empty string becomes arguments[0] as
    // it is.
    return path ? path : "";
}

std::unique_ptr<ChildProcess> launchHelper(const std::vector<std::string>& arguments,
                                           const std::map<std::string, std::string>& environment,
                                           const std::string& workingDirectory) {
    ChildProcess::Options options;
    options.arguments.push_back(helperExecutablePath());
    options.arguments.insert(options.arguments.end(), arguments.begin(), arguments.end());
    options.environment = environment;
    options.workingDirectory = workingDirectory;
    // DISPLAY is removed only when the caller's map lacks it, so an explicit value always reaches
    // the helper.
    if (!environment.count("DISPLAY")) options.unsetEnvironment.push_back("DISPLAY");
    return std::make_unique<ChildProcess>(options);
}

}  // namespace halvex::testing
