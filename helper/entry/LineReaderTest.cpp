#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "helper/entry/LineReader.h"

namespace halvex {
namespace {

// Writes `chunks` into a pipe one write at a time, then closes it, and reads every line back.
std::vector<std::string> linesOf(const std::vector<std::string>& chunks, LineReader::Decoding decoding) {
    int channel[2];
    EXPECT_EQ(::pipe(channel), 0);
    std::thread writer([&] {
        for (const auto& chunk : chunks) {
            EXPECT_EQ(::write(channel[1], chunk.data(), chunk.size()), static_cast<ssize_t>(chunk.size()));
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        ::close(channel[1]);
    });
    const auto reader = LineReader::create(channel[0], decoding);
    std::vector<std::string> lines;
    while (const auto line = reader->nextLine()) lines.push_back(*line);
    writer.join();
    ::close(channel[0]);
    return lines;
}

using Lines = std::vector<std::string>;

TEST(LineReader, AssemblesSplitWritesAndSplitsJoinedOnes) {
    for (const auto decoding : {LineReader::Decoding::socket, LineReader::Decoding::standardInput}) {
        EXPECT_EQ(linesOf({"{\"id\":", "\"1\"}\n"}, decoding), (Lines{"{\"id\":\"1\"}"}));
        EXPECT_EQ(linesOf({"a\nb\n", "c\n"}, decoding), (Lines{"a", "b", "c"}));
        EXPECT_EQ(linesOf({"a\n\nb"}, decoding), (Lines{"a", "", "b"}));
        EXPECT_EQ(linesOf({}, decoding), Lines{});
        const std::string longLine(100'000, 'x');
        EXPECT_EQ(linesOf({longLine.substr(0, 40'000), longLine.substr(40'000) + "\n"}, decoding), (Lines{longLine}));
    }
}

TEST(LineReader, BothChannelsRepairBadBytesAndOnlyStandardInputDropsCarriageReturns) {
    // A line with bad bytes is still a request (or a malformed one that gets answered), never nothing.
    EXPECT_EQ(linesOf({"bad\xff\nok\r\n"}, LineReader::Decoding::socket), (Lines{"bad\xEF\xBF\xBD", "ok\r"}));
    EXPECT_EQ(linesOf({"bad\xff\nok\r\n"}, LineReader::Decoding::standardInput), (Lines{"bad\xEF\xBF\xBD", "ok"}));
    EXPECT_EQ(linesOf({"a\n\xff"}, LineReader::Decoding::socket), (Lines{"a", "\xEF\xBF\xBD"}));
    // A sequence split between two reads is joined before it is judged.
    EXPECT_EQ(linesOf({"\xE2\x82", "\xAC\n"}, LineReader::Decoding::socket), (Lines{"\xE2\x82\xAC"}));
}

// An input pipe and a stop pipe; the reader never reads the stop pipe, it only watches it.
class StoppableReader : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(::pipe(input_), 0);
        ASSERT_EQ(::pipe(stop_), 0);
        reader_ = LineReader::create(input_[0], LineReader::Decoding::socket, stop_[0]);
    }
    void TearDown() override {
        for (const int descriptor : {input_[0], input_[1], stop_[0], stop_[1]}) ::close(descriptor);
    }
    void send(int descriptor, const std::string& bytes) {
        ASSERT_EQ(::write(descriptor, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }

    int input_[2] = {-1, -1};
    int stop_[2] = {-1, -1};
    std::shared_ptr<LineReader> reader_;
};

TEST_F(StoppableReader, AStopEndsAWaitingReadAndHoldsBackBufferedLines) {
    send(input_[1], "first\nsecond\n");
    EXPECT_EQ(reader_->nextLine(), "first");
    EXPECT_FALSE(reader_->stopped());
    send(stop_[1], "x");
    // "second" is already buffered, but a stop is not made to wait behind the lines in hand.
    EXPECT_EQ(reader_->nextLine(), std::nullopt);
    EXPECT_TRUE(reader_->stopped());
    EXPECT_EQ(reader_->nextLine(), std::nullopt);
}

TEST_F(StoppableReader, AStopReachesAReaderBlockedOnSilentInput) {
    std::thread stopper([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        send(stop_[1], "x");
    });
    // Without the stop this would wait for input for ever: the input pipe stays open and silent.
    EXPECT_EQ(reader_->nextLine(), std::nullopt);
    stopper.join();
    EXPECT_TRUE(reader_->stopped());
}

TEST_F(StoppableReader, EndOfInputIsNotAStop) {
    send(input_[1], "last");
    ::close(input_[1]);
    input_[1] = -1;
    EXPECT_EQ(reader_->nextLine(), "last");
    EXPECT_EQ(reader_->nextLine(), std::nullopt);
    EXPECT_FALSE(reader_->stopped());
}

}  // namespace
}  // namespace halvex
