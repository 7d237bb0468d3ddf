// halvexctl: drives the capture helper from a terminal or a script. See `halvexctl --help`.
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "client/commands/HelperErrorWording.h"
#include "client/commands/Subcommands.h"
#include "client/session/InterruptSignals.h"
#include "core/chart/ocr/tesseract/SingleThreadedOpenMP.h"
#include "helper/protocol/ProtocolConstants.h"

namespace {

// Names are padded with spaces to 12 columns so the summaries line up, and longer names are cut to
// 12 characters; "export" gets six trailing spaces.
void printUsage() {
    std::cout << "Usage: halvexctl COMMAND [ARGUMENTS] [--socket] [--helper PATH] [--helper-log FILE]\n"
                 "       halvexctl --version\n\nCommands:\n";
    for (const auto& subcommand : halvex::client::subcommands()) {
        std::string name = subcommand.name;
        name.resize(12, ' ');
        std::cout << "  " << name << subcommand.summary << "\n";
    }
    std::cout << "\n`halvexctl COMMAND --help` describes each one. The helper is started for each command and "
                 "ended when it finishes, also on Ctrl-C.\n";
}

}  // namespace

int main(int argc, char** argv) {
    using namespace halvex::client;
    // The recogniser (halvexctl ocr) and the helper started from here both want OpenMP on one thread.
    halvex::halvexEnsureSingleThreadedOpenMP(argc, argv);
    InterruptSignals::install();
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    // --version is recognised only as the first argument; after a command name it goes to that
    // command.
    if (!arguments.empty() && arguments.front() == "--version") {
        std::cout << "halvexctl " << halvex::protocol::helperVersion << " (helper protocol "
                  << halvex::protocol::protocolVersion << ")\n";
        return 0;
    }
    if (arguments.empty() || arguments.front() == "--help" || arguments.front() == "-h" || arguments.front() == "help") {
        printUsage();
        // Running with no arguments prints the usage and exits 2 as a misuse, while an explicit
        // help request exits 0.
        return arguments.empty() ? 2 : 0;
    }
    const std::string& name = arguments.front();
    const Subcommand* chosen = nullptr;
    // The loop does not stop at a match, so if two subcommands shared a name the later one would
    // be run.
    for (const auto& subcommand : subcommands()) {
        if (name == subcommand.name) chosen = &subcommand;
    }
    if (!chosen) {
        std::cerr << "halvexctl: unknown command '" << name << "'.\n\n";
        printUsage();
        return 2;
    }
    // Declared outside the try so that endAll below runs after whichever catch handled the
    // failure.
    ChildProcessGroup children;
    ClientContext context{children};
    int status = 1;
    try {
        status = chosen->run(context, std::vector<std::string>(arguments.begin() + 1, arguments.end()));
    } catch (const UsageError& error) {
        reportError(name, std::string(error.what()) + " See `halvexctl " + name + " --help`.");
        status = 2;
    } catch (const HelperCommandError& error) {
        // DISPLAY is passed on only when it is set and non-empty; otherwise the wording gets no
        // display.
        const char* display = std::getenv("DISPLAY");
        const PeopleMessage shown =
            wordedForPeople(error.what(), display && *display ? std::optional<std::string>(display) : std::nullopt);
        reportError(name, shown.text + (shown.usageError ? " See `halvexctl " + name + " --help`." : ""));
        // Helper errors that the wording judges to be misuse get the --help hint and exit 2; all
        // others exit 1.
        status = shown.usageError ? 2 : 1;
    } catch (const std::filesystem::filesystem_error& error) {
        // The library's text names the operation tersely; say which file it was about.
        reportError(name, "A file operation on " + error.path1().string() + " failed: " + error.code().message() + ".");
        status = 1;
    } catch (const Interrupted& interrupted) {
        std::cerr << "halvexctl " << name << ": interrupted." << std::endl;
        // Follows the shell convention of 128 plus the signal number, so SIGINT (2) exits 130.
        status = 128 + interrupted.signal;
    } catch (const std::exception& error) {
        reportError(name, error.what());
        status = 1;
    }
    // Whatever happened, no helper, Xvfb or demo window outlives the client.
    children.endAll();
    return status;
}
