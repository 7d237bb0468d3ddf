#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "core/capture/SegmentRecordTestSamples.h"
#include "core/capture/engine/TradeBook.h"
#include "core/support/HalvexNativeError.h"
#include "tests/support/TemporaryDirectory.h"

namespace halvex {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;

SegmentRecord segment(const std::string& id, double start, double end) { return testing::segmentSample(id, start, end); }

class TradeBookTest : public ::testing::Test {
protected:
    // "completed <id>" or "failure <message>" for each announcement.
    std::vector<std::string> take() { return std::exchange(announced, {}); }

    testing::TemporaryDirectory output;
    std::vector<std::string> announced;
    TradeBook book{60, ManifestStore::create(output.path()), [this](CaptureEngineEvent event) {
                       if (const auto* completed = std::get_if<captureevent::TradeCompleted>(&event)) {
                           announced.push_back("completed " + completed->manifest.sessionId);
                       } else if (const auto* failure = std::get_if<captureevent::Failure>(&event)) {
                           announced.push_back("failure " + failure->message);
                       }
                   }};
};

TEST_F(TradeBookTest, ASegmentRewritesEveryManifestAndAnnouncesWhatItCompleted) {
    book.mark("b", 1005, 0);
    book.mark("a", 1000, 0);
    book.end("a", 1008, 0);
    const auto result = book.append(segment("001-000001", 1000, 1010));
    book.segmentIndexed(result.completedSessionIds);
    EXPECT_THAT(take(), ElementsAre("completed a"));
    EXPECT_TRUE(std::filesystem::exists(output.path() / "manifests" / "b.json"));
    EXPECT_FALSE(book.awaitsMedia("a"));
    EXPECT_TRUE(book.awaitsMedia("b"));
    EXPECT_FALSE(book.awaitsMedia("unknown"));
}

TEST_F(TradeBookTest, AManifestThatCannotBeWrittenIsAnnouncedAgainLater) {
    book.mark("t", 1000, 0);
    book.end("t", 1005, 0);
    const auto manifests = output.path() / "manifests";
    std::filesystem::remove_all(manifests);
    testing::writeWholeFile(manifests.string(), "in the way");
    book.segmentIndexed(book.append(segment("001-000001", 1000, 1010)).completedSessionIds);
    EXPECT_THAT(take(), ElementsAre(StartsWith("failure Could not write the trade manifest: ")));
    EXPECT_TRUE(book.awaitsMedia("t"));

    std::filesystem::remove(manifests);
    std::filesystem::create_directory(manifests);
    book.segmentIndexed(book.append(segment("001-000002", 1010, 1012)).completedSessionIds);
    EXPECT_THAT(take(), ElementsAre("completed t"));
}

TEST_F(TradeBookTest, DrainedAndStoppedTradesAreAnnouncedOnceInOrder) {
    book.append(segment("001-000001", 1000, 1010));
    book.mark("b", 1001, 0);
    book.mark("a", 1002, 0);
    book.end("a", 1003, 0);
    book.end("b", 1004, 0);
    take();
    book.deferUntilWriterDrains({"b", "a"});
    book.writerDrained({"b", "a", "b", "unknown"});
    EXPECT_THAT(take(), ElementsAre("completed a", "completed b"));

    book.mark("open", 1005, 0);
    book.finalizeForStop(1010);
    const auto manifest = book.writeManifest("open");
    EXPECT_THAT(take(), ElementsAre("completed open"));
    EXPECT_EQ(manifest.retainThrough, 1010);
    EXPECT_THROW(book.writeManifest("unknown"), HalvexNativeError);
}

}  // namespace
}  // namespace halvex
