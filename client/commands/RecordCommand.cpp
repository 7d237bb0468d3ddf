/*
 * Implements `halvexctl record`. It validates the options, makes the output folder, starts the
 * helper, resolves the source from the helper's list and starts a RecordingSession. A
 * single-threaded poll loop then serves helper events, typed keys, Ctrl-C, the mark and end
 * signals and a local control socket until quit, an interrupt or the end of the helper's output.
 * Every mark, end or status request goes through one `act` lambda, so all of them report the same
 * way. Afterwards it stops capture and shuts the helper down, or reports the helper's exit, then
 * lists the manifests.
 */
#include <poll.h>
#include <unistd.h>

#include <fmt/format.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <iostream>
#include <string_view>

#include "client/commands/LiveStatusPrinter.h"
#include "client/commands/RecordingAdvice.h"
#include "client/commands/RecordingSession.h"
#include "client/commands/StatusLine.h"
#include "client/commands/Subcommands.h"
#include "client/export/ClipExporter.h"
#include "client/export/ffmpeg/FFmpegClipRemuxer.h"
#include "client/session/InterruptSignals.h"
#include "client/session/RecorderControlSocket.h"
#include "client/session/SingleKeyTerminal.h"
#include "client/session/TradeKeySignals.h"
#include "core/sources/SourceCatalogListing.h"
#include "core/support/ISO8601.h"
#include "core/support/UTF8.h"

namespace halvex::client {
namespace {

std::vector<OptionSpec> recordOptions() {
    std::vector<OptionSpec> options{
        {"out", true, "DIR", "output directory: segments/ and manifests/ go there (required)"},
        {"fps", true, "N", "frames per second, 1-60 (default 30)"},
        {"segment-seconds", true, "S", "segment length, 1-60 (default 10)"},
        {"buffer-seconds", true, "S", "rolling buffer length, 1-3600 (default 180)"},
        {"mode", true, "MODE", "rolling (default) or on-trade"},
        {"frames", true, "WHICH", "constant (default): every frame; changed: only frames that differ, at least one a second"},
        {"pre-roll", true, "S", "seconds kept before a mark (default 120)"},
        {"post-roll", true, "S", "seconds kept after an end (default 30)"},
        {"watch", false, "", "watch the recorded chart window and show each position change"},
        {"platform", true, "NAME", "chart platform to watch for: tradingview (default), wealthcharts or auto"},
        {"scan-interval", true, "MS", "time between chart scans, 250-5000 ms (default 750)"},
        {"auto-trade", false, "", "with --watch: an entry marks a trade and a close ends it"},
        {"json", false, "", "with --watch: print the watcher's events as raw JSON lines"},
        {"auto-export", false, "", "export each trade's clip to DIR/clips as soon as the trade completes"},
    };
    const auto& shared = ClientContext::helperOptions();
    // The shared helper options are appended after the record options, so they are accepted here
    // and listed last in the help.
    options.insert(options.end(), shared.begin(), shared.end());
    return options;
}

constexpr const char* keysHelp =
    "Keys: m marks a trade, e ends it, s shows the status, q (or Ctrl-C) stops; on a terminal a key acts at once, "
    "otherwise type it and Enter. Other programs mark and end with `halvexctl mark` / `halvexctl end` or "
    "kill -USR1 / -USR2 to this process.";

// `--auto-export`: the completed trade's clip goes to the clips folder beside its manifests; the
// line says where, or why not.
std::string exportCompletedTrade(const TradeManifest& manifest) {
    // Any std::exception becomes the returned line, so a failed export shows as a notice and
    // recording goes on. The empty options take the default clip path and do not overwrite.
    try {
        const ClipExporter exporter(std::make_shared<ffmpeg::FFmpegClipRemuxer>());
        const auto result = exporter.exportClip(manifest.manifestPath, {});
        return fmt::format("clip of trade \"{}\": {} ({:.1f} s)", manifest.sessionId, result.outputPath,
                           result.written.durationSeconds);
    } catch (const std::exception& error) {
        return "could not export trade \"" + manifest.sessionId + "\": " + error.what();
    }
}

std::string keysHint(bool singleKeys) {
    return singleKeys ? "Keys: m mark a trade  e end it  s status  q quit (or Ctrl-C)"
                      : "Type m, e, s or q and Enter: mark a trade, end it, status, quit (or Ctrl-C)";
}

std::string otherProgramsHint() {
    // Puts this process's pid in the hint so the kill command can be copied as it stands.
    return "Elsewhere: halvexctl mark | end, or kill -USR1 | -USR2 " + std::to_string(::getpid());
}

}  // namespace

int runRecordCommand(ClientContext& context, const std::vector<std::string>& arguments) {
    const auto options = recordOptions();
    const CommandLine commandLine(arguments, options, 1, 1);
    if (commandLine.helpRequested()) {
        std::cout << "Usage: halvexctl record SOURCE --out DIR [--fps N] [--segment-seconds S] [--buffer-seconds S]\n"
                     "                        [--mode rolling|on-trade] [--frames constant|changed] [--pre-roll S] [--post-roll S]\n"
                     "                        [--watch [--platform NAME] [--scan-interval MS] [--auto-trade] [--json]]\n"
                     "                        [--auto-export]\n\n"
                     "Records SOURCE (an id from `halvexctl sources`, or part of a window title or application "
                     "name) and shows a live status line. "
                  << keysHelp
                  << "\nStopping prints where the trade manifests are; `halvexctl export` turns one into a clip. "
                     "The helper's diagnostics go to DIR/helper.log unless --helper-log says otherwise.\n\n"
                  << CommandLine::describe(options);
        return 0;
    }
    const auto out = commandLine.value("out");
    if (!out) throw UsageError("Say where the recording goes with --out DIR.");
    // Made absolute and normalised so the folder passed to the recording and the paths printed
    // later do not depend on how --out was spelt: "rec/../out" becomes the absolute path of "out".
    const std::string directory = std::filesystem::absolute(*out).lexically_normal().string();
    std::error_code madeFolder;
    // The error_code overload reports failure in madeFolder instead of throwing; a folder that
    // already exists leaves it clear.
    std::filesystem::create_directories(directory, madeFolder);
    if (madeFolder) {
        throw std::runtime_error("Could not make the output folder " + directory + ": " + madeFolder.message() + ".");
    }

    RecordingOptions recording;
    recording.outputDirectory = directory;
    // These defaults match the ones the help text states.
    recording.fps = commandLine.number("fps", 30);
    recording.segmentSeconds = commandLine.number("segment-seconds", 10);
    recording.bufferSeconds = commandLine.number("buffer-seconds", 180);
    recording.recordMode = commandLine.value("mode", "rolling");
    recording.frameMode = commandLine.value("frames", "constant");
    if (recording.frameMode != "constant" && recording.frameMode != "changed") {
        throw UsageError("--frames must be constant or changed, not \"" + recording.frameMode + "\".");
    }
    recording.preRollSeconds = commandLine.number("pre-roll", 120);
    recording.postRollSeconds = commandLine.number("post-roll", 30);
    refuseImpossibleRecording(recording);
    const bool watch = commandLine.flag("watch");
    // Both checks are needed because platform and scan-interval take values while auto-trade and
    // json are bare flags.
    for (const std::string option : {"platform", "scan-interval", "auto-trade", "json"}) {
        const bool given = commandLine.flag(option) || commandLine.value(option).has_value();
        if (given && !watch) throw UsageError("--" + option + " needs --watch.");
    }
    WatchOptions watching;
    watching.platform = commandLine.value("platform", "tradingview");
    // The scan interval is set only when given, so WatchOptions keeps its own default otherwise.
    if (commandLine.value("scan-interval")) watching.scanIntervalMilliseconds = commandLine.number("scan-interval", 750);
    watching.autoTrade = commandLine.flag("auto-trade");
    const bool rawEvents = commandLine.flag("json");

    // Started only after every option check above, so a usage error never launches the helper.
    auto session = context.startHelper(commandLine, {}, directory + "/helper.log");
    recording.source = selectSource(commandLine.positionals().front(),
                                    sourceCatalogListingFromJSON(session->request("listSources")));
    // The width is asked again on each status call, so resizing the terminal changes where the
    // line is cut.
    LiveStatusPrinter printer(std::cout, [] { return terminalColumns(STDOUT_FILENO); });
    RecordingSession capture(*session, recording);
    // Each session notice goes through the printer, so it scrolls above the live line and does not
    // overwrite it.
    capture.onNotice = [&printer](const std::string& line) { printer.notice(line); };
    if (commandLine.flag("auto-export")) {
        capture.onTradeCompleted = [&printer](const TradeManifest& manifest) {
            printer.notice(exportCompletedTrade(manifest));
        };
    }
    capture.start();
    const auto started = std::chrono::steady_clock::now();
    for (const std::string& warning : recordingWarnings(recording)) printer.notice("Note: " + warning);
    printer.notice("Recording " + recording.source.sourceType + ":" + recording.source.sourceId +
                   (recording.source.name.empty() ? "" : " (" + recording.source.name + ")") + " into " + directory +
                   ".");
    const SingleKeyTerminal keyboard;
    printer.notice(keysHint(keyboard.active()));
    printer.notice(otherProgramsHint());
    if (watch) {
        if (rawEvents) {
            capture.onWatcherEvent = [&printer](const HelperMessage& event) { printer.notice(event.line); };
        } else {
            capture.onPositionChange = [&printer](const PositionChange& change) {
                printer.notice(formatPositionChange(change));
            };
        }
        // If the watcher is refused, capture is stopped and the helper shut down before the error
        // propagates.
        try {
            const auto& watcher = capture.startChartWatcher(watching);
            // An unsupported source is not an error: recording continues without watching and says
            // why.
            if (watcher.phase == ChartWatcherStatus::phaseUnsupported) {
                printer.notice("Not watching: " + watcher.message.value_or("this source is not a chart window."));
            } else {
                printer.notice(std::string("Watching the chart") +
                               (watching.autoTrade ? "; entries mark trades and closes end them." : "."));
            }
        } catch (const HelperCommandError&) {
            capture.stop();
            shutDownHelper(context, *session);
            throw;
        }
    }

    bool inputOpen = true;
    std::string typed;
    int exitStatus = 0;
    const auto elapsed = [&] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count(); };
    // Marks ("m"), ends ("e") or describes ("s") from a key, a signal or another halvexctl; shows
    // what came of it and returns that line, refusals starting with "refused: ".
    const auto act = [&](const std::string& command) -> std::string {
        std::string line;
        try {
            if (command == "m") {
                const auto manifest = capture.markTrade();
                line = "marked trade \"" + manifest.sessionId + "\": " + manifest.manifestPath;
            } else if (command == "e") {
                const auto manifest = capture.endTrade();
                line = "ended trade \"" + manifest.sessionId + "\"; keeping the post-roll";
            } else {
                line = formatStatusLine(capture.status(), elapsed(), capture.openTrade(), capture.watcherStatus());
            }
        } catch (const HelperCommandError& error) {
            line = std::string("refused: the helper said ") + error.what();
        } catch (const std::runtime_error& error) {
            // A vanished helper is re-thrown and ends the command; any other runtime error only
            // becomes a "refused:" line.
            if (dynamic_cast<const HelperGoneError*>(&error)) throw;
            line = std::string("refused: ") + error.what();
        }
        printer.notice(line);
        return line;
    };
    // Returns false only for "q". Any other unknown, non-empty input shows the key hint again; an
    // empty line is ignored.
    const auto runCommand = [&](const std::string& command) -> bool {
        if (command == "q") return false;
        if (command == "m" || command == "e" || command == "s") {
            act(command);
        } else if (!command.empty()) {
            printer.notice(keysHint(keyboard.active()));
        }
        return true;
    };
    TradeKeySignals::install();
    std::string why;
    // Failing to open the control socket is not fatal; only marking from other programs is lost,
    // and `why` says why.
    const std::optional<RecorderControlSocket> control = RecorderControlSocket::listen(why);
    if (!control) printer.notice("Marking from other programs is off: " + why + ".");

    bool keepGoing = true;
    while (keepGoing) {
        // Queued events are handled before the helper's output is checked, so its last notices
        // still appear before the loop ends.
        capture.handleQueuedEvents();
        if (session->outputEnded()) break;
        printer.status(statusLineFields(capture.status(), elapsed(), capture.openTrade(), capture.watcherStatus()),
                       capture.status().phase);
        // Entries set to -1 are ignored by poll, so closed input or a missing socket never wake
        // it. The loop below reads stdin as fds[1] and the socket as fds[4], so this order must be
        // kept.
        pollfd fds[5] = {{session->descriptor(), POLLIN, 0},
                         {inputOpen ? STDIN_FILENO : -1, POLLIN, 0},
                         {InterruptSignals::descriptor(), POLLIN, 0},
                         {TradeKeySignals::descriptor(), POLLIN, 0},
                         {control ? control->descriptor() : -1, POLLIN, 0}};
        // The 500 ms timeout keeps status() called about twice a second with no input; the printer
        // itself limits redraws to once a second.
        const int ready = ::poll(fds, 5, 500);
        // EINTR is expected, because the interrupt and trade signals interrupt poll.
        if (ready < 0 && errno != EINTR) throw std::runtime_error("poll failed");
        // Checked before any input is handled, so Ctrl-C stops the loop even when keys or requests
        // are also waiting.
        if (InterruptSignals::received()) {
            InterruptSignals::acknowledge();
            printer.notice("Stopping (a second Ctrl-C ends at once)...");
            break;
        }
        // Drains every queued request, so several signals received in one poll turn are all acted
        // on in order.
        while (const auto request = TradeKeySignals::next()) {
            act(*request == TradeKeySignals::Request::mark ? "m" : "e");
        }
        if (control && fds[4].revents) {
            control->serveOne([&](const std::string& command) {
                if (command == "mark") return act("m");
                if (command == "end") return act("e");
                if (command == "status") return act("s");
                return "refused: unknown command '" + command + "'; send mark, end or status.";
            });
        }
        if (inputOpen && fds[1].revents) {
            char chunk[1024];
            const ssize_t got = ::read(STDIN_FILENO, chunk, sizeof chunk);
            // A read interrupted by a signal goes back to the top of the loop, where the signal is
            // handled and stdin is polled again.
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) {
                inputOpen = false;  // no more keys; record until Ctrl-C or SIGTERM
                continue;
            }
            if (keyboard.active()) {
                // Each byte is one key, with newline, carriage return and space skipped: "ms"
                // marks, then shows the status. A "q" stops the rest of the chunk from being read.
                for (ssize_t i = 0; keepGoing && i < got; ++i) {
                    const char key = static_cast<char>(std::tolower(static_cast<unsigned char>(chunk[i])));
                    if (key != '\n' && key != '\r' && key != ' ') keepGoing = runCommand(std::string(1, key));
                }
                continue;
            }
            // In line mode, a partial line waits in `typed` until its newline arrives; each full
            // line is trimmed and then run as one command.
            typed.append(chunk, static_cast<std::size_t>(got));
            std::size_t newline;
            while (keepGoing && (newline = typed.find('\n')) != std::string::npos) {
                const std::string command = halvexTrimmedText(std::string_view(typed).substr(0, newline));
                typed.erase(0, newline + 1);
                keepGoing = runCommand(command);
            }
        }
    }

    if (session->outputEnded()) {
        printer.finish();
        // The wait may find no exit status, and then the message names none.
        const auto status = context.children.waitFor(session->process().pid(), 2);
        reportError("record", "the helper exited unexpectedly" +
                                  (status ? " with status " + std::to_string(*status) : std::string()) +
                                  "; see " + commandLine.value("helper-log", directory + "/helper.log") + ".");
        exitStatus = 1;
    } else {
        // The trades still in post-roll and the stop time are taken before stopping, so the notes
        // can say how much post-roll each trade lost.
        const std::vector<EndedTrade> waiting = capture.tradesInPostRoll();
        const double stoppedAt = halvexEpochNow();
        capture.stop();
        printer.finish();
        shutDownHelper(context, *session);
        for (const std::string& note : cutPostRollNotes(waiting, stoppedAt)) std::cout << note << "\n";
    }
    // Printed after both endings, so even a failed run says where its manifests and segments are.
    std::cout << "Manifests are in " << capture.manifestsDirectory() << (capture.manifestPaths().empty() ? " (no trade was marked)." : ":") << "\n";
    for (const auto& path : capture.manifestPaths()) std::cout << "  " << path << "\n";
    std::cout << "Segments are in " << directory << "/segments\n";
    return exitStatus;
}

}  // namespace halvex::client
