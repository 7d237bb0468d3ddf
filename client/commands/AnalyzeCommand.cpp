/*
 * Implements the analyze subcommand. It parses one image path, the platform and json options, and
 * the shared helper options. It then starts a helper and sends it a single analyzeImage request
 * that carries the absolute path and, if given, chartPlatform. After shutting the helper down, it
 * prints the reply either as compact JSON or as the readable summary from chartReadingSummary.
 */
#include <filesystem>
#include <iostream>

#include "client/commands/ChartReadingSummary.h"
#include "client/commands/Subcommands.h"
#include "core/support/JSONEncoding.h"

namespace halvex::client {

// Asks the helper to read a chart picture, as the desktop application would, and prints what it read.
int runAnalyzeCommand(ClientContext& context, const std::vector<std::string>& arguments) {
    std::vector<OptionSpec> options{
        {"platform", true, "NAME", "tradingview (default), wealthcharts or auto"},
        {"json", false, "", "print the helper's ChartImageAnalysisResult as it came"}};
    const auto& shared = ClientContext::helperOptions();
    options.insert(options.end(), shared.begin(), shared.end());
    // Exactly one positional is required (minimum 1, maximum 1), so front() below always has a
    // path once the help branch has returned.
    const CommandLine commandLine(arguments, options, 1, 1);
    if (commandLine.helpRequested()) {
        std::cout << "Usage: halvexctl analyze IMAGE [--platform tradingview|wealthcharts|auto] [--json]\n\nReads "
                     "the open position on the chart in IMAGE (PNG, JPEG, ...) through the helper: detected or not, "
                     "position, P&L, take profit and stop loss, symbol, entry price, pane, confidence, and why other "
                     "texts were rejected.\n\n"
                  << CommandLine::describe(options);
        return 0;
    }
    // The helper resolves relative paths against its own working directory; send what we mean.
    const std::string image = std::filesystem::absolute(commandLine.positionals().front()).string();
    // The call passes no extra environment entries and sends the helper's log to /dev/null, since
    // this command only needs the one reply.
    auto session = context.startHelper(commandLine, {}, "/dev/null");
    Payload payload;
    payload.values["path"] = image;
    if (const auto platform = commandLine.value("platform")) payload.values["chartPlatform"] = *platform;
    // The platform key is sent only when --platform was given; otherwise the payload carries just
    // the path.
    const auto result = session->request("analyzeImage", payload);
    // The helper is shut down as soon as the single reply is in hand, before anything is printed.
    shutDownHelper(context, *session);
    if (commandLine.flag("json")) {
        std::cout << halvexEncodeCompact(result) << "\n";
    } else {
        std::cout << chartReadingSummary(chartImageAnalysisResultFromJSON(result));
    }
    return 0;
}

}  // namespace halvex::client
