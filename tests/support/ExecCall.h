#pragma once

#include <chrono>
#include <map>
#include <string>
#include <vector>

namespace halvex::testing {

// What execve takes, made in the parent before fork (the child may not allocate): the arguments,
// and the parent's environment with names removed and others added or replaced.
class ExecCall {
public:
    ExecCall(std::vector<std::string> arguments, const std::map<std::string, std::string>& environment,
             const std::vector<std::string>& unsetEnvironment);

    // Puts back the default handling of the signals a test runner may ignore or block, so the
    // program starts as from a shell, then execs; returns only when exec failed. For the child.
    void run();

private:
    std::vector<std::string> arguments_;
    std::vector<std::string> environment_;
    std::vector<char*> argumentPointers_;
    std::vector<char*> environmentPointers_;
};

// Milliseconds left until `deadline`, never negative: for poll().
int millisecondsUntil(std::chrono::steady_clock::time_point deadline);

}  // namespace halvex::testing
