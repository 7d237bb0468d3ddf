#pragma once

#include <string>
#include <vector>

#include "helper/commands/HelperEnvironment.h"
#include "helper/entry/SocketTransport.h"
#include "helper/entry/StopSignals.h"

namespace halvex::HalvexMacHelperMain {

// Picks the launch mode from the command line and runs it; returns the process's exit status: 0,
// 2 when the control socket cannot be reached, oneShotFailureStatus when a one-shot mode could
// not write its file.
int main(const std::vector<std::string>& arguments);

// Connects, sends the hello and serves requests until end of input, one of `stopSignals` or
// "shutdown"; the first two stop the capture. Returns 0, or 2 when it cannot connect.
int runSocketMode(const SocketTransport::Options& options, const HelperEnvironment& environment,
                  StopSignals* stopSignals = nullptr);
// Serves standard input and output (no hello) the same way.
int runStdioMode(const HelperEnvironment& environment, StopSignals* stopSignals = nullptr);

}  // namespace halvex::HalvexMacHelperMain
