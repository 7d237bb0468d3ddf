/*
 * Tests the FFmpeg segment encoder through SegmentedCaptureWriter and checks the files it writes
 * with the ffprobe and ffmpeg command-line tools. Synthetic frames are appended to a writer whose
 * callbacks collect segment records and failures. finishWriter then pumps the manual task queue
 * until the writer reports that it is done. Each media segment is joined to the initialization
 * segment as a player would read them, and the result is probed for codec, frame counts and key
 * frames. Other cases cover dropping frames when the input is full, cancelling, refused settings,
 * and the shared encoder contract suite.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/capture/SegmentFileNames.h"
#include "core/support/ManualTaskQueue.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/capture/SegmentEncoderContract.h"
#include "core/capture/SegmentedCaptureWriter.h"
#include "core/capture/ffmpeg/FFmpegSegmentEncoder.h"
#include "core/media/ffmpeg/FFmpegError.h"
#include "core/support/HalvexNativeError.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TemporaryDirectory.h"

namespace halvex::ffmpeg {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Every case appends frames of this size at this rate, so probed widths, heights and per-segment
// frame counts are compared against these values.
constexpr int width = 320;
constexpr int height = 240;
constexpr int fps = 30;
constexpr double frameInterval = 1.0 / fps;


// Screen-like content: a still gradient with a small square moving across it.
std::shared_ptr<PixelBuffer> syntheticFrame(int index, int frameWidth, int frameHeight) {
    auto buffer = PixelBuffer::create(frameWidth, frameHeight);
    // The square moves 6 pixels per frame and wraps so its 32-pixel width stays inside the frame:
    // at width 320, frame 50 gives 300 % 288 = 12.
    const int squareX = (index * 6) % (frameWidth - 32);
    for (int y = 0; y < frameHeight; ++y) {
        std::uint8_t* row = buffer->row(y);
        for (int x = 0; x < frameWidth; ++x) {
            const bool square = x >= squareX && x < squareX + 32 && y >= 40 && y < 72;
            // Each pixel is four bytes. The first two channels ramp with x and y, the third is a
            // constant 90, and all three are 255 inside the square; the fourth byte is always 255.
            row[4 * x + 0] = square ? 255 : static_cast<std::uint8_t>(x * 255 / frameWidth);
            row[4 * x + 1] = square ? 255 : static_cast<std::uint8_t>(y * 255 / frameHeight);
            row[4 * x + 2] = square ? 255 : 90;
            row[4 * x + 3] = 255;
        }
    }
    return buffer;
}

struct ToolResult {
    std::optional<int> status;
    std::string output;
    std::string errors;
};

// stdout is read to the end before waiting, so a child that writes a lot cannot stall on a full
// pipe while the test waits for it to exit. stderr is collected after the exit.
ToolResult runTool(std::vector<std::string> arguments) {
    testing::ChildProcess::Options options;
    options.arguments = std::move(arguments);
    options.pipeStdin = false;
    testing::ChildProcess child(options);
    ToolResult result;
    result.output = child.readAllStdout(60s);
    result.status = child.wait(30s);
    result.errors = child.stderrSoFar();
    return result;
}

// Only the first video stream is probed. The output is parsed with exceptions off, so malformed
// JSON yields a discarded value and the later field checks fail instead of the test throwing.
nlohmann::json probe(const std::string& file, const std::vector<std::string>& entries) {
    std::vector<std::string> arguments{"/usr/bin/ffprobe", "-v", "error", "-select_streams", "v:0"};
    arguments.insert(arguments.end(), entries.begin(), entries.end());
    arguments.insert(arguments.end(), {"-of", "json", file});
    const ToolResult result = runTool(arguments);
    EXPECT_EQ(result.status, 0) << result.errors;
    EXPECT_EQ(result.errors, "") << file;
    return nlohmann::json::parse(result.output, nullptr, false);
}

// Writes the initialization segment followed by `segments`, as a player would read them.
std::string concatenated(const testing::TemporaryDirectory& directory, const std::string& name,
                         const std::string& initializationPath, const std::vector<SegmentRecord>& segments) {
    // The initialization bytes come first, then each segment in the order given, so a caller can
    // choose any run of segments.
    std::string bytes = testing::readWholeFile(initializationPath);
    for (const auto& segment : segments) bytes += testing::readWholeFile(segment.path);
    const std::string path = directory.file(name);
    testing::writeWholeFile(path, bytes);
    return path;
}

class FFmpegSegmentWriterTest : public ::testing::Test {
protected:
    // Callbacks push into records and failures. Because the queue is manual, they only run while
    // the test pumps it.
    void makeWriter(FFmpegSegmentEncoderOptions options) {
        SegmentedCaptureWriter::Configuration configuration{temporary.file("segments"), width, height, fps, 1.0, 1};
        writer = SegmentedCaptureWriter::create(
            configuration, queue, [this](const SegmentRecord& record) { records.push_back(record); },
            [this](const std::string& message) { failures.push_back(message); },
            FFmpegSegmentEncoder::factory(options));
    }

    // The ASSERT returns only from this helper. Callers therefore read records after it, and the
    // checks on them fail if the writer never finished.
    void finishWriter() {
        bool done = false;
        writer->finish([&] { done = true; });
        ASSERT_TRUE(queue->runUntil([&] { return done; }, 120s)) << "the writer did not finish";
    }

    testing::TemporaryDirectory temporary;
    // The manual clock means no queued task runs on its own time; runUntil is what drives the
    // writer.
    std::shared_ptr<ManualTaskQueue> queue = ManualTaskQueue::create(std::make_shared<ManualClock>());
    std::shared_ptr<SegmentedCaptureWriter> writer;
    std::vector<SegmentRecord> records;
    std::vector<std::string> failures;
};

TEST_F(FFmpegSegmentWriterTest, SegmentsAreIndependentlyDecodableHighProfileH264) {
    FFmpegSegmentEncoderOptions options;
    // With a capacity this large, no frame is dropped even though appends come far faster than
    // encoding, so all 120 frames reach the output.
    options.inputCapacity = 1000;  // keep every frame: this test is about the output, not real time
    makeWriter(options);
    // That is 120 frames, four seconds at 30 fps, which the test expects as four one-second
    // segments of 30 frames each.
    constexpr int frameCount = 4 * fps;
    constexpr std::int64_t clockBase = 5'000'000'000;  // a capture clock in nanoseconds
    for (int i = 0; i < frameCount; ++i) {
        // Frames 95-99 arrive at half size, as from a window being resized: they are scaled.
        const bool small = i >= 95 && i < 100;
        const SampleBuffer sample{syntheticFrame(i, small ? width / 2 : width, small ? height / 2 : height),
                                  MediaTime::make(clockBase + i * 1'000'000'000LL / fps, 1'000'000'000), true};
        // The wall-clock start is 1000.0 plus i/30 seconds, which is what the segments' startedAt
        // values are checked against.
        ASSERT_TRUE(writer->append(sample, 1000.0 + i * frameInterval)) << "frame " << i;
    }
    finishWriter();

    EXPECT_TRUE(failures.empty()) << failures.front();
    EXPECT_EQ(writer->appendedFrameCount(), frameCount);
    ASSERT_EQ(records.size(), 4u);
    double total = 0;
    for (std::size_t i = 0; i < records.size(); ++i) {
        // Segment ids count from 1 for the first segment.
        EXPECT_EQ(records[i].id, SegmentFileNames::mediaSegmentId(1, static_cast<std::int64_t>(i) + 1));
        EXPECT_NEAR(records[i].durationSeconds, 1.0, 1e-6) << records[i].id;
        // Each segment starts where the previous one ended: the second segment starts at 1000.0 +
        // 1.0 = 1001.0.
        EXPECT_DOUBLE_EQ(records[i].startedAt, 1000.0 + total);
        EXPECT_EQ(records[i].byteCount, static_cast<std::int64_t>(fs::file_size(records[i].path)));
        total += records[i].durationSeconds;
    }
    EXPECT_EQ(fs::path(writer->initializationPath()).filename(), "init-001.mp4");
    // The initialization segment is ftyp+moov with no samples; every media segment is moof+mdat.
    const std::string initialization = testing::readWholeFile(writer->initializationPath());
    // An MP4 box begins with a 4-byte size followed by its 4-byte type, so bytes 4 to 7 name the
    // first box.
    EXPECT_EQ(initialization.substr(4, 4), "ftyp");
    EXPECT_NE(initialization.find("moov"), std::string::npos);
    EXPECT_EQ(initialization.find("mdat"), std::string::npos);
    for (const auto& record : records) EXPECT_EQ(testing::readWholeFile(record.path).substr(4, 4), "moof") << record.id;

    const std::string whole = concatenated(temporary, "whole.mp4", writer->initializationPath(), records);
    const auto streams = probe(whole, {"-count_frames", "-show_entries",
                                       "stream=codec_name,profile,width,height,nb_read_frames:format=duration"});
    ASSERT_TRUE(streams.contains("streams") && streams["streams"].size() == 1) << streams.dump();
    const auto& stream = streams["streams"][0];
    EXPECT_EQ(stream["codec_name"], "h264");
    EXPECT_EQ(stream["profile"], "High");
    EXPECT_EQ(stream["width"], width);
    EXPECT_EQ(stream["height"], height);
    EXPECT_EQ(stream["nb_read_frames"], std::to_string(frameCount));
    // The allowed error is one frame interval, about 0.033 s.
    EXPECT_NEAR(std::stod(streams["format"]["duration"].get<std::string>()), total, frameInterval);

    // Any contiguous run after the initialization segment plays, not only the one from the start.
    const std::string middle = concatenated(temporary, "middle.mp4", writer->initializationPath(),
                                            {records[1], records[2]});
    // Decoding to the null muxer with only errors logged: a zero exit and empty stderr mean the
    // two middle segments decode without the first one.
    const ToolResult decode = runTool({"/usr/bin/ffmpeg", "-nostdin", "-v", "error", "-i", middle, "-f", "null", "-"});
    EXPECT_EQ(decode.status, 0);
    EXPECT_EQ(decode.errors, "");

    for (const auto& record : records) {
        const std::string single = concatenated(temporary, record.id + ".mp4", writer->initializationPath(), {record});
        const auto frames = probe(single, {"-show_entries", "frame=key_frame,pict_type"})["frames"];
        ASSERT_EQ(frames.size(), static_cast<std::size_t>(fps)) << record.id;
        EXPECT_EQ(frames[0]["key_frame"], 1) << record.id;
        EXPECT_EQ(frames[0]["pict_type"], "I") << record.id;
    }
}

TEST_F(FFmpegSegmentWriterTest, AFullInputDropsFramesInsteadOfWaiting) {
    FFmpegSegmentEncoderOptions options;
    // One input slot makes back-to-back appends overflow, so some of them must be refused.
    options.inputCapacity = 1;
    makeWriter(options);
    constexpr int frameCount = 40;
    std::vector<SampleBuffer> samples;
    for (int i = 0; i < frameCount; ++i) samples.push_back({syntheticFrame(i, width, height), MediaTime::make(i, fps), true});
    // Back-to-back appends take microseconds; encoding one frame takes far longer.
    int accepted = 0;
    for (int i = 0; i < frameCount; ++i) {
        if (writer->append(samples[static_cast<std::size_t>(i)], 2000.0 + i * frameInterval)) ++accepted;
    }
    EXPECT_EQ(writer->appendedFrameCount(), accepted);
    // Every offered frame is counted either as appended or as dropped.
    EXPECT_EQ(writer->appendedFrameCount() + writer->droppedFrameCount(), frameCount);
    EXPECT_GT(writer->droppedFrameCount(), 0);
    finishWriter();
    ASSERT_FALSE(records.empty());
    EXPECT_TRUE(failures.empty());

    const std::string whole = concatenated(temporary, "whole.mp4", writer->initializationPath(), records);
    const auto streams = probe(whole, {"-count_frames", "-show_entries", "stream=nb_read_frames"});
    // The decoded frame count equals the accepted count, so dropped frames never reach the file
    // and accepted ones are never lost.
    EXPECT_EQ(streams["streams"][0]["nb_read_frames"], std::to_string(accepted));
}

TEST_F(FFmpegSegmentWriterTest, CancelStopsWithoutFurtherSegmentsAndAFaultyFrameIsRefused) {
    makeWriter({});
    // Default options. The first frame is at 10/30 s.
    ASSERT_TRUE(writer->append(SampleBuffer{syntheticFrame(0, width, height), MediaTime::make(10, fps), true}, 1.0));
    EXPECT_THAT(
        [&] { writer->append(SampleBuffer{syntheticFrame(1, width, height), MediaTime::make(10, fps), true}, 1.1); },
        ::testing::Throws<HalvexNativeError>(::testing::Property(
            &HalvexNativeError::payload, ::testing::StartsWith(std::string("append rejected: ") + errorDomain))));
    // The second append repeated the first one's presentation time and threw. Cancelling after
    // that must write no segment and report no failure.
    writer->cancel();
    (void)queue->runUntil([] { return false; }, 1s);  // let anything already queued run
    EXPECT_TRUE(records.empty());
    EXPECT_TRUE(failures.empty());
}

// The FFmpeg encoder under the contract every encoder keeps: it encodes on its own thread, with an
// input large enough for every sample a case offers.
class FFmpegEncoderDriver {
public:
    // A capacity of 100 covers every sample a contract case offers, so the contract results never
    // depend on dropped frames.
    std::shared_ptr<SegmentEncoder> make(const SegmentEncoderSettings& settings) {
        FFmpegSegmentEncoderOptions options;
        options.inputCapacity = 100;
        return std::make_shared<FFmpegSegmentEncoder>(settings, options);
    }

    // Encoding happens on the encoder's own thread, so waiting means polling the condition every 5
    // ms for up to 60 s; the encoder argument is not needed.
    void playOut(SegmentEncoder&, const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + 60s;
        while (!done() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(5ms);
    }
};

// Runs every case of the shared SegmentEncoderContract suite against FFmpegSegmentEncoder through
// the driver.
INSTANTIATE_TYPED_TEST_SUITE_P(FFmpeg, SegmentEncoderContract, ::testing::Types<FFmpegEncoderDriver>);

// Sizes are refused before anything is allocated; a preset libx264 does not know only when the
// codec opens, with its context already made (ASan builds see that it is freed).
TEST(FFmpegSegmentEncoder, RefusesSettingsItCannotEncode) {
    FFmpegSegmentEncoderOptions unknownPreset;
    unknownPreset.preset = "no-such-preset";
    const struct {
        const char* name;
        SegmentEncoderSettings settings;
        FFmpegSegmentEncoderOptions options;
    } cases[] = {
        {"odd width", {321, 240, 2'000'000, 30, 1.0}, {}},
        {"no width", {0, 240, 2'000'000, 30, 1.0}, {}},
        {"unknown preset", {320, 240, 2'000'000, 30, 1.0}, unknownPreset},
    };
    // All three cases must throw HalvexNativeError from the constructor with the same payload: a
    // width of 321, a width of 0, and a preset name the codec does not accept.
    for (const auto& item : cases) {
        EXPECT_THAT([&] { FFmpegSegmentEncoder encoder(item.settings, item.options); },
                    ::testing::Throws<HalvexNativeError>(::testing::Property(
                        &HalvexNativeError::payload, "AVAssetWriter rejected its H.264 video input.")))
            << item.name;
    }
}

}  // namespace
}  // namespace halvex::ffmpeg
