#include "helper/entry/HalvexMacHelperMain.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <iostream>
#include <thread>

#include "core/capture/ffmpeg/FFmpegSegmentEncoder.h"
#include "core/capture/x11/X11CaptureStreamFactory.h"
#include "core/chart/reading/RecognizerPrewarmer.h"
#include "core/chart/runtime/ChartWatcherHosting.h"
#include "core/sources/x11/X11SourcePlatform.h"
#include "core/support/NativeLog.h"
#include "core/support/UTF8.h"
#include "core/support/x11/X11ScreenAccessProbe.h"
#include "helper/commands/IdentityCommands.h"
#include "helper/entry/ArgumentValue.h"
#include "helper/entry/HelperController.h"
#include "helper/entry/HelperTextRecognizer.h"
#include "helper/entry/LineReader.h"
#include "helper/entry/OneShotModes.h"
#include "helper/protocol/Envelopes.h"
#include "helper/protocol/EventNames.h"
#include "helper/protocol/ProtocolConstants.h"

namespace halvex::HalvexMacHelperMain {
namespace {

// Reads lines until end of input, a stop signal or "shutdown" (true); `skipBlank` drops lines that
// are empty once trimmed (the socket), otherwise every line goes to the dispatcher (standard input).
bool serve(LineReader& reader, HelperController& controller, bool skipBlank) {
    while (const auto line = reader.nextLine()) {
        if (skipBlank && halvexTrimmedText(*line).empty()) continue;
        if (controller.handle(*line)) return true;
    }
    return false;
}

// After a loop that "shutdown" did not end: says why it ended and stops the capture.
void stopAtEndOfLoop(const LineReader& reader, StopSignals* stopSignals, const char* endOfInputMessage,
                     HelperController& controller) {
    if (reader.stopped() && stopSignals) {
        const auto name = stopSignals->take();
        halvexNativeLog("Received " + name.value_or(std::string("a stop signal")) + "; stopping capture.");
    } else {
        halvexNativeLog(endOfInputMessage);
    }
    controller.stopCaptureAtEndOfInput();
}

int stopDescriptorOf(const StopSignals* stopSignals) { return stopSignals ? stopSignals->descriptor() : -1; }

// The environment with a pause that a stop signal ends early: the signal stays pending, so the
// request loop still sees it once the long request has answered.
HelperEnvironment interruptible(HelperEnvironment environment, const StopSignals* stopSignals) {
    const int descriptor = stopDescriptorOf(stopSignals);
    environment.pause = [descriptor](std::chrono::milliseconds duration) {
        if (descriptor < 0) {
            std::this_thread::sleep_for(duration);
            return true;
        }
        pollfd watched{descriptor, POLLIN, 0};
        return ::poll(&watched, 1, static_cast<int>(duration.count())) == 0;
    };
    return environment;
}

}  // namespace

int runSocketMode(const SocketTransport::Options& options, const HelperEnvironment& environment,
                  StopSignals* stopSignals) {
    int descriptor = -1;
    try {
        descriptor = SocketTransport::connect(options.path, SocketTransport::connectTimeoutSeconds);
    } catch (const std::exception& error) {
        halvexNativeLog("Could not connect to " + options.path + ": " + error.what());
        return 2;
    }
    const auto output = ProtocolOutput::create(descriptor);
    const auto controller = HelperController::create(output, interruptible(environment, stopSignals));
    output->write(toJSON(
        EventEnvelope{protocol::event::hello, toJSON(IdentityCommands::gatherHello(environment, options.token))}));
    const auto reader = LineReader::create(descriptor, LineReader::Decoding::socket, stopDescriptorOf(stopSignals));
    if (!serve(*reader, *controller, true)) {
        stopAtEndOfLoop(*reader, stopSignals, "Halvex closed the control socket; stopping capture.", *controller);
    }
    // The last events and the answer to "shutdown" go out (or are given up on) before the socket closes.
    output->close();
    ::close(descriptor);
    return 0;
}

int runStdioMode(const HelperEnvironment& environment, StopSignals* stopSignals) {
    const auto output = ProtocolOutput::create(STDOUT_FILENO);
    const auto controller = HelperController::create(output, interruptible(environment, stopSignals));
    const auto reader =
        LineReader::create(STDIN_FILENO, LineReader::Decoding::standardInput, stopDescriptorOf(stopSignals));
    if (!serve(*reader, *controller, false)) {
        stopAtEndOfLoop(*reader, stopSignals, "Standard input closed; stopping capture.", *controller);
    }
    output->close();
    return 0;
}

int main(const std::vector<std::string>& arguments) {
    if (std::find(arguments.begin(), arguments.end(), "--version") != arguments.end()) {
        std::cout << "HalvexMacHelper " << protocol::helperVersion << " (protocol " << protocol::protocolVersion
                  << ")\n";
        return 0;
    }
    // A write to a vanished peer must fail quietly, not kill the process before capture is stopped.
    std::signal(SIGPIPE, SIG_IGN);
    HelperEnvironment environment{std::make_shared<NativePermissions>(std::make_shared<x11::X11ScreenAccessProbe>()),
                                  arguments.empty() ? std::string() : arguments.front(),
                                  std::make_shared<SourceCatalog>(x11::X11SourcePlatform::create()),
                                  std::make_shared<x11::X11CaptureStreamFactory>(),
                                  ffmpeg::FFmpegSegmentEncoder::factory(),
                                  halvexHelperTextRecognizer()};
    environment.chartWatchers = ChartWatcherHosting::watcherFactory(environment.textRecognizer);
    if (const auto identityFile = argumentValue("--identity-file", arguments)) {
        return writeIdentityProbe(*identityFile, environment) ? 0 : oneShotFailureStatus;
    }
    if (std::find(arguments.begin(), arguments.end(), "--request-screen-permission") != arguments.end()) {
        return runScreenPermissionRequestMode(arguments, environment) ? 0 : oneShotFailureStatus;
    }
    // Before any capture or writer thread starts, so that every thread inherits the blocked mask;
    // the one-shot modes above keep the signals' default action.
    StopSignals stopSignals;
    const auto socketPath = argumentValue("--socket", arguments);
    halvexSetLogFile(socketPath ? argumentValue("--log-file", arguments) : std::nullopt);
    // Loading the recogniser's engine takes a noticeable moment; doing it while the client connects
    // keeps it out of the first chart scan.
    RecognizerPrewarmer prewarmer(*halvexHelperTextRecognizer());
    prewarmer.schedule();
    const int status = socketPath ? runSocketMode({*socketPath, argumentValue("--token", arguments).value_or("")},
                                                  environment, &stopSignals)
                                  : runStdioMode(environment, &stopSignals);
    // The warm-up uses the recogniser and the log, so it ends before the process's statics do.
    prewarmer.finish();
    return status;
}

}  // namespace halvex::HalvexMacHelperMain
