/*
 * Prepares an execve call in the parent and runs it in the forked child. The constructor merges
 * the parent's environment with the removals and additions into "name=value" strings and builds
 * null-terminated pointer arrays into them and into the arguments. run restores default signal
 * handling and an empty mask, then execs.
 */
#include "tests/support/ExecCall.h"

#include <signal.h>
#include <unistd.h>

extern char** environ;

namespace halvex::testing {

ExecCall::ExecCall(std::vector<std::string> arguments, const std::map<std::string, std::string>& environment,
                   const std::vector<std::string>& unsetEnvironment)
    : arguments_(std::move(arguments)) {
    // A map keyed by name gives a sorted environment with one entry per name; environ entries
    // without '=' are dropped.
    std::map<std::string, std::string> merged;
    for (char** entry = environ; *entry; ++entry) {
        const std::string text(*entry);
        const auto equals = text.find('=');
        if (equals != std::string::npos) merged[text.substr(0, equals)] = text.substr(equals + 1);
    }
    // Removals come before additions, so a name both unset and given ends with the given value.
    for (const auto& name : unsetEnvironment) merged.erase(name);
    for (const auto& [name, value] : environment) merged[name] = value;
    for (const auto& [name, value] : merged) environment_.push_back(name + "=" + value);
    // The pointers point into the stored strings, so neither string vector may change after this.
    for (auto& text : environment_) environmentPointers_.push_back(text.data());
    environmentPointers_.push_back(nullptr);
    for (auto& argument : arguments_) argumentPointers_.push_back(argument.data());
    argumentPointers_.push_back(nullptr);
}

void ExecCall::run() {
    // The test process may ignore SIGPIPE, and a runner started in the background ignores SIGINT,
    // which would reach the child ignored.
    for (const int signal : {SIGPIPE, SIGINT, SIGHUP, SIGTERM}) ::signal(signal, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::execve(argumentPointers_[0], argumentPointers_.data(), environmentPointers_.data());
}

// Clamped at zero, so a passed deadline makes poll return at once instead of blocking.
int millisecondsUntil(std::chrono::steady_clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

}  // namespace halvex::testing
