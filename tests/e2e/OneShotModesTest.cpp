/*
 * These tests run the helper in modes that do one job, write or log a result and exit, without
 * holding a control conversation. The identity probe writes compact, sorted JSON describing the
 * process. The screen permission request writes whether the screen can be captured. Both modes
 * exit with status 1 and a logged reason when their output path is relative or cannot be written.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/HelperLauncher.h"
#include "tests/support/TemporaryDirectory.h"
#include "tests/support/XvfbServer.h"

namespace halvex {
namespace {

using namespace std::chrono_literals;
using testing::launchHelper;
using testing::readWholeFile;
using ::testing::HasSubstr;

TEST(IdentityProbe, WritesCompactSortedJSONWithoutConnecting) {
    testing::TemporaryDirectory directory;
    const auto probe = directory.file("probe.json");
    // A socket that nobody listens on is named, yet the helper exits 0 quickly, which shows the
    // probe never tries to connect.
    auto helper = launchHelper({"--socket", directory.file("nobody-listens.sock"), "--identity-file", probe});
    EXPECT_EQ(helper->wait(5s), 0);
    // The expected bundlePath is the directory that holds the helper executable.
    const auto bundlePath = std::filesystem::path(testing::helperExecutablePath()).parent_path().string();
    EXPECT_EQ(readWholeFile(probe), R"({"bundleId":"","bundlePath":")" + bundlePath + R"(","processId":)" +
                                        std::to_string(helper->pid()) + R"(,"screenPermission":false})");
}

TEST(IdentityProbe, AProbeThatCannotBeWrittenIsLoggedAndExitsOne) {
    testing::TemporaryDirectory directory;
    testing::writeWholeFile(directory.file("plain-file"), "x");
    {
        // A relative path is refused before anything is written, so no file appears in the working
        // directory.
        auto helper = launchHelper({"--identity-file", "probe.json"});
        EXPECT_EQ(helper->wait(5s), 1);
        EXPECT_FALSE(std::filesystem::exists("probe.json"));
        EXPECT_THAT(helper->stderrSoFar(), HasSubstr("] [HalvexMacHelper] --identity-file must be an absolute path.\n"));
    }
    // A directory that does not exist, and a "directory" that is a file.
    for (const auto& path : {directory.file("missing/probe.json"), directory.file("plain-file/probe.json")}) {
        auto helper = launchHelper({"--identity-file", path});
        EXPECT_EQ(helper->wait(5s), 1) << path;
        EXPECT_FALSE(std::filesystem::exists(path)) << path;
        EXPECT_THAT(helper->stderrSoFar(), HasSubstr("] [HalvexMacHelper] Could not write the identity probe to " + path + ": "))
            << path;
    }
}

TEST(ScreenPermissionRequest, WritesOrLogsTheResult) {
    testing::TemporaryDirectory directory;
    std::filesystem::create_directory(directory.path() / "sub");
    {
        // An absolute path with a ".." part is accepted and resolves to result.json in the
        // temporary directory.
        auto helper = launchHelper({"--request-screen-permission", "--result-file",
                                    (directory.path() / "sub" / ".." / "result.json").string()});
        EXPECT_EQ(helper->wait(5s), 0);
        EXPECT_EQ(readWholeFile(directory.file("result.json")), R"({"requiresRestart":false,"screen":false})");
        // With no reachable X server, screen is false and a hint about DISPLAY is logged, yet the
        // exit status is still 0.
        EXPECT_THAT(helper->stderrSoFar(), HasSubstr("check that DISPLAY names a running X server"));
    }
    {
        auto helper = launchHelper({"--request-screen-permission", "--result-file", "relative.json"});
        EXPECT_EQ(helper->wait(5s), 1);
        EXPECT_THAT(helper->stderrSoFar(), HasSubstr("] [HalvexMacHelper] --result-file must be an absolute path.\n"));
    }
    {
        // Without --result-file the result is only logged, and the status is still 0.
        auto helper = launchHelper({"--request-screen-permission"});
        EXPECT_EQ(helper->wait(5s), 0);
        EXPECT_THAT(helper->stderrSoFar(),
                    HasSubstr("Screen permission request finished (granted=false); no --result-file was supplied."));
    }
    {
        auto helper = launchHelper({"--request-screen-permission", "--result-file", directory.file("missing/r.json")});
        EXPECT_EQ(helper->wait(5s), 1);
        EXPECT_THAT(helper->stderrSoFar(),
                    HasSubstr("Could not write screen permission result to " + directory.file("missing/r.json") + ": "));
    }
    testing::XvfbServer xvfb(320, 240);
    ASSERT_TRUE(xvfb.running());
    // A running Xvfb named through DISPLAY makes the screen available.
    auto helper = launchHelper({"--request-screen-permission", "--result-file", directory.file("granted.json")},
                               {{"DISPLAY", xvfb.display()}});
    EXPECT_EQ(helper->wait(5s), 0);
    EXPECT_EQ(readWholeFile(directory.file("granted.json")), R"({"requiresRestart":false,"screen":true})");
    // A granted request logs nothing.
    EXPECT_EQ(helper->stderrSoFar(), "");
}

}  // namespace
}  // namespace halvex
