/*
 * Tests clip planning and the whole export. The planning tests build manifests in memory from
 * one-second 1280x720 segments under /rec. They check which segments are kept, the span shown, the
 * end-early flag, runs by initialization, missing files and gaps. The ClipExporting fixture writes
 * a real manifest and segment files to a temporary directory and drives ClipExporter with
 * FakeClipRemuxer, which records each plan and output path. Every failing export also checks that
 * the fake received no plan, which shows that each check ran before any remux.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "client/export/ClipExporter.h"
#include "client/export/ClipPlan.h"
#include "client/export/FakeClipRemuxer.h"
#include "core/support/JSONEncoding.h"
#include "tests/support/TemporaryDirectory.h"

namespace halvex::client {
namespace {

using ::testing::AllOf;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::ThrowsMessage;

// The media path is derived from the id as /rec/<id>.m4s. All segments share one size, so planClip
// refuses them for size only when a test changes width or height.
SegmentRecord segment(const std::string& id, double start, double end, const std::string& init = "/rec/init-001.mp4") {
    SegmentRecord record;
    record.id = id;
    record.path = "/rec/" + id + ".m4s";
    record.initializationPath = init;
    record.startedAt = start;
    record.endedAt = end;
    record.durationSeconds = end - start;
    record.width = 1280;
    record.height = 720;
    return record;
}

// A window end makes a ready trade whose exit is one second before that end; no end makes an
// active trade, which planClip treats as open-ended.
TradeManifest manifest(double from, std::optional<double> through, std::vector<SegmentRecord> segments) {
    TradeManifest trade;
    trade.sessionId = "T1";
    trade.occurredAt = from + 2;
    trade.retainFrom = from;
    trade.retainThrough = through;
    trade.exitOccurredAt = through ? std::optional<double>(*through - 1) : std::nullopt;
    trade.status = through ? TradeManifestStatus::ready : TradeManifestStatus::active;
    trade.manifestPath = "/rec/manifests/T1.json";
    trade.segments = std::move(segments);
    return trade;
}

// Only ids are compared, because segment() derives the other fields from the id and the times.
std::vector<std::string> ids(const ClipPlan& plan) {
    std::vector<std::string> result;
    for (const auto& s : plan.segments) result.push_back(s.id);
    return result;
}

TEST(ClipPlanning, SelectsTheSegmentsInsideTheWindowAndClipsTheRangeToWhatWasRecorded) {
    struct Case {
        const char* what;
        double from;
        std::optional<double> through;
        std::vector<std::string> ids;
        double start, end;
        bool endsEarly;
    };
    // Segments of one second from 100 to 105.
    const std::vector<SegmentRecord> recorded{segment("001-000001", 100, 101), segment("001-000002", 101, 102),
                                              segment("001-000003", 102, 103), segment("001-000004", 103, 104),
                                              segment("001-000005", 104, 105)};
    // For 101.5–103.25, segments 2 to 4 overlap the window; the start stays 101.5 because it falls
    // after 101, and the end stays 103.25 because it falls before 105.
    const Case cases[] = {
        {"window inside the recording", 101.5, 103.25, {"001-000002", "001-000003", "001-000004"}, 101.5, 103.25, false},
        {"bounds on segment edges leave the touching neighbours out", 101, 103, {"001-000002", "001-000003"}, 101, 103, false},
        {"pre-roll reaching before the first segment starts at the recording", 90, 102.5,
         {"001-000001", "001-000002", "001-000003"}, 100, 102.5, false},
        {"an end after the last segment stops at the recording's end", 103.5, 110, {"001-000004", "001-000005"}, 103.5, 105, true},
        {"an open trade runs to the last segment", 102.2, std::nullopt, {"001-000003", "001-000004", "001-000005"}, 102.2, 105, true},
    };
    for (const auto& c : cases) {
        // A fresh manifest is built for each case, so only the window changes between cases.
        const auto plan = planClip(manifest(c.from, c.through, recorded));
        EXPECT_EQ(ids(plan), c.ids) << c.what;
        EXPECT_DOUBLE_EQ(plan.presentationStart, c.start) << c.what;
        EXPECT_DOUBLE_EQ(plan.presentationEnd, c.end) << c.what;
        EXPECT_EQ(plan.endsEarly, c.endsEarly) << c.what;
    }
}

TEST(ClipPlanning, OrdersByStartDropsRepeatsAndGroupsRunsByInitialization) {
    // The input is out of order, repeats 001-000002 and switches initialization at 102, so one
    // call covers sorting, repeat removal and grouping.
    const auto plan = planClip(manifest(100, 104,
                                        {segment("002-000001", 102, 103, "/rec/init-002.mp4"), segment("001-000001", 100, 101),
                                         segment("001-000002", 101, 102), segment("001-000002", 101, 102),
                                         segment("002-000002", 103, 104, "/rec/init-002.mp4")}));
    EXPECT_EQ(ids(plan), (std::vector<std::string>{"001-000001", "001-000002", "002-000001", "002-000002"}));
    EXPECT_EQ(plan.initializationPaths(), (std::vector<std::string>{"/rec/init-001.mp4", "/rec/init-002.mp4"}));
    const auto runs = plan.runsByInitialization();
    // Two runs: the two 001 segments with init-001, then the two 002 segments with init-002.
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0].size(), 2u);
    EXPECT_EQ(runs[1].front().id, "002-000001");
}

TEST(ClipPlanning, RefusesWhatCannotBecomeOneClip) {
    // An empty manifest has nothing inside its window.
    EXPECT_THROW(planClip(manifest(100, 104, {})), ClipExportError);
    // Segments only touching the window's start contribute nothing.
    EXPECT_THROW(planClip(manifest(101, 104, {segment("001-000001", 100, 101)})), ClipExportError);
    // A 1920x1080 segment after a 1280x720 one; the message must name the size that differs.
    auto larger = segment("002-000001", 101, 102, "/rec/init-002.mp4");
    larger.width = 1920;
    larger.height = 1080;
    EXPECT_THAT([&] { planClip(manifest(100, 102, {segment("001-000001", 100, 101), larger})); },
                ThrowsMessage<ClipExportError>(HasSubstr("1920x1080")));
}

TEST(ClipPlanning, NamesEveryMissingFileOnce) {
    // Three segments, all of which need /rec/init-001.mp4.
    const auto plan = planClip(manifest(100, 103, {segment("001-000001", 100, 101), segment("001-000002", 101, 102),
                                                   segment("001-000003", 102, 103)}));
    // The shared initialization segment is reported once, and before the media segment, although
    // three segments need it.
    const auto missing = missingFiles(plan, [](const std::string& path) {
        return path != "/rec/001-000002.m4s" && path != "/rec/init-001.mp4";
    });
    EXPECT_EQ(missing, (std::vector<std::string>{"/rec/init-001.mp4", "/rec/001-000002.m4s"}));
    // When every file exists, the list is empty.
    EXPECT_TRUE(missingFiles(plan, [](const std::string&) { return true; }).empty());
}

TEST(ClipPlanning, PlaysAroundMissingFilesAndKeepsTheWindowToWhatIsLeft) {
    // The window starts at 100.5, halfway through the first segment, and the last two segments use
    // a second initialization segment.
    const auto trade = manifest(100.5, 105, {segment("001-000001", 100, 101), segment("001-000002", 101, 102),
                                             segment("001-000003", 102, 103),
                                             segment("002-000001", 103, 104, "/rec/init-002.mp4"),
                                             segment("002-000002", 104, 105, "/rec/init-002.mp4")});
    struct Case {
        const char* name;
        std::vector<std::string> missing;
        std::vector<std::string> kept;
        double start;
        double end;
    };
    // Losing the first segment moves the start to 101, where the next kept segment begins; losing
    // init-002 drops its whole run and ends the clip at 103.
    const Case cases[] = {
        {"nothing missing", {}, {"001-000001", "001-000002", "001-000003", "002-000001", "002-000002"}, 100.5, 105},
        {"a hole in the middle", {"/rec/001-000002.m4s"}, {"001-000001", "001-000003", "002-000001", "002-000002"}, 100.5, 105},
        {"the first segment", {"/rec/001-000001.m4s"}, {"001-000002", "001-000003", "002-000001", "002-000002"}, 101, 105},
        {"a run's initialization", {"/rec/init-002.mp4"}, {"001-000001", "001-000002", "001-000003"}, 100.5, 103},
    };
    for (const auto& item : cases) {
        const auto plan = planClipWithout(trade, item.missing);
        EXPECT_EQ(ids(plan), item.kept) << item.name;
        // Exact comparison of doubles is safe here because planning only picks values from the
        // window or the segment bounds and does no arithmetic on them.
        EXPECT_EQ(plan.presentationStart, item.start) << item.name;
        EXPECT_EQ(plan.presentationEnd, item.end) << item.name;
    }
    // With both initialization segments missing nothing is left, and the on-disk message replaces
    // planClip's own.
    EXPECT_THAT([&] { planClipWithout(trade, {"/rec/init-001.mp4", "/rec/init-002.mp4"}); },
                ThrowsMessage<ClipExportError>(HasSubstr("None of the segments inside the window")));
}

class ClipExporting : public ::testing::Test {
protected:
    // A manifest whose files exist in the temporary directory.
    std::string writeManifest() {
        // The files hold placeholder bytes, because the fake remuxer never reads them; only their
        // existence matters.
        const auto init = directory.file("init-001.mp4");
        testing::writeWholeFile(init, "init");
        std::vector<SegmentRecord> segments;
        for (int i = 1; i <= 3; ++i) {
            // Segments cover 100–101, 101–102 and 102–103, so the window 100.5–102.5 needs all
            // three.
            auto record = segment("001-00000" + std::to_string(i), 99 + i, 100 + i, init);
            record.path = directory.file(record.id + ".m4s");
            testing::writeWholeFile(record.path, "media");
            segments.push_back(record);
        }
        auto trade = manifest(100.5, 102.5, segments);
        // The manifest records its own real path, so nothing looks moved and every segment path is
        // used as written.
        trade.manifestPath = directory.file("T1.json");
        testing::writeWholeFile(trade.manifestPath, halvexEncodePretty(toJSON(trade)));
        return trade.manifestPath;
    }
    // Wraps an export to clip.mp4 without overwrite in a callable, so ThrowsMessage can run it.
    std::function<void()> exporting(const std::string& manifestPath) {
        return [this, manifestPath] { exporter.exportClip(manifestPath, {directory.file("clip.mp4"), false}); };
    }

    testing::TemporaryDirectory directory;
    // The fixture keeps its own pointer to the fake, to inspect what the exporter handed it.
    std::shared_ptr<FakeClipRemuxer> remuxer = std::make_shared<FakeClipRemuxer>();
    ClipExporter exporter{remuxer};
};

TEST_F(ClipExporting, HandsThePlanOfACompleteManifestToTheRemuxer) {
    // The scripted result must come back unchanged as result.written.
    remuxer->scriptedResult = {2.0, 60, 1234};
    const auto result = exporter.exportClip(writeManifest(), {directory.file("clip.mp4"), false});
    ASSERT_EQ(remuxer->plans.size(), 1u);
    EXPECT_EQ(remuxer->plans.front(), result.plan);
    EXPECT_EQ(ids(result.plan), (std::vector<std::string>{"001-000001", "001-000002", "001-000003"}));
    EXPECT_EQ(remuxer->outputPaths.front(), directory.file("clip.mp4"));
    EXPECT_EQ(result.written, remuxer->scriptedResult);
}

TEST_F(ClipExporting, ADeletedSegmentFailsNamingItAndNothingIsRemuxed) {
    const auto path = writeManifest();
    // The middle segment is deleted after the manifest is written; the error must name it and must
    // not name the segments still present.
    std::filesystem::remove(directory.file("001-000002.m4s"));
    EXPECT_THAT(exporting(path), ThrowsMessage<ClipExportError>(AllOf(HasSubstr(directory.file("001-000002.m4s")),
                                                                      Not(HasSubstr("001-000001.m4s")))));
    EXPECT_TRUE(remuxer->plans.empty());
}

TEST_F(ClipExporting, AllowingGapsExportsAroundADeletedSegmentAndNamesIt) {
    const auto path = writeManifest();
    std::filesystem::remove(directory.file("001-000002.m4s"));
    // The third field allows gaps, so the export goes ahead without the deleted segment and lists
    // it in skippedFiles.
    const auto result = exporter.exportClip(path, {directory.file("clip.mp4"), false, true});
    EXPECT_EQ(result.skippedFiles, (std::vector<std::string>{directory.file("001-000002.m4s")}));
    ASSERT_EQ(remuxer->plans.size(), 1u);
    EXPECT_EQ(ids(remuxer->plans.front()), (std::vector<std::string>{"001-000001", "001-000003"}));
}

TEST_F(ClipExporting, AnExistingClipIsOnlyReplacedWhenAskedAndNothingIsRemuxedBefore) {
    const auto path = writeManifest();
    // An older file at the output refuses the first export; the second sets overwrite and reaches
    // the remuxer.
    testing::writeWholeFile(directory.file("clip.mp4"), "an older clip");
    EXPECT_THAT(exporting(path), ThrowsMessage<ClipExportError>(HasSubstr("already exists; add -y")));
    EXPECT_TRUE(remuxer->plans.empty());
    exporter.exportClip(path, {directory.file("clip.mp4"), true});
    EXPECT_EQ(remuxer->plans.size(), 1u);
}

TEST_F(ClipExporting, ARecordingFolderMovedAfterwardsStillExportsIntoItsClipsFolder) {
    // The recording is written under rec with absolute paths in its manifest, then renamed to
    // moved, so every recorded path becomes stale.
    const auto recording = directory.path() / "rec";
    std::filesystem::create_directories(recording / "manifests");
    std::filesystem::create_directories(recording / "segments");
    auto record = segment("001-000001", 100, 101, (recording / "segments" / "init-001.mp4").string());
    record.path = (recording / "segments" / "001-000001.m4s").string();
    testing::writeWholeFile(record.initializationPath, "init");
    testing::writeWholeFile(record.path, "media");
    auto trade = manifest(100, 101, {record});
    trade.manifestPath = (recording / "manifests" / "T1.json").string();
    testing::writeWholeFile(trade.manifestPath, halvexEncodePretty(toJSON(trade)));
    const auto moved = directory.path() / "moved";
    std::filesystem::rename(recording, moved);

    // An empty request uses the default output, which lands in the clips folder of the moved
    // recording.
    const auto result = exporter.exportClip((moved / "manifests" / "T1.json").string(), {});
    EXPECT_EQ(result.outputPath, (moved / "clips" / "T1.mp4").string());
    // The clips folder did not exist before the export; the export made it.
    EXPECT_TRUE(std::filesystem::is_directory(moved / "clips"));
    ASSERT_EQ(remuxer->plans.size(), 1u);
    // The remuxer receives the segment path remapped under moved, not the stale one.
    EXPECT_EQ(remuxer->plans[0].segments[0].path, (moved / "segments" / "001-000001.m4s").string());
}

TEST_F(ClipExporting, ManifestsThatAreNotJSONOrNotManifestsAreToldApart) {
    const auto notJSON = directory.file("notes.json");
    // Text that is not JSON, JSON without manifest fields, and a path that does not exist must
    // each give a different message.
    testing::writeWholeFile(notJSON, "segments: 3\n");
    const auto notManifest = directory.file("other.json");
    testing::writeWholeFile(notManifest, R"({"sessionId":"T1","segments":[]})");
    EXPECT_THAT(exporting(notJSON), ThrowsMessage<ClipExportError>(HasSubstr("is not JSON")));
    EXPECT_THAT(exporting(notManifest), ThrowsMessage<ClipExportError>(HasSubstr("is JSON but not a trade manifest")));
    EXPECT_THAT(exporting(directory.file("absent.json")),
                ThrowsMessage<ClipExportError>(HasSubstr("Cannot read the manifest")));
    EXPECT_TRUE(remuxer->plans.empty());
}

}  // namespace
}  // namespace halvex::client
