/*
 * Checks the project's include and link rules. Two tests run the checks on the real tree: files
 * scanned under core, helper and client, and the module graph read from HALVEX_MODULE_GRAPH. Both
 * apply lower bounds on size, so an empty scan cannot pass. The rest feed hand-made SourceFile and
 * ModuleRecord lists into layeringViolations and linkViolations and match the messages returned
 * for each kind of wrong include or dependency.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/layering/ModuleMap.h"

namespace halvex::layering {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

const std::vector<SourceFile>& projectFiles() {
    // A static local, so the tree is scanned once per run and shared by both ProjectLayering
    // tests.
    static const std::vector<SourceFile> files = scanTree(HALVEX_SOURCE_DIR, {"core", "helper", "client"});
    return files;
}

TEST(ProjectLayering, EveryIncludeStaysInsideTheLayers) {
    // The bound of more than 100 files keeps a wrong root that finds nothing from passing with no
    // violations.
    ASSERT_GT(projectFiles().size(), 100u);
    EXPECT_THAT(layeringViolations(projectFiles()), IsEmpty());
}

TEST(ProjectLayering, EachModuleLinksWhatItIncludesAndNothingElse) {
    const auto graph = readModuleGraph(HALVEX_MODULE_GRAPH);
    ASSERT_GT(graph.size(), 20u);
    EXPECT_THAT(linkViolations(projectFiles(), graph), IsEmpty());
}

SourceFile file(const std::string& path, const std::vector<std::string>& includes) {
    SourceFile source{path, {}};
    int line = 1;
    for (const auto& include : includes) source.includes.push_back({include, true, line++});
    return source;
}

TEST(LayeringCheck, AcceptsDownwardIncludesFamilyOrderAndSeams) {
    // Allowed: includes downward or within a module, client including helper protocol, test and
    // contract files such as QueueTest.cpp and EncoderContract.h including tests/support, and
    // fakes included by a fake or a test.
    const std::vector<SourceFile> files = {
        file("core/capture/engine/Engine.cpp", {"core/capture/engine/Engine.h", "core/capture/Index.h",
                                                "core/media/PixelBuffer.h", "core/sources/ResolvedCaptureSource.h"}),
        file("core/chart/ocr/tesseract/Reader.cpp", {"core/chart/reading/TextRow.h", "core/imaging/Grey.h"}),
        file("client/commands/Ocr.cpp", {"client/session/Session.h", "helper/protocol/Envelopes.h"}),
        file("core/support/QueueTest.cpp", {"tests/support/TestQueue.h"}),
        file("core/capture/EncoderContract.h", {"tests/support/TestQueue.h"}),
        file("core/capture/engine/FakeStream.cpp", {"core/capture/FakeEncoder.h"}),
        file("core/capture/engine/EngineTest.cpp", {"core/capture/engine/FakeStream.h"}),
    };
    EXPECT_THAT(layeringViolations(files), IsEmpty());
}

TEST(LayeringCheck, ReportsEachKindOfWrongInclude) {
    struct Case {
        SourceFile source;
        const char* expected;
    };
    // Each case holds one file with one include, or none in the last, and must yield exactly one
    // message containing the phrase. Writer.cpp and Contracts.h are refused the same tests/support
    // include that the accepted test and contract files had.
    const Case cases[] = {
        {file("core/media/PixelBuffer.h", {"core/capture/SampleBuffer.h"}), "from a layer above it"},
        {file("core/imaging/Scaler.cpp", {"core/sources/x11/Reader.h"}), "from a layer above it"},
        {file("core/capture/Index.h", {"core/capture/engine/Engine.h"}), "places beside or after"},
        {file("core/chart/pixels/Frame.cpp", {"core/chart/watcher/Memory.h"}), "places beside or after"},
        {file("core/capture/engine/Engine.cpp", {"core/chart/platforms/tradingview/Detector.h"}), "not a seam interface"},
        {file("core/capture/engine/Engine.h", {"core/chart/records/ChartWatcherStatus.h"}), "not a seam interface"},
        {file("core/chart/runtime/Watcher.h", {"core/capture/engine/CaptureFrameObserver.h"}), "not a seam interface"},
        {file("core/sources/Catalog.cpp", {"core/capture/RecordMode.h"}), "not a seam interface"},
        {file("core/chart/records/Status.cpp", {"core/chart/records/nested/Thing.h"}), "belongs to no module"},
        {file("helper/entry/Controller.cpp", {"fuzz/OutputDirectorySandbox.h"}), "belongs to no module"},
        {file("core/capture/Writer.cpp", {"tests/support/TestQueue.h"}), "module code includes test support"},
        {file("core/capture/Contracts.h", {"tests/support/TestQueue.h"}), "module code includes test support"},
        {file("core/capture/engine/Engine.cpp", {"core/capture/FakeEncoder.h"}), "includes the test-only fake"},
        {file("core/capture/Writer.cpp", {"core/capture/FakeEncoder.h"}), "includes the test-only fake"},
        {file("core/brandnew/Thing.cpp", {}), "missing from the layer table"},
    };
    for (const auto& item : cases) {
        EXPECT_THAT(layeringViolations({item.source}), ElementsAre(HasSubstr(item.expected))) << item.source.path;
    }
}

TEST(LinkCheck, ReportsMissingMisplacedAndUnusedDependencies) {
    const std::vector<SourceFile> files = {
        file("core/capture/Index.h", {"core/media/PixelBuffer.h"}),
        file("core/capture/Index.cpp", {"core/capture/Index.h", "core/support/Log.h", "core/sources/Source.h"}),
        file("core/capture/IndexTest.cpp", {"core/imaging/Jpeg.h"}),
    };
    // Traced against capture's lists. Index.h uses media, which is not listed, so it must go
    // PUBLIC. Index.cpp uses sources, so it must go PRIVATE. support is used only from Index.cpp,
    // so PUBLIC is too wide. imaging is used only by IndexTest.cpp, which does not count as
    // capture including it. chart is never included at all.
    const std::vector<ModuleRecord> graph = {
        {"capture", "core/capture", {"support", "imaging"}, {"chart"}, {}},
        {"media", "core/media", {}, {}, {}},
        {"support", "core/support", {}, {}, {}},
        {"sources", "core/sources", {}, {}, {}},
        {"imaging", "core/imaging", {}, {}, {}},
        {"chart", "core/chart/records", {}, {}, {}},
    };
    EXPECT_THAT(linkViolations(files, graph),
                ::testing::UnorderedElementsAre(HasSubstr("a header uses media; list it PUBLIC"),
                                                HasSubstr("a source file uses sources; list it PRIVATE"),
                                                HasSubstr("lists support PUBLIC but only source files use it"),
                                                HasSubstr("lists imaging PUBLIC but never includes it"),
                                                HasSubstr("lists chart PRIVATE but never includes it")));
}

TEST(LinkCheck, TestsMayUseWhatTheirBinaryLinks) {
    const std::vector<SourceFile> files = {
        file("core/capture/Index.cpp", {"core/support/Log.h"}),
        file("core/capture/IndexTest.cpp", {"core/media/PixelBuffer.h"}),
        file("core/capture/IndexContract.h", {"core/imaging/Jpeg.h"}),
        file("core/support/Log.h", {"core/media/PixelBuffer.h"}),
    };
    // Here capture links support privately and imaging only for tests. IndexTest.cpp reaches media
    // through support, which lists media publicly, and the contract header counts as test code
    // using imaging.
    const std::vector<ModuleRecord> linked = {
        {"capture", "core/capture", {}, {"support"}, {"imaging"}},
        {"support", "core/support", {"media"}, {}, {}},
        {"media", "core/media", {}, {}, {}},
        {"imaging", "core/imaging", {}, {}, {}},
    };
    EXPECT_THAT(linkViolations(files, linked), IsEmpty());
    auto unlinked = linked;
    // With the test dependency cleared, only imaging is reported; the test's use of media stays
    // allowed through support.
    unlinked[0].testDependencies.clear();
    EXPECT_THAT(linkViolations(files, unlinked), ElementsAre(HasSubstr("a test uses imaging; list it under TEST")));
}

}  // namespace
}  // namespace halvex::layering
