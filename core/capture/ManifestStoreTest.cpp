/*
 * Tests ManifestStore in two ways. A parameterised table covers file naming. A fixture pairs a
 * store in a temporary output directory with a RollingSegmentIndex to check the written text, the
 * status moving from active to ready, name collisions, draft ordering and directory recreation.
 * Failing writes are produced by a directory standing where the manifest goes, and by a file-size
 * limit set in a forked child; each test checks that earlier files come through intact.
 */
#include "core/capture/ManifestStore.h"

#include <gmock/gmock.h>
#include <set>
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <regex>
#include <sstream>
#include <ostream>
#include <string>
#include <vector>

#include "core/capture/RollingSegmentIndex.h"
#include "core/capture/SegmentRecordTestSamples.h"
#include "core/support/JSONEncoding.h"
#include "core/support/PlatformError.h"
#include "tests/support/TemporaryDirectory.h"

namespace halvex {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::TemporaryDirectory;
using testing::readWholeFile;

// One naming case: a label used as the test name and in failure output, the session id, and the
// expected file name.
struct FileNameCase {
    const char* name;
    std::string sessionId;
    std::string fileName;
};
// Makes gtest print the label instead of the id, some of whose bytes are invalid UTF-8.
void PrintTo(const FileNameCase& c, std::ostream* os) { *os << c.name; }

class ManifestFileNameTest : public ::testing::TestWithParam<FileNameCase> {};

TEST_P(ManifestFileNameTest, KeepsIdsMadeOfLettersMarksNumbersHyphensAndUnderscoresAndHashesTheRest) {
    EXPECT_EQ(ManifestStore::manifestFileName(GetParam().sessionId), GetParam().fileName);
}

// Kept ids (accented, combining mark, other scripts, hyphen, "trade", exactly 100 bytes) sit
// beside hashed ones (punctuation, empty, spaces, a parent-directory path, emoji, invalid bytes,
// 243 bytes). The hash suffixes are fixed values, so any change to stableHash or to its input
// changes these expected names.
INSTANTIATE_TEST_SUITE_P(
    Cases, ManifestFileNameTest,
    ::testing::Values(FileNameCase{"slashAndColon", "abc/12:3", "abc-12-3-7d5105ef.json"},
                      FileNameCase{"empty", "", "trade-4fd0bfc1.json"},
                      FileNameCase{"threeSpaces", "   ", "----0d026cc0.json"},
                      FileNameCase{"accentedLettersDigitsHyphensUnderscores", "Éléa-ñ_42ü", "Éléa-ñ_42ü.json"},
                      FileNameCase{"combiningMarkStays", "e\u0301t\u00e9", "e\u0301t\u00e9.json"},
                      FileNameCase{"otherScriptsAndDigits", "交易\u0663\u0664", "交易\u0663\u0664.json"},
                      FileNameCase{"dotsCannotClimbOut", "../etc", "---etc-9b6493d4.json"},
                      FileNameCase{"emojiIsOneHyphen", "a\U0001F4C8b", "a-b-dc05df11.json"},
                      FileNameCase{"invalidUTF8BytesBecomeHyphens", std::string("a\xff\xfe" "b"), "a--b-40a27c34.json"},
                      FileNameCase{"punctuationAndSymbols", "t.1+$%", "t-1----4b8ca22a.json"},
                      FileNameCase{"hyphenatedIdKeepsItsName", "a-b", "a-b.json"},
                      FileNameCase{"theWordTradeKeepsItsName", "trade", "trade.json"},
                      FileNameCase{"hundredBytesKeepTheirName", std::string(100, 'x'), std::string(100, 'x') + ".json"},
                      FileNameCase{"longerIdsAreCutAndHashed", std::string(243, 'x'),
                                   std::string(100, 'x') + "-3ea7c250.json"}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

// Builds a segment record with the given id and times, whose paths lie under directory, through
// the shared sample helper.
SegmentRecord segment(const std::string& directory, const std::string& id, double start, double end) {
    return testing::segmentSample(id, start, end, directory);
}

// A store in a fresh output directory and an index with a trade to write.
class ManifestStoreTest : public ::testing::Test {
protected:
    // The store is created in the constructor, so a failure to create the manifests directory
    // fails each fixture test before its body runs.
    ManifestStoreTest() : store(ManifestStore::create(output.path())), index(180) {}

    // Writes a trade from the index: its retention, its segments, its effective pre-roll (0 when
    // there is none), and whether its segments have gaps beyond segmentGapToleranceSeconds.
    TradeManifest writeTrade(const std::string& id) {
        return store->write(index.trades.at(id), index.segmentsFor(id), index.effectivePreRoll(id).value_or(0),
                            index.hasGaps(id, segmentGapToleranceSeconds));
    }
    std::vector<std::string> directoryEntries() const {
        std::vector<std::string> names;
        // Names are sorted so tests can compare exact lists; a temporary file left behind would
        // show up as an extra entry.
        for (const auto& entry : fs::directory_iterator(store->directory())) names.push_back(entry.path().filename());
        std::sort(names.begin(), names.end());
        return names;
    }

    TemporaryDirectory output;
    std::shared_ptr<ManifestStore> store;
    RollingSegmentIndex index;
};

TEST_F(ManifestStoreTest, CreatesTheManifestsDirectoryUnderTheOutputDirectory) {
    EXPECT_EQ(store->directory(), output.path() / "manifests");
    EXPECT_TRUE(fs::is_directory(store->directory()));
    // The URL is absolute and uses the name from the naming table.
    EXPECT_EQ(store->manifestURL("abc/12:3"), output.path() / "manifests" / "abc-12-3-7d5105ef.json");
    // Creating it again over the existing directory is fine.
    EXPECT_NO_THROW(ManifestStore::create(output.path()));
}

TEST_F(ManifestStoreTest, CreationFailsWhenTheOutputDirectoryIsAFile) {
    testing::writeWholeFile(output.file("plain"), "x");
    // Both calls fail in create_directories because "plain" is a file; the second path merely goes
    // one level deeper through it.
    EXPECT_THROW(ManifestStore::create(output.path() / "plain"), PlatformError);
    EXPECT_THROW(ManifestStore::create(output.path() / "plain" / "deeper"), PlatformError);
}

TEST_F(ManifestStoreTest, WrittenManifestReadsBackToAnEqualRecord) {
    const std::string base = output.path().string();
    index.append(segment(base, "001-000001", 860, 870));
    index.append(segment(base, "001-000002", 870, 880.5));  // a gap of 0.5 s follows
    index.append(segment(base, "001-000003", 881, 890));
    index.markTrade("abc/12:3", 900, 60);
    index.endTrade("abc/12:3", 950, 20);

    const auto written = writeTrade("abc/12:3");
    EXPECT_EQ(written.manifestPath, (output.path() / "manifests" / "abc-12-3-7d5105ef.json").string());
    // The trade ended at 950 while the media stops at 890, so it is reported as post-roll rather
    // than ready.
    EXPECT_EQ(written.status, TradeManifestStatus::postRoll);
    EXPECT_EQ(written.schemaVersion, 2);
    EXPECT_EQ(written.segments.size(), 3u);
    // 40 equals the mark at 900 minus the first segment's start at 860.
    EXPECT_DOUBLE_EQ(written.effectivePreRollSeconds, 40);
    EXPECT_TRUE(written.hasGaps);
    // draft with the same inputs gives an equal manifest, so write returned exactly what it
    // drafted; the version is not part of the manifest.
    EXPECT_EQ(written, store->draft(index.trades.at("abc/12:3"), index.segmentsFor("abc/12:3"), 40, true).manifest);

    const std::string text = readWholeFile(written.manifestPath);
    EXPECT_EQ(tradeManifestFromJSON(json::parse(text)), written);
    EXPECT_EQ(directoryEntries(), std::vector<std::string>{"abc-12-3-7d5105ef.json"});  // no temporary left
}

// The keys of the objects at one indentation level, in the order they appear in the text.
std::vector<std::string> keysAtIndent(const std::string& text, std::size_t indent) {
    // A line indented deeper has a space where the quote is expected, so only keys at exactly this
    // depth match.
    const std::regex keyLine("^" + std::string(indent, ' ') + "\"([A-Za-z]+)\":");
    std::vector<std::string> keys;
    std::istringstream lines(text);
    std::string line;
    std::smatch match;
    while (std::getline(lines, line)) {
        if (std::regex_search(line, match, keyLine)) keys.push_back(match[1]);
    }
    return keys;
}

TEST_F(ManifestStoreTest, TextIsPrettyWithKeysInAlphabeticalOrderAndPlainSlashes) {
    const std::string base = output.path().string();
    index.append(segment(base, "001-000001", 890, 900));
    index.markTrade("t", 895, 5);
    index.endTrade("t", 896, 1);
    const auto written = writeTrade("t");
    const std::string text = readWholeFile(written.manifestPath);

    // Indent 2 holds the manifest's own keys. Indent 6 holds the keys of each segment object
    // inside the segments array, whose objects open at indent 4.
    EXPECT_EQ(keysAtIndent(text, 2),
              (std::vector<std::string>{"effectivePreRollSeconds", "exitOccurredAt", "hasGaps", "manifestPath",
                                        "occurredAt", "retainFrom", "retainThrough", "schemaVersion", "segments",
                                        "sessionId", "status"}));
    EXPECT_EQ(keysAtIndent(text, 6),
              (std::vector<std::string>{"byteCount", "codec", "durationSeconds", "endedAt", "height", "id",
                                        "initializationPath", "path", "startedAt", "width"}));
    using ::testing::HasSubstr;
    // Slashes in paths must appear as they are, never escaped as "\/".
    EXPECT_THAT(text, ::testing::Not(HasSubstr("\\/")));
    EXPECT_THAT(text, HasSubstr("\"path\": \"" + base + "/segments/capture-7/001-000001.m4s\""));
    EXPECT_THAT(text, HasSubstr("\"manifestPath\": \"" + base + "/manifests/t.json\""));
    // The single segment already reaches 900, past the exit at 896, so the trade is ready on its
    // first write.
    EXPECT_THAT(text, HasSubstr("\"status\": \"ready\""));
}

TEST_F(ManifestStoreTest, RewritesFollowTheTradeFromActiveToReady) {
    const std::string base = output.path().string();
    index.markTrade("t", 100, 10);
    auto written = writeTrade("t");
    json onDisk = json::parse(readWholeFile(written.manifestPath));
    // A trade with no segments yet is written as active, with no exit fields.
    EXPECT_EQ(onDisk.at("status"), "active");
    EXPECT_FALSE(onDisk.contains("exitOccurredAt"));
    EXPECT_FALSE(onDisk.contains("retainThrough"));
    // No overlapping media yet.
    EXPECT_EQ(onDisk.at("segments"), json::array());
    EXPECT_EQ(onDisk.at("effectivePreRollSeconds"), 0);
    EXPECT_EQ(onDisk.at("hasGaps"), false);

    index.append(segment(base, "001-000001", 95, 105));
    index.endTrade("t", 106, 4);
    written = writeTrade("t");
    EXPECT_EQ(json::parse(readWholeFile(written.manifestPath)).at("status"), "post-roll");

    // The second segment ends at 115, which covers retainThrough 110 (exit 106 plus 4), so this
    // append completes the trade.
    ASSERT_EQ(index.append(segment(base, "001-000002", 105, 115)).completedSessionIds, std::vector<std::string>{"t"});
    written = writeTrade("t");
    onDisk = json::parse(readWholeFile(written.manifestPath));
    EXPECT_EQ(onDisk.at("status"), "ready");
    EXPECT_EQ(onDisk.at("retainThrough"), 110);
    EXPECT_EQ(onDisk.at("segments").size(), 2u);
    // The rewritten file round-trips to the returned manifest.
    EXPECT_EQ(tradeManifestFromJSON(onDisk), written);
    // All three writes went to the same file, and no temporary file was left.
    EXPECT_EQ(directoryEntries(), std::vector<std::string>{"t.json"});
}

TEST_F(ManifestStoreTest, IdsThatSanitiseAlikeNeverShareAFile) {
    // "a-b-e2480c78" keeps its own name, which is also the name "a/b" would get: the later id of
    // the two takes the next free name.
    const std::vector<std::string> ids{"a/b", "a-b", "a.b", "a:b", " ", "\U0001F4C8", "a-b-e2480c78"};
    std::set<std::string> paths;
    for (const auto& id : ids) {
        // Each id gets an active trade at 100 so that it can be written.
        index.markTrade(id, 100, 0);
        const auto written = writeTrade(id);
        // insert fails when an earlier id was already given this path.
        EXPECT_TRUE(paths.insert(written.manifestPath).second) << id << " shares " << written.manifestPath;
        EXPECT_EQ(tradeManifestFromJSON(json::parse(readWholeFile(written.manifestPath))).sessionId, id);
        EXPECT_EQ(store->manifestURL(id), written.manifestPath);  // an id keeps its file
    }
    // One file per id: seven ids, seven files.
    EXPECT_EQ(directoryEntries().size(), ids.size());
    EXPECT_EQ(store->manifestURL("a-b-e2480c78"), output.path() / "manifests" / "a-b-e2480c78-2.json");
}

TEST_F(ManifestStoreTest, AnOlderDraftNeverReplacesANewerOneAndUnchangedContentIsNotRewritten) {
    index.markTrade("t", 100, 0);
    const auto older = store->draft(index.trades.at("t"), {}, 0, false);
    index.endTrade("t", 110, 0);
    const auto newer = store->draft(index.trades.at("t"), {}, 0, false);
    // newer has the higher version because it was drafted second; writing it first turns the later
    // write of older into a no-op.
    store->write(newer);
    store->write(older);  // a refresh that was overtaken
    const auto path = newer.manifest.manifestPath;
    EXPECT_EQ(tradeManifestFromJSON(json::parse(readWholeFile(path))), newer.manifest);

    // Overwriting the file by hand shows whether the next write touches it.
    testing::writeWholeFile(path, "touched by hand");
    store->write(store->draft(index.trades.at("t"), {}, 0, false));  // same content as on disk
    // The file is untouched: written_ still records this content, and the store never reads the
    // file back.
    EXPECT_EQ(readWholeFile(path), "touched by hand");
}

TEST_F(ManifestStoreTest, AVanishedDirectoryIsCreatedAgainAndTheHandlerIsTold) {
    std::vector<fs::path> recreated;
    store->setDirectoryRecreatedHandler([&](const fs::path& directory) { recreated.push_back(directory); });
    index.markTrade("t", 100, 0);
    writeTrade("t");
    fs::remove_all(store->directory());
    const auto again = writeTrade("t");  // same content, but the file went with the folder
    EXPECT_TRUE(fs::exists(again.manifestPath));
    // The handler was told exactly once, with the manifests directory itself.
    EXPECT_EQ(recreated, std::vector<fs::path>{store->directory()});
    fs::remove_all(store->directory());
    // The first call recreates the directory and returns true; the second finds it present and
    // returns false.
    EXPECT_TRUE(store->ensureDirectory());
    EXPECT_FALSE(store->ensureDirectory());
    EXPECT_EQ(recreated.size(), 1u);  // ensureDirectory tells nobody
}

TEST_F(ManifestStoreTest, ANonFiniteTimeIsRefusedBeforeTheFileIsTouched) {
    index.markTrade("t", 100, 0);
    const auto previous = writeTrade("t");
    const std::string before = readWholeFile(previous.manifestPath);
    auto retention = index.trades.at("t");
    // Infinity cannot be encoded as JSON, so encoding throws before the atomic write begins.
    retention.retainThrough = std::numeric_limits<double>::infinity();
    EXPECT_THROW(store->write(retention, {}, 0, false), JSONEncodingError);
    EXPECT_EQ(readWholeFile(previous.manifestPath), before);
}

// Tests run as root in CI, and root ignores permission bits, so the failures below come from
// limits and file types that bind root as well.

// A directory where the manifest should go: the final rename cannot replace it, for any user.
TEST_F(ManifestStoreTest, AWriteOverADirectoryFailsAndLeavesEverythingElseIntact) {
    index.markTrade("other", 100, 0);
    index.markTrade("blocked", 100, 0);
    const auto other = writeTrade("other");
    const std::string otherText = readWholeFile(other.manifestPath);
    // A directory at the very path the store will use for "blocked", with a file inside it.
    fs::create_directory(store->manifestURL("blocked"));
    testing::writeWholeFile((store->manifestURL("blocked") / "keep").string(), "k");

    using namespace ::testing;
    EXPECT_THAT([&] { writeTrade("blocked"); },
                Throws<PlatformError>(AllOf(Property(&PlatformError::domain, PlatformError::posixDomain),
                                            Property(&PlatformError::code, Ne(0)))));
    // The directory and its content survive, the other trade's file is unchanged, and the listing
    // shows that no temporary file remains.
    EXPECT_TRUE(fs::is_directory(store->manifestURL("blocked")));
    EXPECT_EQ(readWholeFile((store->manifestURL("blocked") / "keep").string()), "k");
    EXPECT_EQ(readWholeFile(other.manifestPath), otherText);
    EXPECT_EQ(directoryEntries(), (std::vector<std::string>{"blocked.json", "other.json"}));
}

// The file-size limit holds for root too: the temporary file cannot grow past it, the write fails
// part-way with EFBIG, and the manifest already on disk must come through unchanged. The write runs
// in a forked child so the limit cannot leak into other tests; "fast" forks without re-running the
// test, so the child writes into this test's directory.
TEST_F(ManifestStoreTest, AWriteThatFailsPartWayLeavesThePreviousManifestIntact) {
    GTEST_FLAG_SET(death_test_style, "fast");
    const std::string base = output.path().string();
    index.markTrade("t", 100, 10);
    const auto previous = writeTrade("t");
    const std::string before = readWholeFile(previous.manifestPath);
    // Twenty one-second segments make the new manifest much larger than the earlier file.
    for (int i = 1; i <= 20; ++i) index.append(segment(base, "001-0000" + std::to_string(10 + i), 90.0 + i, 91.0 + i));
    const auto grown = store->draft(index.trades.at("t"), index.segmentsFor("t"), 10, false).manifest;
    // The new text must exceed the old by more than 4096 bytes, so a limit of the old size plus
    // 1024 cuts the temporary file part-way.
    ASSERT_GT(halvexEncodePretty(toJSON(grown)).size(), before.size() + 4096);

    const auto failingWrite = [&] {
        std::signal(SIGXFSZ, SIG_IGN);  // report EFBIG instead of killing the process
        const rlimit limit{static_cast<rlim_t>(before.size() + 1024), static_cast<rlim_t>(before.size() + 1024)};
        // Exit code 3 separates a failed setrlimit from the outcomes of the write itself.
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) std::exit(3);
        try {
            writeTrade("t");
        } catch (const PlatformError& error) {
            // Exit code 0 means only EFBIG; 4 means any other PlatformError.
            std::exit(error.code() == EFBIG ? 0 : 4);
        }
        std::exit(5);  // the write went through despite the limit
    };
    // Only the child's exit code reports the outcome; the parent then checks the disk.
    EXPECT_EXIT(failingWrite(), ::testing::ExitedWithCode(0), "");

    // The earlier manifest is byte-for-byte intact and still parses to the earlier record.
    EXPECT_EQ(readWholeFile(previous.manifestPath), before);
    EXPECT_EQ(tradeManifestFromJSON(json::parse(readWholeFile(previous.manifestPath))), previous);
    EXPECT_EQ(directoryEntries(), std::vector<std::string>{"t.json"});  // the temporary was removed
}

}  // namespace
}  // namespace halvex
