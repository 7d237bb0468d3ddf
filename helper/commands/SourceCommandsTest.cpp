/*
 * Tests the thumbnail command's width handling and the order of its payload checks against a fake
 * source platform. It also checks that listing sources without a catalog fails with a clear
 * message.
 */
#include <gtest/gtest.h>

#include "core/sources/FakeSourcePlatform.h"
#include "tests/support/FailureMessage.h"

#include <functional>

#include "core/sources/SourceCatalog.h"
#include "helper/commands/SourceCommands.h"

namespace halvex {
namespace {

Payload payloadOf(JSONValue::Object values) { return Payload{std::move(values)}; }

using testing::messageOf;

TEST(SourceCommands, ThumbnailRoundsTheWidthAndChecksInOrder) {
    auto platform = std::make_shared<FakeSourcePlatform>();
    ShareableWindow window;
    window.windowId = 5;
    window.frame = {0, 0, 3024, 1964};
    window.isOnScreen = true;
    platform->onScreenContent.windows = {window};
    HelperEnvironment environment;
    environment.sources = std::make_shared<SourceCatalog>(platform);

    const auto result = SourceCommands::sourceThumbnail(
        environment, payloadOf({{"sourceType", "window"}, {"sourceId", "5"}, {"maxWidth", 319.5}}));
    EXPECT_EQ(result, (nlohmann::json{{"sourceId", "window:5"}, {"jpegBase64", "/9j/2Q=="}}));
    // A width of 319.5 rounds to 320. The height keeps the window's 3024×1964 aspect:
    // 320×1964/3024 ≈ 207.8, which rounds to 208.
    EXPECT_EQ(platform->lastCaptureWidth, 320);
    EXPECT_EQ(platform->lastCaptureHeight, 208);
    SourceCommands::sourceThumbnail(environment, payloadOf({{"sourceType", "window"}, {"sourceId", "5"}}));
    // Without maxWidth, the capture width defaults to 480.
    EXPECT_EQ(platform->lastCaptureWidth, 480);

    // The fake counts its content calls; the count must not change, proving that none of the
    // failing payloads below reach the catalog.
    const int callsBefore = platform->contentCalls;
    // The type is checked before the id, both before the width, and all before the catalog runs.
    EXPECT_EQ(messageOf([&] { SourceCommands::sourceThumbnail(environment, payloadOf({{"maxWidth", 1e300}})); }),
              "Invalid payload: sourceType must be a non-empty string.");
    EXPECT_EQ(messageOf([&] {
                  // A numeric sourceId is refused: the id must be a string.
                  SourceCommands::sourceThumbnail(environment, payloadOf({{"sourceType", "window"}, {"sourceId", 5}}));
              }),
              "Invalid payload: sourceId must be a non-empty string.");
    // "tab" is not refused here, so the type's value is judged only after the width has been
    // checked.
    EXPECT_EQ(messageOf([&] {
                  SourceCommands::sourceThumbnail(
                      environment, payloadOf({{"sourceType", "tab"}, {"sourceId", "x"}, {"maxWidth", nullptr}}));
              }),
              "Invalid payload: maxWidth must be a finite number.");
    EXPECT_EQ(platform->contentCalls, callsBefore);
}

TEST(SourceCommands, WithoutACatalogTheCommandsSaySo) {
    // A default environment has no source catalog.
    const HelperEnvironment environment;
    EXPECT_EQ(messageOf([&] { SourceCommands::listSources(environment); }),
              "Invalid payload: Source listing is not available in this build.");
}

}  // namespace
}  // namespace halvex
