/*
 * Checks that the permission snapshot and request result follow a fake display probe, which
 * identifiers count as this program's own, and that responsible-process fields are written all
 * together or not at all and survive a JSON round trip. The expected strings also pin the compact
 * wire form, with keys in sorted order.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "core/support/FakeScreenAccessProbe.h"
#include "core/support/HalvexIdentity.h"
#include "core/support/JSONEncoding.h"
#include "core/support/NativePermissions.h"
#include "core/support/ResponsibleProcess.h"

namespace halvex {
namespace {

TEST(NativePermissions, SnapshotFollowsTheDisplayProbe) {
    struct Case {
        DisplayAccess access;
        NativePermissionSnapshot snapshot;
    };
    // The JSON check below shows a snapshot is {screen, accessibility}, so accessibility follows
    // displayReachable and screen follows screenReadable: a reachable but unreadable display gives
    // screen false, accessibility true.
    const Case cases[] = {
        {{false, false}, {false, false}},
        {{true, false}, {false, true}},
        {{true, true}, {true, true}},
    };
    for (const auto& item : cases) {
        NativePermissions permissions(std::make_shared<FakeScreenAccessProbe>(item.access));
        EXPECT_EQ(permissions.snapshot(), item.snapshot);
        // The request only reports the current screen state and never asks for a restart.
        EXPECT_EQ(permissions.requestScreenCapture(), (ScreenPermissionRequestResult{item.snapshot.screen, false}));
    }
    // Keys come out sorted, not in field order.
    EXPECT_EQ(halvexEncodeCompact(toJSON(NativePermissionSnapshot{true, false})), R"({"accessibility":false,"screen":true})");
    EXPECT_EQ(halvexEncodeCompact(toJSON(ScreenPermissionRequestResult{true, false})),
              R"({"requiresRestart":false,"screen":true})");
}

TEST(HalvexIdentity, OwnProcessIdentifiers) {
    EXPECT_TRUE(HalvexIdentity::isOwnProcess(std::string("com.github.Electron")));
    EXPECT_TRUE(HalvexIdentity::isOwnProcess(std::string("com.halvex.desktop")));
    EXPECT_TRUE(HalvexIdentity::isOwnProcess(std::string("com.halvex.desktop.capture-helper")));
    // An empty identifier and an absent one are both treated as foreign.
    EXPECT_FALSE(HalvexIdentity::isOwnProcess(std::string("")));
    EXPECT_FALSE(HalvexIdentity::isOwnProcess(std::nullopt));
    EXPECT_FALSE(HalvexIdentity::isOwnProcess(std::string("org.chromium.Chromium")));
    EXPECT_FALSE(HalvexIdentity::executablePath().empty());
    // The bundle path is the directory that holds the executable.
    EXPECT_EQ(HalvexIdentity::bundlePath(), std::filesystem::path(HalvexIdentity::executablePath()).parent_path());
}

TEST(ResponsibleProcess, AbsentOnThisSystemAndFieldsComeAllOrNone) {
    EXPECT_EQ(ResponsibleProcess::current(), std::nullopt);
    nlohmann::json none = nlohmann::json::object();
    ResponsibleProcess::addResponsibleFields(none, std::nullopt);
    EXPECT_TRUE(none.empty());
    nlohmann::json all = nlohmann::json::object();
    // Every field is written even when empty, here the bundle identifier.
    ResponsibleProcess::addResponsibleFields(all, ResponsibleProcess::Info{812, "pid 812", "", false});
    EXPECT_EQ(halvexEncodeCompact(all),
              R"({"responsibleBundleId":"","responsibleIsSelf":false,"responsibleName":"pid 812","responsibleProcessId":812})");
    const ResponsibleProcess::Info info{7, "Halvex", "com.halvex.desktop", true};
    EXPECT_EQ(ResponsibleProcess::infoFromJSON(ResponsibleProcess::toJSON(info)), info);
}

}  // namespace
}  // namespace halvex
