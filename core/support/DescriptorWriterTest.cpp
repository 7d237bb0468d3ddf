/*
 * Tests two cases. First, a writer blocked on a reader that never reads, over both a pipe and a
 * socket pair, is released from another thread. Second, a closed socket peer yields failed rather
 * than SIGPIPE. The first test runs writeSome, then a blocking writeAll on a second thread, then
 * abandon, then one more writeAll that must not wait.
 */
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <future>
#include <thread>

#include "core/support/DescriptorWriter.h"

namespace halvex {
namespace {

using namespace std::chrono_literals;

TEST(DescriptorWriter, AWriterWaitingOnAReaderThatNeverReadsIsReleasedByAbandon) {
    struct Channel {
        const char* name;
        bool socket;
    };
    for (const Channel channel : {Channel{"pipe", false}, Channel{"socket pair", true}}) {
        int ends[2] = {-1, -1};
        ASSERT_EQ(channel.socket ? ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) : ::pipe2(ends, O_CLOEXEC), 0);
        const int writeEnd = channel.socket ? ends[0] : ends[1];
        const int readEnd = channel.socket ? ends[1] : ends[0];
        DescriptorWriter writer(writeEnd);
        // 4 << 20 is 4 MiB, so both writeSome and writeAll are sure to run out of room.
        const std::string bytes(4 << 20, 'x');  // far more than either channel buffers

        // Without waiting it takes what fits and stops.
        const auto progress = writer.writeSome(bytes);
        EXPECT_GT(progress.written, 0u) << channel.name;
        EXPECT_LT(progress.written, bytes.size()) << channel.name;
        EXPECT_FALSE(progress.failed) << channel.name;

        std::promise<DescriptorWriter::Outcome> outcome;
        auto result = outcome.get_future();
        std::thread waiting([&] { outcome.set_value(writer.writeAll(bytes)); });
        // 100 ms without a result shows writeAll is really waiting before abandon is called.
        EXPECT_EQ(result.wait_for(100ms), std::future_status::timeout) << channel.name << ": nobody reads, so it waits";
        writer.abandon();
        // A generous bound. If it passes, closing the read end below makes the write fail, so join
        // cannot hang.
        const bool released = result.wait_for(20s) == std::future_status::ready;
        EXPECT_TRUE(released) << channel.name;
        if (!released) {
            // The write then fails instead of waiting for ever.
            std::signal(SIGPIPE, SIG_IGN);
            ::close(readEnd);
        }
        waiting.join();
        if (released) {
            EXPECT_EQ(result.get(), DescriptorWriter::Outcome::abandoned) << channel.name;
        }
        // Later writes do not wait either.
        EXPECT_EQ(writer.writeAll(bytes), DescriptorWriter::Outcome::abandoned) << channel.name;
        ::close(writeEnd);
        // When not released, the read end was already closed above.
        if (released) ::close(readEnd);
    }
}

TEST(DescriptorWriter, AReaderThatGoesAwayFailsTheWriteInsteadOfRaisingSIGPIPE) {
    int ends[2] = {-1, -1};
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
    DescriptorWriter writer(ends[0]);
    ::close(ends[1]);
    // send with MSG_NOSIGNAL turns the closed peer into an error instead of a signal; attempt
    // returns -1 and writeAll returns failed.
    EXPECT_EQ(writer.writeAll("line\n"), DescriptorWriter::Outcome::failed);
    ::close(ends[0]);
}

}  // namespace
}  // namespace halvex
