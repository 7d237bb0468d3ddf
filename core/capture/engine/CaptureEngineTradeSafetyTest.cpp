// What keeps a trader's clip safe when commands, files or the encoder misbehave.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <limits>

#include "core/capture/engine/CaptureEngineTestFixture.h"
#include "core/support/HalvexNativeError.h"
#include "core/support/PlatformError.h"

namespace halvex {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::StartsWith;
using ::testing::ThrowsMessage;
using testing::CaptureEngineTest;
using testing::failureWhose;
using testing::startEpoch;
namespace fs = std::filesystem;

constexpr double e = startEpoch;

StartCaptureConfiguration onTradeMode() {
    StartCaptureConfiguration configuration;
    configuration.recordMode = CaptureRecordMode::onTrade;
    return configuration;
}

TradeManifest manifestOnDisk(const std::string& path) {
    return tradeManifestFromJSON(nlohmann::json::parse(testing::readWholeFile(path)));
}

TEST_F(CaptureEngineTest, OnTradeRecordingGoesOnWhileAnyTradeIsOpen) {
    makeAndStart(onTradeMode());
    engine->markTrade("a", e, 0);
    frame(0);
    engine->markTrade("b", e + 0.5, 0);
    frame(0.5);
    engine->endTrade("b", e + 0.6, 0);  // its post-roll is over, but "a" is still open
    frame(1.0);
    frame(1.5);
    ASSERT_EQ(encoderCount(), 1u);
    EXPECT_FALSE(onQueue([&] { return encoder(0)->finishPending(); }));
    EXPECT_EQ(encoder(0)->appendedSamples().size(), 4u);

    engine->endTrade("a", e + 1.6, 0.5);  // writing stops at e + 2.1
    frame(2.0);
    EXPECT_FALSE(onQueue([&] { return encoder(0)->finishPending(); }));
    frame(2.2);
    EXPECT_TRUE(onQueue([&] { return encoder(0)->finishPending(); }));
    take();
    onQueue([&] { encoder(0)->completeFinish(); });
    const auto completed = only<captureevent::TradeCompleted>(take());
    ASSERT_EQ(completed.size(), 2u);  // both wait for the writer's last segment
    EXPECT_EQ(completed[0].manifest.sessionId, "a");
    EXPECT_EQ(completed[1].manifest.sessionId, "b");
}

TEST_F(CaptureEngineTest, ReleasingTheLastOpenTradeFinishesTheOnTradeWriterAndItsManifest) {
    makeAndStart(onTradeMode());
    const auto marked = engine->markTrade("a", e, 0);
    frame(0);
    ASSERT_EQ(encoderCount(), 1u);
    EXPECT_TRUE(engine->releaseTrade("a"));
    EXPECT_TRUE(onQueue([&] { return encoder(0)->finishPending(); }));  // no encoder left running for nobody
    const auto released = manifestOnDisk(marked.manifest.manifestPath);
    EXPECT_EQ(released.status, TradeManifestStatus::ready);
    EXPECT_EQ(released.retainThrough, e);  // closed at the end of what was recorded, not before its mark
}

TEST_F(CaptureEngineTest, ReleasingAnOpenTradeLeavesAReadyManifestNotAnActiveOne) {
    makeAndStart();
    frame(0);
    segment(0, 10);
    const auto active = engine->markTrade("active", e + 2, 1);
    engine->markTrade("ending", e + 3, 1);
    const auto ending = engine->endTrade("ending", e + 5, 30);  // in post-roll
    EXPECT_TRUE(engine->releaseTrade("active"));
    EXPECT_TRUE(engine->releaseTrade("ending"));
    const auto releasedActive = manifestOnDisk(active.manifest.manifestPath);
    EXPECT_EQ(releasedActive.status, TradeManifestStatus::ready);
    EXPECT_EQ(releasedActive.retainThrough, e + 10);
    EXPECT_EQ(manifestOnDisk(ending.manifest.manifestPath).status, TradeManifestStatus::ready);
    EXPECT_FALSE(engine->releaseTrade("active"));
}

// Each command fails and leaves the engine exactly as it was: no trade registered or changed, no
// event, no file.
TEST_F(CaptureEngineTest, ARefusedTradeCommandChangesNothing) {
    makeAndStart();
    frame(0);
    segment(0, 10);
    const auto open = engine->markTrade("open", e + 5, 1);
    take();
    const auto before = engine->status();
    const std::string openManifest = testing::readWholeFile(open.manifest.manifestPath);
    fs::create_directory(directory.path() / "out" / "manifests" / "blocked.json");
    const double huge = std::numeric_limits<double>::max();

    struct Case {
        const char* name;
        std::function<void()> command;
        const char* message;  // part of the error's text
    };
    const Case cases[] = {
        {"a window starting before time can be told",
         [&] { engine->markTrade("far", -huge, huge); }, "occurredAt minus preRollSeconds is out of range."},
        {"an end beyond time", [&] { engine->endTrade("open", huge, huge); },
         "occurredAt plus postRollSeconds is out of range."},
        {"an end an hour before the mark", [&] { engine->endTrade("open", e + 5 - 3600, 0); },
         "A trade cannot end before it was marked."},
        {"a manifest that cannot be written", [&] { engine->markTrade("blocked", e + 6, 0); },
         "Could not replace the file"},
        {"an unknown trade", [&] { engine->endTrade("unknown", e + 6, 0); }, "unknown"},
    };
    for (const auto& item : cases) {
        EXPECT_THAT(item.command, ::testing::Throws<std::exception>(
                                      ::testing::Property(&std::exception::what, HasSubstr(item.message))))
            << item.name;
        EXPECT_EQ(engine->status(), before) << item.name;
        EXPECT_THAT(names(take()), IsEmpty()) << item.name;
        EXPECT_EQ(testing::readWholeFile(open.manifest.manifestPath), openManifest) << item.name;
    }
    EXPECT_FALSE(engine->releaseTrade("far"));
    EXPECT_FALSE(engine->releaseTrade("blocked"));

    // An id long enough that its file name once could not be written works like any other.
    const std::string longId(300, 'x');
    const auto marked = engine->markTrade(longId, e + 6, 0);
    EXPECT_EQ(manifestOnDisk(marked.manifest.manifestPath).sessionId, longId);
}

TEST_F(CaptureEngineTest, AVanishedOutputDirectoryIsCreatedAgainWithOneErrorAndEveryTradeCompletes) {
    makeAndStart();
    frame(0);
    segment(0, 5);
    const auto marked = engine->markTrade("t", e + 1, 1);
    take();
    fs::remove_all(directory.path() / "out");

    segment(0, 5);  // the writer finds its folder gone
    auto seen = take();
    EXPECT_THAT(only<captureevent::Failure>(seen), ElementsAre(failureWhose(HasSubstr("was removed during the capture"))));
    EXPECT_THAT(only<captureevent::SegmentFinalized>(seen), ::testing::SizeIs(1));
    EXPECT_TRUE(fs::exists(engine->segmentDirectory() / "init-001.mp4"));  // later segments stay playable
    EXPECT_TRUE(fs::exists(engine->segmentDirectory() / "001-000002.m4s"));
    EXPECT_EQ(manifestOnDisk(marked.manifest.manifestPath).segments.size(), 2u);  // written again at once

    const auto ended = engine->endTrade("t", e + 9, 5);
    EXPECT_EQ(ended.manifest.status, TradeManifestStatus::postRoll);
    segment(0, 5);
    seen = take();
    EXPECT_THAT(only<captureevent::TradeCompleted>(seen), ::testing::SizeIs(1));
    EXPECT_THAT(only<captureevent::Failure>(seen), IsEmpty());
}

TEST_F(CaptureEngineTest, AnEncoderThatKeepsFailingIsRetriedLessAndLessOftenAndShowsAnError) {
    makeAndStart();
    take();
    encodersRefuse = true;
    // Frames every 0.25 s for 8 s: attempts at 0, 0.5, 1.5, 3.5 and 7.5 (0.5 s doubling).
    for (int i = 0; i <= 32; ++i) frame(i * 0.25);
    EXPECT_EQ(encodersAskedFor, 5);
    auto status = engine->status();
    EXPECT_EQ(status.phase, CapturePhase::error);
    EXPECT_THAT(status.message, ::testing::Optional(HasSubstr("AVAssetWriter rejected")));
    EXPECT_EQ(status.framesDropped, 33);  // every frame no writer could take
    EXPECT_THAT(only<captureevent::Failure>(take()), ::testing::SizeIs(5));

    encodersRefuse = false;
    frame(15.5);  // the next attempt is due at 15.5 and succeeds
    ASSERT_EQ(encoderCount(), 1u);
    EXPECT_EQ(engine->status().phase, CapturePhase::error);  // until something is on disk again
    segment(0, 2);
    status = engine->status();
    EXPECT_EQ(status.phase, CapturePhase::buffering);
    EXPECT_FALSE(status.message);
}

}  // namespace
}  // namespace halvex
