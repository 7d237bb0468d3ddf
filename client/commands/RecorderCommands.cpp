/*
 * Turns the mark, end and status subcommands into one-word messages for the recorder's control
 * socket. All three go through one shared helper, which sends the word, prints the reply and turns
 * it into an exit status.
 */
#include <iostream>

#include "client/commands/Subcommands.h"
#include "client/session/RecorderControlSocket.h"

namespace halvex::client {
namespace {

// Sends one command to the user's running `halvexctl record` and prints its answer; a refusal is
// exit status 1.
int sendToRecorder(const std::string& name, const std::string& summary, const std::vector<std::string>& arguments) {
    // Built with an empty option list, so apart from asking for help nothing here can be set.
    const CommandLine commandLine(arguments, {}, 0, 0);
    if (commandLine.helpRequested()) {
        std::cout << "Usage: halvexctl " << name << "\n\n" << summary
                  << " in the halvexctl record this user is running, through its private control socket ("
                  << RecorderControlSocket::path().string()
                  << "), so a desktop hotkey can do it. kill -USR1 / -USR2 on the recorder marks / ends as well.\n";
        return 0;
    }
    const std::string answer = RecorderControlSocket::send(name);
    std::cout << answer << "\n";
    // Only a reply that begins with the exact text "refused: " gives 1, so any other text, an
    // empty reply included, exits 0.
    return answer.starts_with("refused: ") ? 1 : 0;
}

}  // namespace

int runMarkCommand(ClientContext&, const std::vector<std::string>& arguments) {
    return sendToRecorder("mark", "Marks a trade now", arguments);
}

int runEndCommand(ClientContext&, const std::vector<std::string>& arguments) {
    return sendToRecorder("end", "Ends the open trade now", arguments);
}

int runStatusCommand(ClientContext&, const std::vector<std::string>& arguments) {
    return sendToRecorder("status", "Prints the recording's status line", arguments);
}

}  // namespace halvex::client
