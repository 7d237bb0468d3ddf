/*
 * Exercises TradeBook against a real ManifestStore in a temporary directory and a ManifestWriter
 * on a manual queue. Completions and failures from both are flattened into "completed <id>" and
 * "failure <message>" strings.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "core/capture/SegmentRecordTestSamples.h"
#include "core/capture/engine/TradeBook.h"
#include "core/support/HalvexNativeError.h"
#include "core/support/ManualTaskQueue.h"
#include "core/support/PlatformError.h"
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
    std::vector<std::string> take() {
        queue->runUntilIdle();
        // Running the queue first also collects failures that the writer's tasks report.
        return std::exchange(announced, {});
    }
    TradeManifest mark(const std::string& id, double at) {
        // Copy, change, commit: the same path a client change takes.
        auto change = book.index();
        change.markTrade(id, at, 0);
        return book.commit(std::move(change), id);
    }
    TradeManifest end(const std::string& id, double at) {
        auto change = book.index();
        change.endTrade(id, at, 0);
        return book.commit(std::move(change), id);
    }
    void report(CaptureEngineEvent event) {
        if (const auto* completed = std::get_if<captureevent::TradeCompleted>(&event)) {
            announced.push_back("completed " + completed->manifest.sessionId);
        } else if (const auto* failure = std::get_if<captureevent::Failure>(&event)) {
            announced.push_back("failure " + failure->message);
        }
    }

    testing::TemporaryDirectory output;
    std::vector<std::string> announced;
    std::shared_ptr<ManualTaskQueue> queue = ManualTaskQueue::create(std::make_shared<ManualClock>());
    std::shared_ptr<ManifestStore> store = ManifestStore::create(output.path());
    // A 60-second buffer. Writer failures and book events both land in `announced`.
    TradeBook book{60, store,
                   ManifestWriter::create(store, queue, [this](const std::string& message) { report(captureevent::Failure{message}); }),
                   [this](CaptureEngineEvent event) { report(std::move(event)); }};
};

TEST_F(TradeBookTest, AChangeCountsOnlyOnceItsManifestIsWritten) {
    mark("t", 1000);
    const auto blocked = store->manifestURL("u");
    // A directory in place of the manifest file makes the write throw PlatformError. The index
    // keeps only "t".
    std::filesystem::create_directory(blocked);  // the manifest cannot be written there
    auto change = book.index();
    change.markTrade("u", 1001, 0);
    EXPECT_THROW(book.commit(std::move(change), "u"), PlatformError);
    EXPECT_EQ(book.index().sessionIds(), std::vector<std::string>{"t"});
    // The index is unchanged, but "unknown" has no trade, so draft throws before anything is
    // written.
    EXPECT_THROW(book.commit(book.index(), "unknown"), HalvexNativeError);
}

TEST_F(TradeBookTest, ASegmentWritesCompletionsAtOnceAndHandsRefreshesToTheWriter) {
    mark("b", 1005);
    mark("a", 1000);
    end("a", 1008);
    const auto result = book.append(segment("001-000001", 1000, 1010));
    book.segmentIndexed(result.completedSessionIds);
    // Trade a ends at 1008 inside the 1000–1010 segment and is announced synchronously. Trade b's
    // file still lists 0 segments until the writer task runs.
    EXPECT_THAT(std::exchange(announced, {}), ElementsAre("completed a"));  // before the writer ran
    const auto refreshed = store->manifestURL("b");
    EXPECT_EQ(tradeManifestFromJSON(nlohmann::json::parse(testing::readWholeFile(refreshed))).segments.size(), 0u);
    queue->runUntilIdle();
    EXPECT_EQ(tradeManifestFromJSON(nlohmann::json::parse(testing::readWholeFile(refreshed))).segments.size(), 1u);
    EXPECT_FALSE(book.awaitsMedia("a"));
    EXPECT_TRUE(book.awaitsMedia("b"));
    EXPECT_FALSE(book.awaitsMedia("unknown"));
}

TEST_F(TradeBookTest, AManifestThatCannotBeWrittenIsAnnouncedAgainLater) {
    mark("t", 1000);
    end("t", 1005);
    const auto manifests = output.path() / "manifests";
    std::filesystem::remove_all(manifests);
    // A plain file named "manifests" stands where the directory must be, so the completion write
    // fails.
    testing::writeWholeFile(manifests.string(), "in the way");
    book.segmentIndexed(book.append(segment("001-000001", 1000, 1010)).completedSessionIds);
    EXPECT_THAT(take(), ElementsAre(StartsWith("failure Could not write the trade manifest: ")));
    EXPECT_TRUE(book.awaitsMedia("t"));

    std::filesystem::remove(manifests);
    std::filesystem::create_directory(manifests);
    // With the directory back, the next segment announces t again.
    book.segmentIndexed(book.append(segment("001-000002", 1010, 1012)).completedSessionIds);
    EXPECT_THAT(take(), ElementsAre("completed t"));
}

TEST_F(TradeBookTest, DrainedAndStoppedTradesAreAnnouncedOnceInOrder) {
    book.append(segment("001-000001", 1000, 1010));
    mark("b", 1001);
    mark("a", 1002);
    end("a", 1003);
    end("b", 1004);
    take();
    book.deferUntilWriterDrains({"b", "a"});
    // The duplicate b and the unknown id are ignored, and the set's order yields a before b.
    book.writerDrained({"b", "a", "b", "unknown"});
    EXPECT_THAT(take(), ElementsAre("completed a", "completed b"));

    mark("open", 1005);
    book.finalizeForStop(1010);
    EXPECT_THAT(take(), ElementsAre("completed open"));
    // The open trade is closed at the given end of media, 1010.
    EXPECT_EQ(book.index().trades.at("open").retainThrough, 1010);
}

}  // namespace
}  // namespace halvex
