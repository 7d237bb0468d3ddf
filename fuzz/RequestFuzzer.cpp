// libFuzzer target: arbitrary bytes as the request lines of one helper channel. Each input gets a
// fresh controller over fakes (no display, no encoding), is split at line feeds, handed over line by
// line until "shutdown", and ends as the helper's input ends. Lines go over as raw bytes, without
// the line reader's CR and UTF-8 handling: all it can hand over and more. Any crash, leak, hang or
// sanitizer report is a fault of the helper; outputDirectory texts are kept inside a private sandbox.
#include <fcntl.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "core/capture/FakeSegmentEncoder.h"
#include "core/capture/engine/FakeCaptureStream.h"
#include "core/sources/FakeSourcePlatform.h"
#include "core/sources/SourceCatalog.h"
#include "core/sources/SourcePlatform.h"
#include "core/support/FakeScreenAccessProbe.h"
#include "core/support/HalvexIdentity.h"
#include "core/support/NativePermissions.h"
#include "core/support/ScreenAccessProbe.h"
#include "fuzz/OutputDirectorySandbox.h"
#include "helper/commands/HelperEnvironment.h"
#include "helper/entry/HelperController.h"
#include "helper/entry/ProtocolOutput.h"

namespace halvex {
namespace {

constexpr std::int32_t chartProcessId = 4242;

ShareableWindow scriptedWindow(std::uint32_t id, const char* title, SourceRect frame, bool onScreen,
                               std::optional<ShareableApplication> owner) {
    ShareableWindow window;
    window.windowId = id;
    window.title = title;
    window.frame = frame;
    window.isOnScreen = onScreen;
    window.owner = std::move(owner);
    return window;
}

// One display ("screen:1") holding a chart window ("window:5") in front, the product's own window
// (6) and a window that is not mapped (7), so capture and thumbnails can succeed as well as fail.
std::shared_ptr<FakeSourcePlatform> scriptedPlatform() {
    auto platform = std::make_shared<FakeSourcePlatform>();
    const ShareableApplication chart{"com.tradingview.tradingviewapp.desktop", "TradingView", chartProcessId};
    const ShareableApplication own{HalvexIdentity::app, "Halvex", chartProcessId + 1};
    ShareableDisplay display;
    display.displayId = 1;
    display.frame = {0, 0, 1280, 720};
    display.width = 1280;
    display.height = 720;
    display.name = "DP-1";
    platform->onScreenContent.displays = {display};
    platform->onScreenContent.windows = {
        scriptedWindow(5, "NQ1! 1m", {100, 80, 960, 540}, true, chart),
        scriptedWindow(6, "Halvex", {0, 0, 400, 300}, true, own),
        scriptedWindow(7, "Hidden", {10, 10, 300, 200}, false, std::nullopt),
    };
    platform->onScreenContent.applications = {chart, own};
    platform->applications = {{chartProcessId, chart}};
    platform->frontmost = chartProcessId;
    return platform;
}

// Streams that deliver no frame unless told, so no segment writer starts and stopping never waits;
// an encoder factory that would hand out a fake.
HelperEnvironment fakeEnvironment() {
    HelperEnvironment environment;
    environment.permissions =
        std::make_shared<NativePermissions>(std::make_shared<FakeScreenAccessProbe>(DisplayAccess{true, true}));
    environment.firstArgument = "HalvexMacHelper";
    environment.sources = std::make_shared<SourceCatalog>(scriptedPlatform());
    environment.captureStreams = std::make_shared<FakeCaptureStreamFactory>();
    environment.segmentEncoders =
        FakeSegmentEncoder::factoryReturning(std::make_shared<FakeSegmentEncoder>(SegmentEncoderSettings{}));
    return environment;
}

int discardedOutput() {
    static const int descriptor = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    return descriptor;
}

OutputDirectorySandbox& sandbox() {
    static OutputDirectorySandbox instance;
    return instance;
}

// The next line of `input` without its line feed; a last line without one counts, an empty rest
// does not (as the helper's line reader splits its input).
std::string_view nextLine(std::string_view& input) {
    const auto end = input.find('\n');
    const auto line = input.substr(0, end);
    input.remove_prefix(end == std::string_view::npos ? input.size() : end + 1);
    return line;
}

void serve(std::string_view input) {
    const auto output = ProtocolOutput::create(discardedOutput());
    const auto controller = HelperController::create(output, fakeEnvironment());
    bool shutDown = false;
    while (!shutDown && !input.empty()) shutDown = controller->handle(sandbox().confined(nextLine(input)));
    if (!shutDown) controller->stopCaptureAtEndOfInput();
}

}  // namespace
}  // namespace halvex

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    halvex::serve({reinterpret_cast<const char*>(data), size});
    // Only once the controller and its engine are gone: their files are closed by then.
    halvex::sandbox().clear();
    return 0;
}
