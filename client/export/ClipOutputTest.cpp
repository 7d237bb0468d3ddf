/*
 * Tests clipOutputPath and relocatedToManifest against an imagined filesystem made of string sets,
 * so no files are created. The table test pairs each request and overwrite flag with either the
 * path expected or part of the refusal. The cases cover the default clips path, letter case in the
 * extension, replacing an existing file, writing over an input, a folder given as the output and a
 * parent folder that does not exist. The second test moves the recording under /moved and checks
 * that paths found nowhere, or lying outside the recording, stay as recorded.
 */
#include "client/export/ClipOutput.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>

namespace halvex::client {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::ThrowsMessage;

// A recording at /rec: its manifest, one segment and the initialization segment it needs.
TradeManifest recorded() {
    // A manifest at /rec/manifests/T1.json whose single segment needs an initialization segment in
    // the same folder.
    TradeManifest trade;
    trade.sessionId = "T1";
    trade.manifestPath = "/rec/manifests/T1.json";
    SegmentRecord segment;
    segment.id = "001-000001";
    segment.path = "/rec/segments/001-000001.m4s";
    segment.initializationPath = "/rec/segments/init-001.mp4";
    trade.segments = {segment};
    return trade;
}

// A path counts only when its string equals an entry exactly, so the paths asked about must
// already be absolute and normalized.
PathFacts factsOf(std::set<std::string> files, std::set<std::string> folders) {
    return {[files](const fs::path& path) { return files.count(path.string()) > 0; },
            [folders](const fs::path& path) { return folders.count(path.string()) > 0; }};
}

TEST(ClipOutput, WritesOnlyAnMP4ThatIsNoInputAndReplacesNothingUnasked) {
    // /rec/clips/T1.mp4 already exists, so the default output needs overwrite; /out/folder.mp4 is
    // a folder with an MP4 name; /nonexistent is not a known folder.
    const PathFacts facts = factsOf({"/rec/clips/T1.mp4", "/out/old.mp4"}, {"/rec", "/out", "/out/folder.mp4"});
    struct Case {
        std::optional<std::string> requested;
        bool overwrite;
        std::string result;  // the path, or a part of the refusal
    };
    const Case cases[] = {
        {std::nullopt, true, "/rec/clips/T1.mp4"},
        {std::nullopt, false, "/rec/clips/T1.mp4 already exists; add -y to overwrite it."},
        {"/out/new.MP4", false, "/out/new.MP4"},
        {"/out/new.m4v", false, "/out/new.m4v"},
        {"/out/old.mp4", false, "/out/old.mp4 already exists; add -y to overwrite it."},
        {"/out/old.mp4", true, "/out/old.mp4"},
        {"/out/clip.mov", false, "This writes MP4 files: end the output's name in .mp4 or .m4v, unlike /out/clip.mov."},
        {"/out/clip", false, "This writes MP4 files"},
        {"/rec/segments/init-001.mp4", true,
         "Will not write the clip over /rec/segments/init-001.mp4, which the export reads"},
        {"/out/folder.mp4", true, "/out/folder.mp4 is a folder; name a file to write."},
        {"/nonexistent/x.mp4", false, "The folder /nonexistent does not exist; make it first"},
    };
    for (const Case& c : cases) {
        const auto decide = [&] {
            return clipOutputPath(recorded(), "/rec/manifests/T1.json", c.requested, c.overwrite, facts);
        };
        // A result that is one absolute path with no space is the path expected; any other result
        // is a piece of the refusal message.
        if (c.result.front() == '/' && c.result.find(' ') == std::string::npos) {
            EXPECT_EQ(decide(), fs::path(c.result)) << c.requested.value_or("(default)");
        } else {
            EXPECT_THAT(decide, ThrowsMessage<ClipExportError>(HasSubstr(c.result))) << c.requested.value_or("(default)");
        }
    }
}

TEST(ClipOutput, SegmentsOfAMovedRecordingAreFoundBesideItsManifest) {
    const std::set<std::string> files{"/moved/rec/segments/001-000001.m4s", "/moved/rec/segments/init-001.mp4"};
    const auto exists = [&](const fs::path& path) { return files.count(path.string()) > 0; };
    // Both recorded paths are missing from /rec but exist under /moved/rec, where the manifest now
    // is.
    const TradeManifest found = relocatedToManifest(recorded(), "/moved/rec/manifests/T1.json", exists);
    EXPECT_EQ(found.segments[0].path, "/moved/rec/segments/001-000001.m4s");
    EXPECT_EQ(found.segments[0].initializationPath, "/moved/rec/segments/init-001.mp4");

    // Found nowhere, or kept outside the recording folder: left as recorded, to be named as missing.
    TradeManifest elsewhere = recorded();
    elsewhere.segments[0].path = "/elsewhere/001-000001.m4s";
    // Nothing exists anywhere, so both paths stay as recorded: the media path because it lies
    // outside /rec, and the initialization path because its moved place is not found either.
    const TradeManifest kept = relocatedToManifest(elsewhere, "/moved/rec/manifests/T1.json", [](const fs::path&) {
        return false;
    });
    EXPECT_EQ(kept.segments[0].path, "/elsewhere/001-000001.m4s");
    EXPECT_EQ(kept.segments[0].initializationPath, "/rec/segments/init-001.mp4");
}

}  // namespace
}  // namespace halvex::client
