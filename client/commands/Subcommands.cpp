/*
 * Holds the table that pairs each subcommand name with its one-line summary and entry point, and
 * the shared printer for a subcommand's error message.
 */
#include "client/commands/Subcommands.h"

#include <iostream>

namespace halvex::client {

const std::vector<Subcommand>& subcommands() {
    // A function-local static is built once on the first call, and the returned reference stays
    // valid for the rest of the program; the order here is the order help lists.
    static const std::vector<Subcommand> table{
        {"sources", "list the windows and displays that can be recorded", &runSourcesCommand},
        {"thumbnail", "save a JPEG still of one source", &runThumbnailCommand},
        {"record", "record a source, mark and end trades from the keyboard", &runRecordCommand},
        {"mark", "mark a trade in the running record (for desktop hotkeys)", &runMarkCommand},
        {"end", "end the open trade in the running record", &runEndCommand},
        {"status", "print the running record's status line", &runStatusCommand},
        {"export", "join a trade manifest's segments into one MP4 clip", &runExportCommand},
        {"raw", "send request lines from standard input, print every response and event", &runRawCommand},
        {"analyze", "read the open position on a chart picture through the helper", &runAnalyzeCommand},
        {"stability", "measure how steadily the chart watcher reads a chart window, without touching it",
         &runStabilityCommand},
        {"ocr", "print the text lines the chart reader's recogniser reads in an image file", &runOcrCommand},
        {"demo", "record the demo chart (on a private Xvfb when there is no display), trade, export", &runDemoCommand},
    };
    return table;
}

void reportError(const std::string& subcommand, const std::string& message) {
    // std::endl flushes, so the message appears even if the process ends right after.
    std::cerr << "halvexctl " << subcommand << ": " << message << std::endl;
}

}  // namespace halvex::client
