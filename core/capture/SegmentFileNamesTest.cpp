/*
 * Checks SegmentFileNames against concrete cases: the initialization and media segment names
 * across growing epochs and sequences, which names and paths it recognises as its own, and how it
 * builds the capture folder path.
 */
#include <gtest/gtest.h>

#include "core/capture/SegmentFileNames.h"

namespace halvex {
namespace {

TEST(SegmentFileNames, FileNamesGrowBeyondTheirMinimumWidths) {
    struct Case {
        std::int64_t epoch, sequence;
        const char* initialization;
        const char* media;
    };
    // The last case shows the zero padding is only a minimum width: epoch 1234 and sequence
    // 1234567 are written in full, not cut to three and six digits.
    for (const Case& c : {Case{1, 1, "init-001.mp4", "001-000001.m4s"}, Case{1, 2, "init-001.mp4", "001-000002.m4s"},
                          Case{12, 1, "init-012.mp4", "012-000001.m4s"},
                          Case{1234, 1234567, "init-1234.mp4", "1234-1234567.m4s"}}) {
        EXPECT_EQ(SegmentFileNames::initializationFileName(c.epoch), c.initialization);
        EXPECT_EQ(SegmentFileNames::mediaSegmentFileName(c.epoch, c.sequence), c.media);
        EXPECT_EQ(SegmentFileNames::mediaSegmentId(c.epoch, c.sequence) + ".m4s", c.media);
    }
}

TEST(SegmentFileNames, KnowsItsOwnFilesAndTheCaptureFolder) {
    EXPECT_TRUE(SegmentFileNames::isInitializationFileName("init-001.mp4"));
    EXPECT_FALSE(SegmentFileNames::isInitializationFileName("init-001.mp4.tmp"));
    EXPECT_FALSE(SegmentFileNames::isInitializationFileName("001-000001.m4s"));
    EXPECT_TRUE(SegmentFileNames::isMediaSegmentPath("/out/segments/capture-X/001-000001.m4s"));
    EXPECT_FALSE(SegmentFileNames::isMediaSegmentPath("/out/manifests/t.json"));
    // The "." and ".." in the output directory are normalised away, so "/out/./a/.." becomes
    // "/out" before "segments/capture-0A1B" is added.
    EXPECT_EQ(SegmentFileNames::captureFolder("/out/./a/..", "0A1B"), std::filesystem::path("/out/segments/capture-0A1B"));
}

}  // namespace
}  // namespace halvex
