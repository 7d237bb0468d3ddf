/*
 * Tests the prewarmer against the scripted fake recogniser. Concurrent and repeated schedule calls
 * must warm only once, and destruction must wait for a slow warm-up. finish without schedule must
 * return with nothing run, and both the success and the failure line must reach the log file.
 */
#include "core/chart/reading/RecognizerPrewarmer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "core/chart/reading/FakeTextRecognizer.h"
#include "core/support/NativeLog.h"

namespace halvex {
namespace {

TEST(RecognizerPrewarmerTest, WarmsOnceHoweverOftenScheduled) {
    FakeTextRecognizer recognizer;
    RecognizerPrewarmer prewarmer(recognizer);
    std::vector<std::thread> schedulers;
    // Four threads race on schedule; only the first to take the lock finds scheduled_ false and
    // starts the worker.
    for (int i = 0; i < 4; ++i) schedulers.emplace_back([&] { prewarmer.schedule(); });
    for (std::thread& thread : schedulers) thread.join();
    prewarmer.schedule();
    prewarmer.finish();
    EXPECT_EQ(recognizer.prewarmCount(), 1);
    // scheduled_ stays true after finish, so scheduling again after the join does not warm a
    // second time.
    prewarmer.schedule();
    prewarmer.finish();
    EXPECT_EQ(recognizer.prewarmCount(), 1);
}

TEST(RecognizerPrewarmerTest, LettingGoWaitsForAWarmUpStillRunning) {
    FakeTextRecognizer recognizer;
    // A 50 ms warm-up keeps the worker busy when the prewarmer leaves scope, so the count reads 1
    // only if the destructor joined it.
    recognizer.setPrewarm(0.05);
    {
        RecognizerPrewarmer prewarmer(recognizer);
        prewarmer.schedule();
    }
    EXPECT_EQ(recognizer.prewarmCount(), 1);
}

TEST(RecognizerPrewarmerTest, NothingScheduledNothingToWaitFor) {
    FakeTextRecognizer recognizer;
    RecognizerPrewarmer prewarmer(recognizer);
    prewarmer.finish();
    EXPECT_EQ(recognizer.prewarmCount(), 0);
}

TEST(RecognizerPrewarmerTest, TheOutcomeIsLogged) {
    const std::filesystem::path log =
        std::filesystem::temp_directory_path() / ("halvex-prewarm-" + std::to_string(::getpid()) + ".log");
    halvexSetLogFile(log.string());
    // One pass whose prewarm succeeds and one whose prewarm throws a PlatformError with "no
    // language data". Each is finished before the next starts, so both log lines are written
    // before the file is read.
    for (const std::optional<std::string>& failure : {std::optional<std::string>(), std::optional<std::string>("no language data")}) {
        FakeTextRecognizer recognizer;
        recognizer.setPrewarm(0, failure);
        RecognizerPrewarmer prewarmer(recognizer);
        prewarmer.schedule();
        prewarmer.finish();
    }
    halvexSetLogFile(std::nullopt);
    std::ifstream file(log);
    std::stringstream contents;
    contents << file.rdbuf();
    std::filesystem::remove(log);
    EXPECT_NE(contents.str().find("] [HalvexMacHelper] Text recogniser prewarm completed in "), std::string::npos) << contents.str();
    EXPECT_NE(contents.str().find(" ms.\n"), std::string::npos) << contents.str();
    EXPECT_NE(contents.str().find("] [HalvexMacHelper] Text recogniser prewarm failed: no language data\n"), std::string::npos)
        << contents.str();
}

}  // namespace
}  // namespace halvex
