/*
 * Picks and applies the OpenMP thread limit at start-up. A pure decision function chooses the
 * action, and the entry point sets the variable and, when needed, replaces the process image.
 */
#include "core/chart/ocr/tesseract/SingleThreadedOpenMP.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "core/support/NativeLog.h"

namespace halvex {

namespace {

constexpr const char* kVariable = "OMP_THREAD_LIMIT";

}  // namespace

SingleThreadedOpenMPAction singleThreadedOpenMPAction(const std::optional<std::string>& currentValue,
                                                      bool runtimeLoaded) {
    // Any existing value is kept, so a user's choice is never overridden.
    if (currentValue) return SingleThreadedOpenMPAction::none;
    return runtimeLoaded ? SingleThreadedOpenMPAction::setVariableAndReexec : SingleThreadedOpenMPAction::setVariable;
}

void halvexEnsureSingleThreadedOpenMP(int argc, char** argv) {
    const char* current = std::getenv(kVariable);
    // Any symbol of libgomp tells whether it is mapped (and so has parsed its environment).
    const bool loaded = dlsym(RTLD_DEFAULT, "omp_get_thread_limit") != nullptr;
    const SingleThreadedOpenMPAction action =
        singleThreadedOpenMPAction(current ? std::optional<std::string>(current) : std::nullopt, loaded);
    if (action == SingleThreadedOpenMPAction::none) return;
    // The last argument overwrites any existing value. The re-executed image inherits this
    // environment, so it finds the variable set and returns at once.
    setenv(kVariable, "1", 1);
    if (action == SingleThreadedOpenMPAction::setVariable || argc < 1 || argv == nullptr) return;
    // execv returns only on failure; the failure is logged and the process goes on as it is.
    execv("/proc/self/exe", argv);
    halvexNativeLog(std::string("Could not restart with OMP_THREAD_LIMIT=1 (") + std::strerror(errno) +
                    "); text recognition will run slower.");
}

}  // namespace halvex
