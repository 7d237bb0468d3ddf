#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <optional>
#include <regex>
#include <sstream>
#include <thread>

#include "core/support/AtomicFile.h"
#include "core/support/NativeLog.h"
#include "core/support/PlatformError.h"
#include "tests/support/TemporaryDirectory.h"

namespace halvex {
namespace {

using namespace std::chrono_literals;
using testing::TemporaryDirectory;
using testing::readWholeFile;

TEST(NativeLog, AppendsStampedLinesToTheLogFileAndSwitchesFiles) {
    TemporaryDirectory directory;
    const auto first = directory.file("first.log");
    const auto second = directory.file("second.log");
    testing::writeWholeFile(first, "earlier text\n");

    halvexSetLogFile(first);
    halvexNativeLog("one");
    halvexSetLogFile(second);
    halvexNativeLog("two");
    halvexSetLogFile(std::nullopt);
    halvexNativeLog("three");

    const std::regex stamped(R"(^earlier text\n\[\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z\] \[HalvexMacHelper\] one\n$)");
    EXPECT_TRUE(std::regex_match(readWholeFile(first), stamped)) << readWholeFile(first);
    using namespace ::testing;
    EXPECT_THAT(readWholeFile(second), AllOf(EndsWith("] [HalvexMacHelper] two\n"), Not(HasSubstr("three"))));
}

TEST(NativeLog, ARelativePathLeavesNoLogFile) {
    TemporaryDirectory directory;
    const auto previous = std::filesystem::current_path();
    std::filesystem::current_path(directory.path());
    halvexSetLogFile(std::string("relative.log"));
    halvexNativeLog("not in a file");
    std::filesystem::current_path(previous);
    EXPECT_FALSE(std::filesystem::exists(directory.path() / "relative.log"));
}

// Standard error replaced by a pipe for the life of the object; the pipe is read only when asked.
class CapturedStandardError {
public:
    CapturedStandardError() {
        EXPECT_EQ(::pipe2(ends_, O_CLOEXEC), 0);
        saved_ = ::dup(STDERR_FILENO);
        ::dup2(ends_[1], STDERR_FILENO);
    }
    ~CapturedStandardError() {
        ::dup2(saved_, STDERR_FILENO);
        for (const int descriptor : {saved_, ends_[0], ends_[1]}) ::close(descriptor);
    }
    // What arrives until the text read so far ends with `ending`, or until `timeout` passes.
    std::string readUntil(const std::string& ending, std::chrono::milliseconds timeout) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (!text_.ends_with(ending) && std::chrono::steady_clock::now() < deadline) {
            pollfd readable{ends_[0], POLLIN, 0};
            if (::poll(&readable, 1, 100) <= 0) continue;
            char chunk[65536];
            const ssize_t count = ::read(ends_[0], chunk, sizeof chunk);
            if (count > 0) text_.append(chunk, static_cast<std::size_t>(count));
        }
        return text_;
    }

private:
    int ends_[2] = {-1, -1};
    int saved_ = -1;
    std::string text_;
};

TEST(NativeLog, NeverWaitsOnAStandardErrorNobodyReadsAndKeepsTheFileWhole) {
    TemporaryDirectory directory;
    const auto file = directory.file("helper.log");
    halvexSetLogFile(file);
    CapturedStandardError standardError;
    // About 3 MB: past the pipe's 64 KiB and the 1 MiB queue behind it.
    constexpr int count = 20'000;
    const std::string padding(120, '.');
    const auto message = [&](int index) { return "line " + std::to_string(index) + " " + padding; };

    std::promise<void> logged;
    auto done = logged.get_future();
    std::thread logger([&] {
        for (int index = 0; index < count; ++index) halvexNativeLog(message(index));
        logged.set_value();
    });
    const bool returned = done.wait_for(20s) == std::future_status::ready;
    EXPECT_TRUE(returned) << "halvexNativeLog waited for the reader of standard error";
    const std::string notice = " diagnostic lines were dropped while standard error was not being read.\n";
    const auto text = standardError.readUntil(notice, 20s);
    logger.join();
    EXPECT_TRUE(halvexFlushNativeLog(5));
    halvexSetLogFile(std::nullopt);

    // Standard error: the lines that fit, whole and in order, then how many did not.
    const std::regex stamp(R"(^\[\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z\] \[HalvexMacHelper\] )");
    std::istringstream lines(text);
    std::string line;
    int delivered = 0;
    std::optional<int> droppedCount;
    while (std::getline(lines, line)) {
        ASSERT_TRUE(std::regex_search(line, stamp)) << line;
        const auto body = line.substr(line.find("] [HalvexMacHelper] ") + 20);
        if (body == message(delivered)) {
            ASSERT_FALSE(droppedCount) << "a line after the notice: " << body;
            ++delivered;
            continue;
        }
        ASSERT_TRUE(body.ends_with(notice.substr(0, notice.size() - 1))) << body;
        droppedCount = std::stoi(body);
    }
    EXPECT_GT(delivered, 0);
    ASSERT_TRUE(droppedCount);
    EXPECT_EQ(delivered + *droppedCount, count);
    // The log file got every line.
    const auto inFile = readWholeFile(file);
    EXPECT_EQ(std::count(inFile.begin(), inFile.end(), '\n'), count);
    EXPECT_TRUE(inFile.ends_with("] [HalvexMacHelper] " + message(count - 1) + "\n"));
}

// At exit the process waits (a bounded time) for a reader that is late, rather than losing the
// lines still queued for it.
TEST(NativeLog, LinesLoggedJustBeforeExitStillComeOut) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto loggingThenExiting = [] {
        // Standard error becomes a pipe that a forwarding thread starts reading only after a
        // while, so the last lines are still queued when exit() is called.
        static int forwarded = ::dup(STDERR_FILENO);
        static int ends[2];
        if (::pipe(ends) != 0) std::exit(3);
        ::dup2(ends[1], STDERR_FILENO);
        ::close(ends[1]);
        static std::thread forwarder([] {
            std::this_thread::sleep_for(300ms);
            char chunk[65536];
            ssize_t count = 0;
            while ((count = ::read(ends[0], chunk, sizeof chunk)) > 0) {
                if (::write(forwarded, chunk, static_cast<std::size_t>(count)) != count) break;
            }
        });
        // Registered before the log's own exit step, so it runs after it: the forwarder gets end
        // of input once the log has written everything, and passes the rest on.
        std::atexit([] {
            ::dup2(forwarded, STDERR_FILENO);
            forwarder.join();
        });
        const std::string filler(200, '.');
        for (int index = 0; index < 1000; ++index) halvexNativeLog(filler);
        halvexNativeLog("last words");
        std::exit(0);
    };
    EXPECT_EXIT(loggingThenExiting(), ::testing::ExitedWithCode(0), "\\] \\[HalvexMacHelper\\] last words");
}

TEST(AtomicFile, ReplacesTheWholeFileAndLeavesNoTemporaries) {
    TemporaryDirectory directory;
    const auto path = directory.file("record.json");
    halvexWriteFileAtomically(path, "old");
    halvexWriteFileAtomically(path, "new contents");
    EXPECT_EQ(readWholeFile(path), "new contents");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(directory.path()), {}), 1);
}

TEST(AtomicFile, AFailedWriteReportsAndKeepsThePreviousFile) {
    if (::geteuid() == 0) {
        // root ignores directory permissions; a missing directory fails the same code path.
        TemporaryDirectory directory;
        EXPECT_THROW(halvexWriteFileAtomically(directory.file("missing/record.json"), "x"), PlatformError);
    }
    TemporaryDirectory directory;
    const auto path = directory.file("record.json");
    halvexWriteFileAtomically(path, "previous");
    ::chmod(directory.path().c_str(), 0500);
    if (::geteuid() != 0) {
        EXPECT_THROW(halvexWriteFileAtomically(path, "replacement"), PlatformError);
    }
    ::chmod(directory.path().c_str(), 0700);
    EXPECT_EQ(readWholeFile(path), "previous");
}

}  // namespace
}  // namespace halvex
