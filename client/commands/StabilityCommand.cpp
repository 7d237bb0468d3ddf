/*
 * Implements the stability subcommand. It starts the helper, resolves the chosen source and runs a
 * throw-away recording into a temporary folder. It then asks the helper's watcherStability probe
 * to measure the chart watcher for the requested seconds. The capture and the helper are stopped
 * after the probe answers, and also when the helper refuses it. The report is printed as raw JSON
 * or as a summary, and the exit status says whether every check passed.
 */
#include <stdlib.h>

#include <filesystem>
#include <iostream>

#include "client/commands/RecordingSession.h"
#include "client/commands/StabilityReportSummary.h"
#include "client/commands/Subcommands.h"
#include "core/sources/SourceCatalogListing.h"
#include "core/support/JSONEncoding.h"

namespace halvex::client {
namespace {

// A folder of its own under the system's temporary directory, removed with everything in it.
class ScratchFolder {
public:
    ScratchFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "halvex-stability-XXXXXX").string();
        // mkdtemp replaces the trailing XXXXXX in place, which needs the writable buffer that
        // data() gives, and the result becomes the folder's path.
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("could not make a temporary folder");
        path_ = pattern;
    }
    ~ScratchFolder() {
        // Removal errors go into ignored, so the destructor does not throw.
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    // Copying is deleted so that two objects never remove the same folder.
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

}  // namespace

// Records a chart window into a throw-away folder while the helper's stability probe measures its
// chart watcher, then prints the report.
int runStabilityCommand(ClientContext& context, const std::vector<std::string>& arguments) {
    std::vector<OptionSpec> options{
        {"seconds", true, "N", "how long to watch, 5-900 (default 60)"},
        {"platform", true, "NAME", "tradingview (default), wealthcharts or auto"},
        {"scan-interval", true, "MS", "time between chart scans, 250-5000 ms (default 750)"},
        {"json", false, "", "print the helper's WatcherStabilityReport as it came"}};
    const auto& shared = ClientContext::helperOptions();
    options.insert(options.end(), shared.begin(), shared.end());
    const CommandLine commandLine(arguments, options, 1, 1);
    if (commandLine.helpRequested()) {
        std::cout << "Usage: halvexctl stability SOURCE [--seconds N] [--platform NAME] [--scan-interval MS] "
                     "[--json]\n\nWatches the chart in SOURCE (an id from `halvexctl sources`, or part of a window "
                     "title or application name) without touching it, and reports how steadily the chart watcher "
                     "read it: each check with PASS or FAIL and why, scan counts and timings, runs of seen and "
                     "unseen scans, the positions read and the commonest rejections. Leave the chart alone while "
                     "it runs. Exits with 1 when a check fails.\n\n"
                  << CommandLine::describe(options);
        return 0;
    }
    const double seconds = commandLine.number("seconds", 60);
    // The recording is only there to feed the watcher; nothing of it is kept.
    const ScratchFolder scratch;
    auto session = context.startHelper(commandLine, {}, "/dev/null");
    RecordingOptions recording;
    recording.outputDirectory = scratch.path().string();
    recording.bufferSeconds = 30;
    recording.segmentSeconds = 2;
    recording.source = selectSource(commandLine.positionals().front(),
                                    sourceCatalogListingFromJSON(session->request("listSources")));
    RecordingSession capture(*session, recording);
    capture.start();
    std::cerr << "Watching " << recording.source.sourceType << ":" << recording.source.sourceId
              << (recording.source.name.empty() ? "" : " (" + recording.source.name + ")") << " for " << seconds
              << " s; leave the chart alone...\n";

    Payload payload;
    payload.values["durationSeconds"] = seconds;
    if (const auto platform = commandLine.value("platform")) payload.values["chartPlatform"] = *platform;
    // scan-interval is sent only when it was given, so the 750 fallback does not come into play
    // here.
    if (commandLine.value("scan-interval")) {
        payload.values["scanIntervalMilliseconds"] = commandLine.number("scan-interval", 750);
    }
    nlohmann::json result;
    try {
        // The wait is the probe's duration plus 60 s, so 60 s of watching gives a 120000 ms
        // timeout.
        result = session->request("watcherStability", payload,
                                  std::chrono::milliseconds(static_cast<std::int64_t>((seconds + 60) * 1000)));
    } catch (const HelperCommandError&) {
        capture.stop();
        shutDownHelper(context, *session);
        throw;
    }
    // Capture and helper are stopped before the report is parsed, so a report that fails to parse
    // still leaves them shut down.
    capture.stop();
    shutDownHelper(context, *session);
    const WatcherStabilityReport report = watcherStabilityReportFromJSON(result);
    // --json prints the helper's result re-encoded compactly rather than the parsed report, but
    // the exit status still comes from the parsed report.
    if (commandLine.flag("json")) {
        std::cout << halvexEncodeCompact(result) << "\n";
    } else {
        std::cout << stabilityReportSummary(report);
    }
    return stabilityChecksPassed(report) ? 0 : 1;
}

}  // namespace halvex::client
