#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>
#include <tuple>

#include <nlohmann/json.hpp>

#include "core/capture/TradeManifest.h"
#include "tests/support/chartlab/ChartlabFixtures.h"
#include "core/support/Base64.h"
#include "core/support/JSONEncoding.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/MediaProbe.h"
#include "tests/support/PseudoTerminalProcess.h"
#include "tests/support/TemporaryDirectory.h"
#include "tests/support/XvfbServer.h"

namespace halvex {
namespace {

using namespace std::chrono_literals;
using testing::ChildProcess;
using ::testing::HasSubstr;
using ::testing::Not;

// halvexctl with `arguments`; the helper is the one this build made. DISPLAY is left out unless given.
std::unique_ptr<ChildProcess> launchClient(const std::vector<std::string>& arguments,
                                           std::map<std::string, std::string> environment = {}) {
    ChildProcess::Options options;
    options.arguments = {HALVEX_CTL_PATH};
    options.arguments.insert(options.arguments.end(), arguments.begin(), arguments.end());
    environment["HALVEX_HELPER"] = HALVEX_HELPER_PATH;
    environment["HALVEX_DEMO_WINDOW"] = HALVEX_DEMO_WINDOW_PATH;
    options.environment = environment;
    if (!environment.count("DISPLAY")) options.unsetEnvironment.push_back("DISPLAY");
    return std::make_unique<ChildProcess>(options);
}

// The processes whose parent is `parent`, from /proc.
std::vector<pid_t> childrenOf(pid_t parent) {
    std::vector<pid_t> pids;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream status(entry.path() / "status");
        std::string line;
        while (std::getline(status, line)) {
            if (line.rfind("PPid:", 0) == 0) {
                if (std::stoi(line.substr(5)) == parent) pids.push_back(std::stoi(name));
                break;
            }
        }
    }
    return pids;
}

bool processGone(pid_t pid) { return ::kill(pid, 0) != 0 && errno == ESRCH; }

// Reads the client's output until a line contains `text`; the lines read so far.
std::string readUntil(ChildProcess& client, const std::string& text, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::string seen;
    while (std::chrono::steady_clock::now() < deadline) {
        const auto line = client.readStdoutLine(std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now()));
        if (!line) break;
        seen += *line + "\n";
        if (line->find(text) != std::string::npos) break;
    }
    return seen;
}

// ffprobe's view of a file: codec of the first stream and the container's duration.
nlohmann::json probe(const std::string& path) {
    ChildProcess ffprobe({.arguments = {"/usr/bin/ffprobe", "-v", "error", "-count_frames", "-show_entries",
                                        "stream=codec_name,nb_read_frames:format=duration", "-of", "json", path}});
    const auto text = ffprobe.readAllStdout(60s);
    EXPECT_EQ(ffprobe.wait(60s), 0) << ffprobe.stderrSoFar();
    return nlohmann::json::parse(text, nullptr, false);
}

// Every frame decodes: ffmpeg -f null, bounded. Frames keep their own times and the clip's time
// base: a capture under load comes at uneven intervals, and ffmpeg's default of one tick per frame
// would put two frames closer than a tick on one time and report it as an error although the clip
// plays.
void expectDecodes(const std::string& path) {
    ChildProcess ffmpeg({.arguments = {"/usr/bin/ffmpeg", "-nostdin", "-v", "error", "-i", path, "-fps_mode",
                                       "passthrough", "-enc_time_base", "-1", "-f", "null", "-"}});
    EXPECT_EQ(ffmpeg.wait(60s), 0) << "ffmpeg could not decode " << path << ": " << ffmpeg.stderrSoFar();
    EXPECT_EQ(ffmpeg.stderrSoFar(), "") << "decoding reported errors";
}

void expectPlayableClip(const std::string& clip, double windowSeconds, double segmentSeconds) {
    const auto info = probe(clip);
    ASSERT_TRUE(info.is_object()) << clip;
    ASSERT_EQ(info["streams"].size(), 1u);
    EXPECT_EQ(info["streams"][0]["codec_name"], "h264");
    EXPECT_GT(std::stoi(info["streams"][0]["nb_read_frames"].get<std::string>()), 0);
    const double duration = std::stod(info["format"]["duration"].get<std::string>());
    EXPECT_NEAR(duration, windowSeconds, segmentSeconds) << "window " << windowSeconds << " s";
    expectDecodes(clip);
}

// A demo chart window (640x360 unless `options` say otherwise) on `xvfb`, with the window id it
// printed; the id is empty when the window never showed.
struct DemoWindow {
    std::unique_ptr<ChildProcess> process;
    std::string id;
};
DemoWindow openDemoWindow(const testing::XvfbServer& xvfb, std::vector<std::string> options = {}) {
    std::vector<std::string> arguments{HALVEX_DEMO_WINDOW_PATH, "--width", "640", "--height", "360", "--seconds", "120"};
    arguments.insert(arguments.end(), options.begin(), options.end());
    DemoWindow window{std::make_unique<ChildProcess>(ChildProcess::Options{.arguments = arguments,
                                                                           .environment = {{"DISPLAY", xvfb.display()}}}),
                      {}};
    window.id = window.process->readStdoutLine(10s).value_or("");
    return window;
}

TEST(ClientDemo, TheHeadlessDemoRecordsATradeAndExportsAClipThatPlays) {
    testing::TemporaryDirectory directory;
    auto client = launchClient({"demo", "--out", directory.path().string(), "--trade-seconds", "2", "--json"});
    const auto output = client->readAllStdout(120s);
    ASSERT_EQ(client->wait(30s), 0) << output << client->stderrSoFar();
    const auto summary = nlohmann::json::parse(output, nullptr, false);
    ASSERT_TRUE(summary.is_object()) << output;
    const auto manifest = tradeManifestFromJSON(nlohmann::json::parse(testing::readWholeFile(summary["manifest"])));
    EXPECT_EQ(manifest.status, TradeManifestStatus::ready);
    ASSERT_TRUE(manifest.retainThrough);
    expectPlayableClip(summary["clip"], *manifest.retainThrough - manifest.retainFrom, 1.0);
}

TEST(ClientRecord, KeysMarkAndEndATradeAndCtrlCStopsCleanly) {
    testing::XvfbServer xvfb(1280, 720);
    ASSERT_TRUE(xvfb.running());
    const DemoWindow chart = openDemoWindow(xvfb);
    ASSERT_FALSE(chart.id.empty());
    const std::optional<std::string> windowId = chart.id;
    testing::TemporaryDirectory directory;
    auto client = launchClient({"record", "window:" + *windowId, "--out", directory.path().string(), "--segment-seconds",
                                "1", "--buffer-seconds", "20", "--pre-roll", "1", "--post-roll", "1", "--socket"},
                               {{"DISPLAY", xvfb.display()}});
    ASSERT_THAT(readUntil(*client, "Recording window:", 20s), HasSubstr("Recording window:")) << client->stderrSoFar();
    std::this_thread::sleep_for(2s);
    client->writeStdin("m\n");
    ASSERT_THAT(readUntil(*client, "marked trade", 20s), HasSubstr("marked trade"));
    std::this_thread::sleep_for(2s);
    client->writeStdin("e\n");
    const auto ready = readUntil(*client, "is ready", 30s);
    ASSERT_THAT(ready, HasSubstr("is ready")) << client->stderrSoFar();
    const auto helpers = childrenOf(client->pid());
    ASSERT_EQ(helpers.size(), 1u);

    client->kill(SIGINT);
    const auto rest = client->readAllStdout(30s);
    EXPECT_EQ(client->wait(30s), 0) << client->stderrSoFar();
    EXPECT_THAT(rest, HasSubstr("Manifests are in " + (directory.path() / "manifests").string()));
    EXPECT_TRUE(processGone(helpers.front()));

    std::string manifestPath;
    for (const auto& entry : std::filesystem::directory_iterator(directory.path() / "manifests")) manifestPath = entry.path();
    ASSERT_FALSE(manifestPath.empty());
    const auto manifest = tradeManifestFromJSON(nlohmann::json::parse(testing::readWholeFile(manifestPath)));
    const auto clip = directory.file("clip.mp4");
    auto exporter = launchClient({"export", manifestPath, "-o", clip});
    EXPECT_EQ(exporter->wait(60s), 0) << exporter->stderrSoFar();
    expectPlayableClip(clip, *manifest.retainThrough - manifest.retainFrom, 1.0);
}

// What a terminal shows of the live line: each text after a carriage return that starts with a
// capture phase, its escape codes gone.
std::vector<std::string> drawnStatusLines(const std::string& output) {
    std::vector<std::string> lines;
    std::string piece;
    const auto finish = [&] {
        for (std::size_t at; (at = piece.find("\033[K")) != std::string::npos;) piece.erase(at, 3);
        for (const char* phase : {"arming", "buffering", "in-trade", "post-roll", "stalled", "error", "idle"}) {
            if (piece.rfind(phase, 0) == 0) {
                lines.push_back(piece);
                break;
            }
        }
        piece.clear();
    };
    for (const char c : output) {
        if (c == '\r' || c == '\n') {
            finish();
        } else {
            piece += c;
        }
    }
    finish();
    return lines;
}

std::size_t cells(const std::string& text) {
    return static_cast<std::size_t>(
        std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

struct TerminalCase {
    unsigned short columns;
    std::string stopKeys;  // "q", or Ctrl-C as the terminal sends it
};

void PrintTo(const TerminalCase& item, std::ostream* out) { *out << item.columns << " columns"; }

class ClientRecordTerminal : public ::testing::TestWithParam<TerminalCase> {};

// A program in a terminal window that reaches the helper under test and the display `xvfb`.
testing::PseudoTerminalProcess::Options terminalOptions(const testing::XvfbServer& xvfb, std::vector<std::string> arguments) {
    testing::PseudoTerminalProcess::Options options;
    options.arguments = std::move(arguments);
    options.environment = {{"HALVEX_HELPER", HALVEX_HELPER_PATH}, {"DISPLAY", xvfb.display()}};
    return options;
}

// In a terminal window of a given width: keys act without Enter and are not echoed, the live line
// fits the width, is redrawn at most about once a second and shows the measured rate before the
// first segment, and the terminal's mode is back as it was after the key or Ctrl-C that stops.
TEST_P(ClientRecordTerminal, SingleKeysDriveARecordingWhoseLineFitsAndTheModeIsRestored) {
    const auto& item = GetParam();
    testing::XvfbServer xvfb(1280, 720);
    ASSERT_TRUE(xvfb.running());
    const DemoWindow chart = openDemoWindow(xvfb);
    ASSERT_FALSE(chart.id.empty());
    testing::TemporaryDirectory directory;
    auto options = terminalOptions(xvfb, {HALVEX_CTL_PATH, "record", "window:" + chart.id, "--out", directory.path().string(),
                                          "--segment-seconds", "5", "--buffer-seconds", "30", "--pre-roll", "1",
                                          "--post-roll", "1", "--auto-export"});
    options.columns = item.columns;
    const auto started = std::chrono::steady_clock::now();
    testing::PseudoTerminalProcess terminal(options);

    ASSERT_THAT(terminal.readUntil("Keys: m mark", 20s), HasSubstr("Keys: m mark")) << terminal.output();
    const termios recording = terminal.mode();
    EXPECT_EQ(recording.c_lflag & (ICANON | ECHO), 0u);
    EXPECT_NE(recording.c_lflag & ISIG, 0u) << "Ctrl-C must still interrupt";
    terminal.readFor(3s);
    terminal.type("m");
    ASSERT_THAT(terminal.readUntil("marked trade", 20s), HasSubstr("marked trade")) << terminal.output();
    terminal.readFor(2s);
    terminal.type("e");
    ASSERT_THAT(terminal.readUntil("is ready", 30s), HasSubstr("is ready")) << terminal.output();
    // --auto-export: the completed trade's clip is written at once and its path printed.
    ASSERT_THAT(terminal.readUntil("clip of trade", 60s), HasSubstr("clip of trade")) << terminal.output();
    terminal.type(item.stopKeys);
    EXPECT_EQ(terminal.wait(60s), 0) << terminal.output();
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    const termios after = terminal.mode();
    EXPECT_EQ(after.c_lflag & (ICANON | ECHO), static_cast<tcflag_t>(ICANON | ECHO));

    const std::string& output = terminal.output();
    EXPECT_THAT(output, HasSubstr("Manifests are in"));
    const auto lines = drawnStatusLines(output);
    ASSERT_FALSE(lines.empty()) << output;
    for (const auto& line : lines) EXPECT_LT(cells(line), item.columns) << line;
    const auto measuredBeforeFirstSegment = std::find_if(lines.begin(), lines.end(), [](const std::string& line) {
        return line.find("0 segments") != std::string::npos && line.find(" 0.0 fps") == std::string::npos;
    });
    EXPECT_NE(measuredBeforeFirstSegment, lines.end()) << output;
    const auto withTrade = std::find_if(lines.begin(), lines.end(), [](const std::string& line) {
        return line.find("trade trade-") != std::string::npos;
    });
    ASSERT_NE(withTrade, lines.end()) << output;
    EXPECT_EQ(withTrade->find("restarts") != std::string::npos, item.columns >= 160) << *withTrade;
    // Redraws: one a second at most, plus one after each line that scrolled above the live line.
    const auto scrolled = static_cast<double>(std::count(output.begin(), output.end(), '\n'));
    EXPECT_LE(static_cast<double>(lines.size()), elapsed + scrolled + 2) << output;

    std::vector<std::string> clips;
    for (const auto& entry : std::filesystem::directory_iterator(directory.path() / "clips")) clips.push_back(entry.path());
    ASSERT_EQ(clips.size(), 1u);
    EXPECT_THAT(output, HasSubstr(clips.front()));
    expectDecodes(clips.front());
}

INSTANTIATE_TEST_SUITE_P(Widths, ClientRecordTerminal,
                         ::testing::Values(TerminalCase{80, "q"}, TerminalCase{160, "\x03"}),
                         [](const auto& instance) { return std::to_string(instance.param.columns) + "_columns"; });

// Ctrl-Z under a shell that does not restore a stopped job's terminal mode itself (dash): the shell
// gets its line editing and echo back, and `fg` brings single keys back with the recording.
TEST(ClientRecordTerminalJobs, CtrlZGivesTheShellItsModeAndFgTakesSingleKeysAgain) {
    if (!std::filesystem::exists("/bin/dash")) GTEST_SKIP() << "no dash to run the job in";
    testing::XvfbServer xvfb(1280, 720);
    ASSERT_TRUE(xvfb.running());
    const DemoWindow chart = openDemoWindow(xvfb);
    ASSERT_FALSE(chart.id.empty());
    testing::TemporaryDirectory directory;
    auto options = terminalOptions(xvfb, {"/bin/dash", "-i"});
    options.environment["PS1"] = "ready> ";
    testing::PseudoTerminalProcess shell(options);
    ASSERT_THAT(shell.readUntil("ready> ", 10s), HasSubstr("ready> "));
    shell.type(std::string(HALVEX_CTL_PATH) + " record window:" + chart.id + " --out " + directory.path().string() +
               " --segment-seconds 2 --buffer-seconds 30\n");
    ASSERT_THAT(shell.readUntil("Keys: m mark", 20s), HasSubstr("Keys: m mark")) << shell.output();
    EXPECT_EQ(shell.mode().c_lflag & (ICANON | ECHO), 0u);

    shell.type("\x1a");
    ASSERT_THAT(shell.readUntil("Stopped", 10s), HasSubstr("Stopped")) << shell.output();
    EXPECT_EQ(shell.mode().c_lflag & (ICANON | ECHO), static_cast<tcflag_t>(ICANON | ECHO));

    const std::size_t before = shell.output().size();
    shell.type("fg\n");
    shell.readFor(2s);
    EXPECT_EQ(shell.mode().c_lflag & (ICANON | ECHO), 0u) << shell.output().substr(before);
    shell.type("q");
    ASSERT_THAT(shell.readUntil("Manifests are in", 30s), HasSubstr("Manifests are in")) << shell.output();
    // The mode comes back as the recording ends, a moment after its last line.
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while ((shell.mode().c_lflag & (ICANON | ECHO)) != (ICANON | ECHO) && std::chrono::steady_clock::now() < deadline) {
        shell.readFor(100ms);
    }
    EXPECT_EQ(shell.mode().c_lflag & (ICANON | ECHO), static_cast<tcflag_t>(ICANON | ECHO));
    shell.type("exit\n");
    EXPECT_EQ(shell.wait(20s), 0) << shell.output();
}

// What Chromium's Media Source Extensions make of an initialization segment followed by media
// segments appended one after the other: "ranges S-E ..." (the buffered time ranges), "error at N"
// or "unsupported". The page carries the segments itself, so nothing is served.
std::string mediaSourcePlayback(const std::vector<std::string>& files, const testing::TemporaryDirectory& directory) {
    std::string parts;
    for (const auto& file : files) {
        const std::string bytes = testing::readWholeFile(file);
        parts += (parts.empty() ? "'" : ",'") +
                 halvexBase64Encode(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()) + "'";
    }
    const std::string page = directory.file("playback.html");
    testing::writeWholeFile(page, R"(<!doctype html><html><body><video id="v" muted></video><pre id="result">pending</pre>
<script>
const parts = [)" + parts + R"(];
const type = 'video/mp4; codecs="avc1.640028"';
const out = document.getElementById('result');
const bytes = (text) => Uint8Array.from(atob(text), (c) => c.charCodeAt(0));
if (!window.MediaSource || !MediaSource.isTypeSupported(type)) {
  out.textContent = 'unsupported';
} else {
  const source = new MediaSource();
  document.getElementById('v').src = URL.createObjectURL(source);
  source.addEventListener('sourceopen', () => {
    const buffer = source.addSourceBuffer(type);
    let next = 0;
    buffer.addEventListener('error', () => { out.textContent = 'error at ' + next; });
    buffer.addEventListener('updateend', () => {
      if (++next < parts.length) { buffer.appendBuffer(bytes(parts[next])); return; }
      const ranges = [];
      for (let i = 0; i < buffer.buffered.length; ++i) {
        ranges.push(buffer.buffered.start(i).toFixed(3) + '-' + buffer.buffered.end(i).toFixed(3));
      }
      out.textContent = 'ranges ' + ranges.join(' ');
    });
    buffer.appendBuffer(bytes(parts[0]));
  });
}
</script></body></html>)");
    ChildProcess chromium({.arguments = {"/usr/bin/chromium", "--headless", "--no-sandbox", "--disable-gpu",
                                         "--user-data-dir=" + directory.file("chromium-profile"),
                                         "--virtual-time-budget=10000", "--dump-dom", "file://" + page}});
    const std::string dom = chromium.readAllStdout(90s);
    chromium.wait(30s);
    const auto start = dom.find("<pre id=\"result\">");
    if (start == std::string::npos) return "no page: " + chromium.stderrSoFar();
    const auto text = start + std::string("<pre id=\"result\">").size();
    return dom.substr(text, dom.find('<', text) - text);
}

// Frames only on change, from a window that changes twice a second: few frames, and still a clip
// as long as the trade's window whose frames keep their wall-clock times.
TEST(ClientRecord, ChangedFramesGiveAClipAsLongAsTheTradeWithItsFramesInPlace) {
    testing::XvfbServer xvfb(1280, 720);
    ASSERT_TRUE(xvfb.running());
    const DemoWindow chart = openDemoWindow(xvfb, {"--fps", "2"});
    ASSERT_FALSE(chart.id.empty());
    testing::TemporaryDirectory directory;
    auto client = launchClient({"record", "window:" + chart.id, "--out", directory.path().string(), "--frames",
                                "changed", "--segment-seconds", "2", "--buffer-seconds", "30", "--pre-roll", "1",
                                "--post-roll", "1"},
                               {{"DISPLAY", xvfb.display()}});
    ASSERT_THAT(readUntil(*client, "Recording window:", 20s), HasSubstr("Recording window:")) << client->stderrSoFar();
    std::this_thread::sleep_for(2s);
    client->writeStdin("m\n");
    ASSERT_THAT(readUntil(*client, "marked trade", 20s), HasSubstr("marked trade"));
    std::this_thread::sleep_for(3s);
    client->writeStdin("e\n");
    ASSERT_THAT(readUntil(*client, "is ready", 30s), HasSubstr("is ready")) << client->stderrSoFar();
    client->writeStdin("q\n");
    EXPECT_EQ(client->wait(30s), 0) << client->stderrSoFar();

    std::string manifestPath;
    for (const auto& entry : std::filesystem::directory_iterator(directory.path() / "manifests")) manifestPath = entry.path();
    ASSERT_FALSE(manifestPath.empty());
    const auto manifest = tradeManifestFromJSON(nlohmann::json::parse(testing::readWholeFile(manifestPath)));
    ASSERT_TRUE(manifest.retainThrough);
    const double window = *manifest.retainThrough - manifest.retainFrom;
    const auto clip = directory.file("clip.mp4");
    auto exporter = launchClient({"export", manifestPath, "-o", clip});
    EXPECT_EQ(exporter->wait(60s), 0) << exporter->stderrSoFar();

    const auto info = probe(clip);
    ASSERT_TRUE(info.is_object());
    // Each frame holds until the next one, and the last one until the window's end.
    const double duration = std::stod(info["format"]["duration"].get<std::string>());
    EXPECT_NEAR(duration, window, 1.0 / 30 + 0.01);
    // About two changes a second and the floor: far fewer frames than 30 a second.
    const int frames = std::stoi(info["streams"][0]["nb_read_frames"].get<std::string>());
    EXPECT_GE(frames, static_cast<int>(window));
    EXPECT_LE(frames, static_cast<int>(window * 6) + 2);
    // Every shown frame keeps the wall-clock time it was recorded at: the clip's frame times are
    // the recorded frames inside the window, each within one frame interval.
    std::vector<std::string> files{manifest.segments.front().initializationPath};
    for (const auto& segment : manifest.segments) files.push_back(segment.path);
    std::string joined;
    for (const auto& file : files) joined += testing::readWholeFile(file);
    const auto recording = directory.file("recorded.mp4");
    testing::writeWholeFile(recording, joined);
    const std::vector<double> recordedTimes = testing::shownFrameTimes(recording);
    ASSERT_FALSE(recordedTimes.empty());
    // The picture on screen when the window opens is shown from 0, then each frame recorded inside it.
    std::vector<double> expected{0.0};
    for (const double time : recordedTimes) {
        const double offset = manifest.segments.front().startedAt + time - recordedTimes.front() - manifest.retainFrom;
        if (offset > 1e-6 && offset < window - 1e-6) expected.push_back(offset);
    }
    const std::vector<double> shown = testing::shownFrameTimes(clip);
    ASSERT_EQ(shown.size(), expected.size());
    for (std::size_t i = 0; i < shown.size(); ++i) EXPECT_NEAR(shown[i], expected[i], 1.0 / 30 + 0.01) << "frame " << i;

    // The trade's segments, appended in order, play back to back: one buffered range from 0.
    if (!std::filesystem::exists("/usr/bin/chromium")) GTEST_SKIP() << "no Chromium to play the segments";
    const std::string playback = mediaSourcePlayback(files, directory);
    ASSERT_THAT(playback, ::testing::StartsWith("ranges ")) << playback;
    EXPECT_EQ(playback.find(' ', 7), std::string::npos) << "gaps between segments: " << playback;
    double from = -1, to = -1;
    ASSERT_EQ(std::sscanf(playback.c_str(), "ranges %lf-%lf", &from, &to), 2) << playback;
    double recorded = 0;
    for (const auto& segment : manifest.segments) recorded += segment.durationSeconds;
    EXPECT_LT(from, 0.05);
    EXPECT_NEAR(to - from, recorded, 1.0 / 30 + 0.01) << playback;
}

TEST(ClientStability, MeasuresTheWatcherOnAChartWindowAndPrintsEachCheck) {
    testing::XvfbServer xvfb(1280, 720);
    ASSERT_TRUE(xvfb.running());
    // A title that reads like a chart tab makes the window one the watcher may read.
    const DemoWindow chart = openDemoWindow(xvfb, {"--title", "ESZ4 6,010.25 \u25B2 +0.12% Unnamed"});
    ASSERT_FALSE(chart.id.empty());
    const std::optional<std::string> windowId = chart.id;
    auto client = launchClient({"stability", "window:" + *windowId, "--seconds", "5"}, {{"DISPLAY", xvfb.display()}});
    const auto output = client->readAllStdout(60s);
    const auto status = client->wait(30s);
    ASSERT_TRUE(status == 0 || status == 1) << output << client->stderrSoFar();
    // A failed check makes the exit status 1. On a slow (instrumented) build a whole scan may fit
    // between two samples, the one check timing alone can fail; every other one must hold.
    std::size_t failed = 0;
    for (std::size_t at = 0; (at = output.find("  FAIL  ", at)) != std::string::npos; ++at) ++failed;
    if (status == 1) {
        EXPECT_EQ(failed, 1u) << output;
        EXPECT_THAT(output, HasSubstr("  FAIL  every scan sampled: ")) << output;
    } else {
        EXPECT_EQ(failed, 0u) << output;
    }
    EXPECT_THAT(output, HasSubstr("Watched window:" + *windowId));
    EXPECT_THAT(output, HasSubstr("  n/a   phantom transitions: "));
    EXPECT_THAT(output, HasSubstr("  PASS  scan failures: no scan failed\n"));
    EXPECT_THAT(output, HasSubstr("hit rate 0.0 %"));
    EXPECT_THAT(output, HasSubstr("note: The probe only observed the window."));

    // A window that shows no chart is refused with the helper's reason.
    const DemoWindow plain = openDemoWindow(xvfb, {"--width", "320", "--height", "180"});
    ASSERT_FALSE(plain.id.empty());
    const std::optional<std::string> plainId = plain.id;
    auto refused = launchClient({"stability", "window:" + *plainId, "--seconds", "5"}, {{"DISPLAY", xvfb.display()}});
    EXPECT_NE(refused->wait(60s), 0);
    EXPECT_THAT(refused->stderrSoFar(), HasSubstr("is not a TradingView or WealthCharts window"));
}

TEST(ClientRecord, OtherProgramsMarkAndEndThroughTheControlSocketOrSignals) {
    testing::XvfbServer xvfb(1280, 720);
    ASSERT_TRUE(xvfb.running());
    const DemoWindow chart = openDemoWindow(xvfb);
    ASSERT_FALSE(chart.id.empty());
    const std::optional<std::string> windowId = chart.id;
    testing::TemporaryDirectory directory;
    testing::TemporaryDirectory runtime;  // this test's own control socket folder
    const std::map<std::string, std::string> environment{{"DISPLAY", xvfb.display()},
                                                         {"XDG_RUNTIME_DIR", runtime.path().string()}};
    auto nobody = launchClient({"mark"}, environment);
    EXPECT_EQ(nobody->wait(30s), 1);
    EXPECT_THAT(nobody->stderrSoFar(), HasSubstr("No halvexctl record is running for this user"));

    auto client = launchClient({"record", "window:" + *windowId, "--out", directory.path().string(), "--segment-seconds",
                                "1", "--buffer-seconds", "20", "--pre-roll", "1", "--post-roll", "1"},
                               environment);
    ASSERT_THAT(readUntil(*client, "Recording window:", 20s), HasSubstr("Recording window:")) << client->stderrSoFar();
    std::this_thread::sleep_for(2s);
    auto mark = launchClient({"mark"}, environment);
    const auto marked = mark->readAllStdout(30s);
    EXPECT_EQ(mark->wait(30s), 0) << mark->stderrSoFar();
    EXPECT_THAT(marked, HasSubstr("marked trade"));
    EXPECT_THAT(readUntil(*client, "marked trade", 20s), HasSubstr("marked trade"));
    // A second mark while one is open is refused, and says so.
    auto again = launchClient({"mark"}, environment);
    EXPECT_THAT(again->readAllStdout(30s), HasSubstr("refused: "));
    EXPECT_EQ(again->wait(30s), 1);

    client->kill(SIGUSR2);
    EXPECT_THAT(readUntil(*client, "ended trade", 20s), HasSubstr("ended trade"));
    ASSERT_THAT(readUntil(*client, "is ready", 30s), HasSubstr("is ready"));
    client->kill(SIGUSR1);
    EXPECT_THAT(readUntil(*client, "marked trade", 20s), HasSubstr("marked trade"));
    auto status = launchClient({"status"}, environment);
    EXPECT_THAT(status->readAllStdout(30s), HasSubstr("trade "));
    EXPECT_EQ(status->wait(30s), 0);

    client->kill(SIGINT);
    client->readAllStdout(30s);
    EXPECT_EQ(client->wait(30s), 0) << client->stderrSoFar();
    // The recorder took its socket with it.
    EXPECT_FALSE(std::filesystem::exists(runtime.path() / "halvexctl" / "record.sock"));
}

class ClientExportFailures : public ::testing::Test {
protected:
    // Runs `export` and gives its exit status and standard error.
    std::pair<int, std::string> exportClip(const std::string& manifestPath) {
        auto client = launchClient({"export", manifestPath, "-o", directory.file("clip.mp4")});
        const auto status = client->wait(30s);
        return {status.value_or(-1), client->stderrSoFar()};
    }
    testing::TemporaryDirectory directory;
};

TEST_F(ClientExportFailures, AManifestWithADeletedSegmentNamesTheMissingFile) {
    TradeManifest manifest;
    manifest.sessionId = "T1";
    manifest.status = TradeManifestStatus::ready;
    manifest.retainFrom = 100;
    manifest.retainThrough = 103;
    manifest.manifestPath = directory.file("T1.json");
    for (int i = 1; i <= 3; ++i) {
        SegmentRecord segment;
        segment.id = "001-00000" + std::to_string(i);
        segment.path = directory.file(segment.id + ".m4s");
        segment.initializationPath = directory.file("init-001.mp4");
        segment.startedAt = 99 + i;
        segment.endedAt = 100 + i;
        segment.durationSeconds = 1;
        segment.width = 640;
        segment.height = 360;
        if (i != 2) testing::writeWholeFile(segment.path, "media");
        manifest.segments.push_back(segment);
    }
    testing::writeWholeFile(directory.file("init-001.mp4"), "init");
    testing::writeWholeFile(manifest.manifestPath, halvexEncodePretty(toJSON(manifest)));
    const auto [status, message] = exportClip(manifest.manifestPath);
    EXPECT_NE(status, 0);
    EXPECT_THAT(message, HasSubstr(directory.file("001-000002.m4s")));
    EXPECT_FALSE(std::filesystem::exists(directory.file("clip.mp4")));
}

TEST_F(ClientExportFailures, AFileThatIsNotJSONIsSaidToBeSo) {
    testing::writeWholeFile(directory.file("notes.txt"), "not a manifest\n");
    const auto [status, message] = exportClip(directory.file("notes.txt"));
    EXPECT_NE(status, 0);
    EXPECT_THAT(message, HasSubstr("is not JSON"));
}

TEST(ClientOcr, PrintsOneJSONObjectPerLineWithTheBoxFromTheBottomLeftAndNamesAMissingFile) {
    const auto picture = testing::chartlab::fixturesDirectory() / "scene-002.png";
    if (!std::filesystem::exists(picture)) GTEST_SKIP() << "chartlab fixtures not found";
    auto client = launchClient({"ocr", picture.string(), "--json"});
    std::istringstream output(client->readAllStdout(60s));
    ASSERT_EQ(client->wait(60s), 0) << client->stderrSoFar();
    std::string line;
    bool sawLabel = false;
    while (std::getline(output, line)) {
        const auto object = nlohmann::json::parse(line, nullptr, false);
        ASSERT_TRUE(object.is_object()) << line;
        for (const char* key : {"confidence", "x", "y", "width", "height"}) {
            ASSERT_TRUE(object.contains(key) && object[key].is_number()) << line;
            EXPECT_GE(object[key].get<double>(), 0.0) << line;
            EXPECT_LE(object[key].get<double>(), 1.0) << line;
        }
        ASSERT_TRUE(object["text"].is_string()) << line;
        if (object["text"].get<std::string>().find("-€215.20") == std::string::npos) continue;
        sawLabel = true;
        // The label's box ends at row 539 of 1200, counted from the top.
        EXPECT_NEAR(object["y"].get<double>(), 1.0 - 539.0 / 1200.0, 0.01) << line;
    }
    EXPECT_TRUE(sawLabel);

    // What cannot be read is said in plain words, a usage error (2) when the name itself is wrong.
    testing::TemporaryDirectory folder;
    testing::writeWholeFile(folder.file("notes.png"), "not a picture");
    const std::tuple<std::vector<std::string>, int, std::string> refusals[] = {
        {{"ocr", "/nonexistent/chart.png"}, 2, "There is no file /nonexistent/chart.png."},
        {{"ocr", folder.path().string()}, 2, "is a folder; name an image file."},
        {{"ocr", folder.file("notes.png")}, 1, "as an image (PNG, JPEG, ...): Image could not be decoded."},
        {{"ocr", picture.string(), "--min-confidence", "2"}, 2, "--min-confidence must be between 0 and 1."},
    };
    for (const auto& [arguments, status, message] : refusals) {
        auto refused = launchClient(arguments);
        EXPECT_EQ(refused->wait(30s), status) << arguments[1];
        const std::string said = refused->stderrSoFar();
        EXPECT_THAT(said, HasSubstr(message));
        EXPECT_THAT(said, Not(HasSubstr("Error in"))) << "the decoder's own text reached the user";
    }
}

TEST(ClientVersion, BothExecutablesSayTheirVersion) {
    auto client = launchClient({"--version"});
    EXPECT_THAT(client->readAllStdout(10s), HasSubstr("halvexctl 0.3.0"));
    EXPECT_EQ(client->wait(10s), 0);
    ChildProcess helper({.arguments = {HALVEX_HELPER_PATH, "--version"}});
    EXPECT_THAT(helper.readAllStdout(10s), HasSubstr("HalvexMacHelper 0.3.0"));
    EXPECT_EQ(helper.wait(10s), 0);
}

// The demo owns Xvfb, the chart window and the helper; a signal or the helper's death must take
// all of them down.
class ClientChildren : public ::testing::TestWithParam<const char*> {};

TEST_P(ClientChildren, NoHelperOrXvfbOutlivesTheClient) {
    const std::string ending = GetParam();
    testing::TemporaryDirectory directory;
    auto client = launchClient({"demo", "--out", directory.path().string(), "--trade-seconds", "60"});
    const auto seen = readUntil(*client, "Marked trade", 60s);
    ASSERT_THAT(seen, HasSubstr("Marked trade")) << client->stderrSoFar();
    const auto children = childrenOf(client->pid());
    ASSERT_EQ(children.size(), 3u) << seen;  // Xvfb, the demo window, the helper

    if (ending == "helper-killed") {
        pid_t helper = -1;
        for (const pid_t pid : children) {
            std::error_code error;
            const auto executable = std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/exe", error);
            if (executable.filename() == "HalvexMacHelper") helper = pid;
        }
        ASSERT_GT(helper, 0);
        ::kill(helper, SIGKILL);
        EXPECT_EQ(client->wait(30s), 1) << client->stderrSoFar();
    } else {
        client->kill(ending == "SIGTERM" ? SIGTERM : SIGINT);
        EXPECT_EQ(client->wait(30s), 128 + (ending == "SIGTERM" ? SIGTERM : SIGINT)) << client->stderrSoFar();
    }
    for (const pid_t pid : children) EXPECT_TRUE(processGone(pid)) << "pid " << pid << " was left behind";
}

INSTANTIATE_TEST_SUITE_P(Endings, ClientChildren, ::testing::Values("SIGINT", "SIGTERM", "helper-killed"),
                         [](const auto& param) {
                             std::string name = param.param;
                             name.erase(std::remove(name.begin(), name.end(), '-'), name.end());
                             return name;
                         });

}  // namespace
}  // namespace halvex
