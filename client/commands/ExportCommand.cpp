/*
 * Implements `halvexctl export`, which turns one trade manifest into an MP4 clip through a
 * ClipExporter backed by the FFmpeg remuxer. The output path, overwrite and allow-gaps options all
 * go to a single exportClip call. Missing segment files are listed on stderr first. Then stdout
 * gets either one compact JSON summary or a one-sentence report. Help is printed and returned from
 * before any exporter is built, and every return shown yields 0; failures leave as exceptions
 * thrown by the command line or the exporter.
 */
#include <fmt/format.h>

#include <iostream>

#include "client/commands/Subcommands.h"
#include "client/export/ClipExporter.h"
#include "client/export/ffmpeg/FFmpegClipRemuxer.h"
#include "core/support/ISO8601.h"
#include "core/support/JSONEncoding.h"

namespace halvex::client {

int runExportCommand(ClientContext&, const std::vector<std::string>& arguments) {
    const std::vector<OptionSpec> options{
        {"output", true, "FILE", "the MP4 to write (default: clips/TRADE.mp4 beside the manifests folder)"},
        {"overwrite", false, "", "replace the output file when it exists"},
        {"allow-gaps", false, "", "export around segments missing from disk, naming them, rather than refuse"},
        {"json", false, "", "print what was written as one JSON object"}};
    const CommandLine commandLine(arguments, options, 1, 1);
    if (commandLine.helpRequested()) {
        std::cout << "Usage: halvexctl export MANIFEST [-o CLIP.mp4] [-y] [--allow-gaps] [--json]\n\nJoins the initialization and "
                     "media segments a trade manifest lists into one MP4 without re-encoding, showing the trade's "
                     "window [retainFrom, retainThrough]: the clip begins at the key frame before the window and hides "
                     "the frames before it with an edit list, and ends with the last frame inside it. An existing "
                     "file is only replaced with -y, never one the export reads, and no missing folder is made for "
                     "-o. A recording folder that was moved is still found from the manifest's place.\n\n"
                  << CommandLine::describe(options);
        return 0;
    }
    const ClipExporter exporter(std::make_shared<ffmpeg::FFmpegClipRemuxer>());
    // The braced export options are, in order, the -o path (empty when not given), -y and
    // --allow-gaps, so their order must match the fields of the exporter's options type.
    const auto result = exporter.exportClip(commandLine.positionals().front(),
                                            {commandLine.value("output"), commandLine.flag("overwrite"),
                                             commandLine.flag("allow-gaps")});
    // The skipped-file warning goes to stderr even with --json, so stdout still holds only the
    // JSON object; the same paths also appear in its skippedFiles field.
    if (!result.skippedFiles.empty()) {
        // Picks the verb for the count: one hole reads "1 file is", three read "3 files are".
        std::cerr << "halvexctl export: warning: " << result.skippedFiles.size()
                  << (result.skippedFiles.size() == 1 ? " file is" : " files are")
                  << " missing; the clip holds the frame before each hole:\n";
        for (const auto& path : result.skippedFiles) std::cerr << "  " << path << "\n";
    }
    // The JSON branch returns before the ends-early notice and the prose report, so with --json an
    // unfinished trade shows only as endsEarly: true.
    if (commandLine.flag("json")) {
        nlohmann::json summary{{"clip", result.outputPath},
                               {"manifest", result.manifest.manifestPath},
                               {"sessionId", result.manifest.sessionId},
                               {"durationSeconds", result.written.durationSeconds},
                               {"frameCount", result.written.frameCount},
                               {"hiddenFrameCount", result.written.hiddenFrameCount},
                               {"skippedFiles", result.skippedFiles},
                               {"byteCount", result.written.byteCount},
                               {"segmentCount", result.plan.segments.size()},
                               {"presentationStart", result.plan.presentationStart},
                               {"presentationEnd", result.plan.presentationEnd},
                               {"endsEarly", result.plan.endsEarly}};
        std::cout << halvexEncodeCompact(summary) << std::endl;
        return 0;
    }
    // Only reached without --json; the raw status value is quoted so the reader sees why the clip
    // stops at the last recorded segment.
    if (result.plan.endsEarly) {
        std::cerr << "halvexctl export: the trade is \"" << rawValue(result.manifest.status)
                  << "\"; the clip ends with the last recorded segment.\n";
    }
    // The duration is rounded to two decimals (12.3456 becomes "12.35 s") and the window bounds
    // are printed as ISO 8601 text.
    std::cout << "Wrote " << result.outputPath << ": " << fmt::format("{:.2f}", result.written.durationSeconds) << " s, " << result.written.frameCount << " frames, "
              << result.written.byteCount << " bytes, from " << result.plan.segments.size() << " segments of trade \""
              << result.manifest.sessionId << "\" (" << halvexISO8601String(result.plan.presentationStart) << " to "
              << halvexISO8601String(result.plan.presentationEnd) << ").\n";
    return 0;
}

}  // namespace halvex::client
