/*
 * Runs the helper's recording pipeline end to end for the demo subcommand. It uses DISPLAY or
 * starts a private Xvfb, starts the demo chart window unless --window names a source, and starts
 * the helper on that display. It then records in rolling mode, marks one trade once two segments
 * are finalized, ends the trade, and waits until it completes. Only after stopping the capture,
 * shutting down the helper and ending every child process does it export the trade's clip through
 * the ffmpeg remuxer. Progress lines go to stdout unless --json is set, in which case a single
 * JSON object is printed at the end.
 */
#include <fmt/format.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>

#include "client/commands/RecordingSession.h"
#include "client/commands/Subcommands.h"
#include "client/export/ClipExporter.h"
#include "client/export/ffmpeg/FFmpegClipRemuxer.h"
#include "client/session/VirtualDisplay.h"
#include "core/sources/SourceCatalogListing.h"
#include "core/support/JSONEncoding.h"

namespace halvex::client {
namespace {

std::vector<OptionSpec> demoOptions() {
    // Demo-specific options come first and the shared helper options are appended, so help lists
    // them in that order.
    std::vector<OptionSpec> options{
        {"out", true, "DIR", "where the recording and the clip go (default: demo-output)"},
        {"window", true, "SOURCE", "record this window (id or part of its title) instead of the demo chart"},
        {"virtual-display", false, "", "use a private Xvfb even when DISPLAY is set"},
        {"trade-seconds", true, "S", "time between the mark and the end of the trade (default 3)"},
        {"json", false, "", "print what was written as one JSON object"},
    };
    const auto& shared = ClientContext::helperOptions();
    options.insert(options.end(), shared.begin(), shared.end());
    return options;
}

// Handles events until `done` holds; false when `seconds` pass first.
bool waitFor(HelperSession& session, RecordingSession& capture, double seconds, const std::function<bool()>& done) {
    // The timeout is truncated to whole milliseconds: 2.5 seconds becomes 2500 ms.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(static_cast<int>(seconds * 1000));
    while (!done()) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        // The remaining time is passed as nextEvent's wait. When no event arrives, the loop simply
        // checks done again and then the deadline.
        if (left.count() <= 0) return false;
        // Each event goes to the capture, which updates the counts and lists that the done
        // predicates read.
        if (const auto event = session.nextEvent(left)) capture.handle(*event);
    }
    return true;
}

}  // namespace

int runDemoCommand(ClientContext& context, const std::vector<std::string>& arguments) {
    const auto options = demoOptions();
    // The demo takes no positionals; any stray argument raises UsageError.
    const CommandLine commandLine(arguments, options, 0, 0);
    if (commandLine.helpRequested()) {
        std::cout << "Usage: halvexctl demo [--out DIR] [--window SOURCE] [--virtual-display] [--trade-seconds S]\n\n"
                     "The helper's main job end to end: starts a private Xvfb when there is no display (or with "
                     "--virtual-display) and the animated demo chart, records it in rolling mode (1 s segments, a "
                     "30 s buffer), marks a trade once two segments exist, ends it, waits for \"trade-completed\", "
                     "stops, and exports the trade's clip to DIR/clips/. Every process it started is ended when it "
                     "finishes or is interrupted.\n\n"
                  << CommandLine::describe(options);
        return 0;
    }
    // The path is made absolute and normalised so that the directory handed to the helper and
    // printed at the end does not depend on a working directory, and "a/../b" collapses to "b".
    const std::string directory =
        std::filesystem::absolute(commandLine.value("out", "demo-output")).lexically_normal().string();
    std::filesystem::create_directories(directory);
    // A non-numeric --trade-seconds raises UsageError before any process is started.
    const double tradeSeconds = commandLine.number("trade-seconds", 3);
    const bool json = commandLine.flag("json");
    // In JSON mode the progress lines are dropped, so stdout carries only the final object.
    const auto say = [json](const std::string& line) {
        if (!json) std::cout << line << std::endl;
    };

    std::string display;
    // The current DISPLAY is used only when it is set, non-empty, and --virtual-display was not
    // given.
    if (const char* current = std::getenv("DISPLAY"); current && *current && !commandLine.flag("virtual-display")) {
        display = current;
    } else {
        // The Xvfb is started through context.children, which endAll later clears before the
        // export.
        const auto xvfb = VirtualDisplay::start(context.children);
        display = xvfb.display();
        say("Started a virtual display " + display + " (Xvfb pid " + std::to_string(xvfb.pid()) + ").");
    }
    std::string sourceText;
    if (const auto window = commandLine.value("window")) {
        sourceText = *window;
    } else {
        const auto chart = DemoWindow::start(context.children, DemoWindow::defaultExecutable(), display,
                                             "Halvex demo chart", 1280, 720);
        // The demo window becomes a "window:<id>" source text, resolved by selectSource just like
        // a --window value.
        sourceText = "window:" + chart.windowId;
        say("Started the demo chart window " + chart.windowId + " (pid " + std::to_string(chart.pid) + ").");
    }

    // The helper is given the chosen display, so it captures the same X server the chart is on.
    auto session = context.startHelper(commandLine, {{"DISPLAY", display}}, directory + "/helper.log");
    say("Started the helper (pid " + std::to_string(session->process().pid()) + "); its log is " +
        commandLine.value("helper-log", directory + "/helper.log") + ".");
    RecordingOptions recording;
    // The source list is requested once and matched against the window text; the recording targets
    // whatever selectSource picks.
    recording.source = selectSource(sourceText, sourceCatalogListingFromJSON(session->request("listSources")));
    recording.outputDirectory = directory;
    recording.fps = 30;
    recording.segmentSeconds = 1;
    recording.bufferSeconds = 30;
    recording.preRollSeconds = 2;
    recording.postRollSeconds = 1;
    RecordingSession capture(*session, recording);
    capture.onNotice = say;
    capture.start();
    say("Recording " + sourceText + " in rolling mode, 1 s segments.");

    // The mark waits for two finalized segments, which with 1 s segments is about two seconds of
    // footage.
    if (!waitFor(*session, capture, 30, [&] { return capture.segmentsFinalized() >= 2; })) {
        throw std::runtime_error("No segment was finished within 30 seconds; see " + directory + "/helper.log.");
    }
    const auto marked = capture.markTrade();
    say("Marked trade \"" + marked.sessionId + "\".");
    // This predicate never holds, so the call just handles events for tradeSeconds and its false
    // result is ignored.
    waitFor(*session, capture, tradeSeconds, [] { return false; });
    capture.endTrade();
    say("Ended it; waiting for \"trade-completed\".");
    // The completion event can only follow endTrade, so this wait has to come after it.
    if (!waitFor(*session, capture, 30, [&] { return !capture.completedTrades().empty(); })) {
        throw std::runtime_error("The trade did not complete within 30 seconds of its end.");
    }
    // Teardown runs in order: stop the capture, shut the helper down, drop the session, then end
    // the remaining children (Xvfb and the demo chart) before exporting.
    capture.stop();
    shutDownHelper(context, *session);
    session.reset();
    context.children.endAll();

    // front() has an element because the wait above returns true only once completedTrades is
    // non-empty.
    const auto& trade = capture.completedTrades().front();
    const ClipExporter exporter(std::make_shared<ffmpeg::FFmpegClipRemuxer>());
    // The demo's own clip beside its manifests: a demo run again in the same folder replaces it.
    const auto result = exporter.exportClip(trade.manifestPath, {std::nullopt, true});
    if (json) {
        std::cout << halvexEncodeCompact(nlohmann::json{{"manifest", trade.manifestPath},
                                                        {"clip", result.outputPath},
                                                        {"durationSeconds", result.written.durationSeconds},
                                                        {"byteCount", result.written.byteCount},
                                                        {"frameCount", result.written.frameCount},
                                                        {"retainFrom", trade.retainFrom},
                                                        {"retainThrough", trade.retainThrough.value_or(0)},
                                                        {"segmentCount", result.plan.segments.size()}})
                  << std::endl;
        return 0;
    }
    // The text form reports the manifest, the clip path, the duration to two decimals with frame
    // and segment counts, and the size in bytes.
    std::cout << "\nWrote:\n  manifest  " << trade.manifestPath << "\n  clip      " << result.outputPath
              << "\n  duration  " << fmt::format("{:.2f} s", result.written.durationSeconds) << " (" << result.written.frameCount << " frames from "
              << result.plan.segments.size() << " segments)\n  size      " << result.written.byteCount << " bytes\n";
    return 0;
}

}  // namespace halvex::client
