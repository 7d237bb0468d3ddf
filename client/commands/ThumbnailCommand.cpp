/*
 * Implements the thumbnail subcommand: it parses options, checks the output path, starts the
 * helper, resolves the source, asks the helper for a JPEG of it and writes the decoded bytes to
 * the file. The output path is refused before the helper starts. A source given as a listed id is
 * used directly; any other text is matched against the helper's source list. The helper is shut
 * down right after the thumbnail request, before the image is decoded and written.
 */
#include <filesystem>
#include <fstream>
#include <iostream>

#include "client/commands/SourceSelection.h"
#include "client/export/OutputFile.h"
#include "client/commands/Subcommands.h"
#include "core/sources/SourceCatalogListing.h"
#include "core/support/Base64.h"

namespace halvex::client {

int runThumbnailCommand(ClientContext& context, const std::vector<std::string>& arguments) {
    std::vector<OptionSpec> options{{"output", true, "FILE", "where the JPEG goes: FILE.jpg or .jpeg (required)"},
                                    {"overwrite", false, "", "replace the output file when it exists"},
                                    {"max-width", true, "N", "widest image in pixels, 64-1920 (default 480)"}};
    const auto& shared = ClientContext::helperOptions();
    // The helper options shared with other subcommands are appended after the three thumbnail
    // options.
    options.insert(options.end(), shared.begin(), shared.end());
    const CommandLine commandLine(arguments, options, 1, 1);
    if (commandLine.helpRequested()) {
        std::cout << "Usage: halvexctl thumbnail SOURCE -o FILE.jpg [-y] [--max-width N]\n\nSOURCE is an id from "
                     "`halvexctl sources` (window:123) or part of a window title or application name.\n\n"
                  << CommandLine::describe(options);
        return 0;
    }
    const auto output = commandLine.value("output");
    // The output is required, and its absence is a usage error rather than a runtime failure.
    if (!output) throw UsageError("Say where the JPEG goes with -o FILE.jpg.");
    try {
        // Checking the extension and whether the file exists happens before the helper starts, so
        // a wrong suffix or an existing file without --overwrite fails at once; the refusal is
        // rethrown as a usage error.
        checkOutputFile(std::filesystem::absolute(*output).lexically_normal(), {".jpg", ".jpeg"}, "JPEG images",
                        commandLine.flag("overwrite"), false, PathFacts::onDisk());
    } catch (const OutputFileError& refused) {
        throw UsageError(refused.what());
    }
    auto session = context.startHelper(commandLine, {}, "/dev/null");
    SourceSelection selection;
    const std::string& source = commandLine.positionals().front();
    // An id in the listed form skips the listSources request; any other text is resolved against
    // the listing the helper returns.
    if (isListedSourceId(source)) {
        selection = splitListedSourceId(source);
    } else {
        selection = selectSource(source, sourceCatalogListingFromJSON(session->request("listSources")));
    }
    Payload payload;
    payload.values["sourceType"] = selection.sourceType;
    payload.values["sourceId"] = selection.sourceId;
    // maxWidth is sent only when --max-width is given, so without it the request carries no width.
    if (commandLine.value("max-width")) payload.values["maxWidth"] = commandLine.number("max-width", 480);
    const auto result = session->request("sourceThumbnail", payload);
    // The helper is shut down before decoding, so a bad image or a failed write still leaves no
    // helper running.
    shutDownHelper(context, *session);
    const auto bytes = halvexBase64Decoded(result.at("jpegBase64").get<std::string>());
    if (!bytes) throw std::runtime_error("The helper's image is not valid Base64.");
    // trunc replaces any existing file, which the output check allowed only with --overwrite.
    std::ofstream file(*output, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes->data()), static_cast<std::streamsize>(bytes->size()));
    file.close();
    // The stream is tested after close, so an error while flushing the last bytes is also
    // reported.
    if (!file) throw std::runtime_error("Cannot write " + *output + ".");
    // The source id printed is the one the helper returned, not the text that was typed.
    std::cout << "Wrote " << *output << " (" << bytes->size() << " bytes) from " << result.at("sourceId").get<std::string>()
              << "\n";
    return 0;
}

}  // namespace halvex::client
