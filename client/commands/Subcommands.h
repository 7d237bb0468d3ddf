/*
 * Declares the row type of the subcommand table and the entry point of each subcommand, for the
 * table in Subcommands.cpp to point at. Every entry point takes the shared client context and the
 * arguments that follow the subcommand name, and returns an int.
 */
#pragma once

#include <string>
#include <vector>

#include "client/commands/ClientContext.h"

namespace halvex::client {

// One subcommand of halvexctl; each lives in its own <Name>Command.cpp.
struct Subcommand {
    // The word typed after halvexctl to choose this subcommand.
    const char* name;
    // The one line shown beside the name in help.
    const char* summary;
    // The entry point the table stores for this name.
    SubcommandMain run;
};

// Each of these declarations matches one row of the table returned by `subcommands()`.
int runSourcesCommand(ClientContext& context, const std::vector<std::string>& arguments);
int runThumbnailCommand(ClientContext& context, const std::vector<std::string>& arguments);
int runRecordCommand(ClientContext& context, const std::vector<std::string>& arguments);
int runExportCommand(ClientContext& context, const std::vector<std::string>& arguments);
int runRawCommand(ClientContext& context, const std::vector<std::string>& arguments);
int runAnalyzeCommand(ClientContext& context, const std::vector<std::string>& arguments);
int runOcrCommand(ClientContext& context, const std::vector<std::string>& arguments);
int runDemoCommand(ClientContext& context, const std::vector<std::string>& arguments);
int runStabilityCommand(ClientContext& context, const std::vector<std::string>& arguments);
int runMarkCommand(ClientContext& context, const std::vector<std::string>& arguments);
int runEndCommand(ClientContext& context, const std::vector<std::string>& arguments);
int runStatusCommand(ClientContext& context, const std::vector<std::string>& arguments);

// Every subcommand, in the order `halvexctl --help` lists them.
const std::vector<Subcommand>& subcommands();

// Prints "halvexctl NAME: MESSAGE" to standard error.
void reportError(const std::string& subcommand, const std::string& message);

}  // namespace halvex::client
