/*
 * Tests `CaptureFolder` on a real temporary directory. The first test seeds this folder with
 * media, init and unrelated files, adds another capture's segment and a trade file, and runs both
 * removals. It checks that only the evicted own media segment and the unreferenced init segment
 * disappear. The second test checks that the constructor throws `PlatformError` when the folder
 * cannot be made.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "core/capture/engine/CaptureFolder.h"
#include "core/support/PlatformError.h"
#include "tests/support/TemporaryDirectory.h"

namespace halvex {
namespace {

namespace fs = std::filesystem;

// Only `path` is set, since that is the only field `removeEvictedSegment` reads.
SegmentRecord recordAt(const fs::path& path) {
    SegmentRecord record;
    record.path = path.string();
    return record;
}

TEST(CaptureFolder, DeletesOnlyItsOwnMediaSegmentsAndUnusedInitializationSegments) {
    testing::TemporaryDirectory output;
    const CaptureFolder folder(output.path(), "0A1B");
    EXPECT_EQ(folder.path(), output.path() / "segments" / "capture-0A1B");
    ASSERT_TRUE(fs::is_directory(folder.path()));
    for (const char* name : {"001-000001.m4s", "001-000002.m4s", "init-001.mp4", "init-002.mp4", "notes.txt"}) {
        testing::writeWholeFile((folder.path() / name).string(), "x");
    }
    fs::create_directories(output.path() / "segments" / "capture-OTHER");
    const auto foreign = output.path() / "segments" / "capture-OTHER" / "001-000001.m4s";
    testing::writeWholeFile(foreign.string(), "x");
    testing::writeWholeFile((output.path() / "trade.json").string(), "{}");

    folder.removeEvictedSegment(recordAt(folder.path() / "001-000001.m4s"));
    folder.removeEvictedSegment(recordAt(foreign));                              // another capture's
    folder.removeEvictedSegment(recordAt(output.path() / "trade.json"));         // not a segment
    // This normalizes to this folder's "init-001.mp4", which is not a media segment, so the call
    // keeps it. The next call deletes it because only "init-002.mp4" is in use.
    folder.removeEvictedSegment(recordAt(folder.path() / "sub" / ".." / "init-001.mp4"));
    folder.removeInitializationSegmentsExcept({"init-002.mp4"});

    EXPECT_FALSE(fs::exists(folder.path() / "001-000001.m4s"));
    EXPECT_TRUE(fs::exists(folder.path() / "001-000002.m4s"));
    EXPECT_FALSE(fs::exists(folder.path() / "init-001.mp4"));
    EXPECT_TRUE(fs::exists(folder.path() / "init-002.mp4"));
    // "notes.txt" matches neither naming rule, so both removals skip it.
    EXPECT_TRUE(fs::exists(folder.path() / "notes.txt"));
    EXPECT_TRUE(fs::exists(foreign));
    EXPECT_TRUE(fs::exists(output.path() / "trade.json"));
}

TEST(CaptureFolder, AFolderThatCannotBeMadeIsAPlatformError) {
    testing::TemporaryDirectory output;
    // A regular file named "segments" blocks creating the capture folder beneath it.
    testing::writeWholeFile((output.path() / "segments").string(), "a file in the way");
    EXPECT_THROW(CaptureFolder(output.path(), "0A1B"), PlatformError);
}

}  // namespace
}  // namespace halvex
