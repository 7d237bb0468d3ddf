#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/support/ManualTaskQueue.h"

#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>

#include <nlohmann/json.hpp>

#include "client/export/ffmpeg/FFmpegClipRemuxer.h"
#include "core/capture/SegmentedCaptureWriter.h"
#include "core/capture/ffmpeg/FFmpegSegmentEncoder.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/MediaProbe.h"
#include "tests/support/TemporaryDirectory.h"

namespace halvex::client::ffmpeg {
namespace {

using namespace std::chrono_literals;
constexpr int fps = 30;
constexpr int width = 320;
constexpr int height = 180;


std::shared_ptr<PixelBuffer> frame(int index, int frameWidth, int frameHeight) {
    auto buffer = PixelBuffer::create(frameWidth, frameHeight);
    for (int y = 0; y < frameHeight; ++y) {
        std::uint8_t* row = buffer->row(y);
        for (int x = 0; x < frameWidth; ++x) {
            const bool bar = (x + index * 4) % frameWidth < 24;
            row[4 * x + 0] = bar ? 255 : static_cast<std::uint8_t>(x);
            row[4 * x + 1] = bar ? 255 : static_cast<std::uint8_t>(y);
            row[4 * x + 2] = 80;
            row[4 * x + 3] = 255;
        }
    }
    return buffer;
}

// Records frames at `ticks` (in 1/fps from wall-clock `epoch`) with writer number `writerEpoch`: 1 s segments.
std::vector<SegmentRecord> recordTicks(const std::string& directory, std::int64_t writerEpoch, double epoch,
                                       const std::vector<int>& ticks, int frameWidth = width, int frameHeight = height) {
    const auto queue = ManualTaskQueue::create(std::make_shared<ManualClock>());
    std::vector<SegmentRecord> records;
    ::halvex::ffmpeg::FFmpegSegmentEncoderOptions options;
    options.inputCapacity = 1000;
    auto writer = SegmentedCaptureWriter::create({directory, frameWidth, frameHeight, fps, 1.0, writerEpoch}, queue,
                                                 [&](const SegmentRecord& r) { records.push_back(r); },
                                                 [](const std::string& message) { ADD_FAILURE() << message; },
                                                 ::halvex::ffmpeg::FFmpegSegmentEncoder::factory(options));
    for (const int i : ticks) {
        const SampleBuffer sample{frame(i, frameWidth, frameHeight), MediaTime::make(7'000'000 + i * 1'000'000LL / fps, 1'000'000), true};
        EXPECT_TRUE(writer->append(sample, epoch + static_cast<double>(i) / fps));
    }
    bool done = false;
    writer->finish([&] { done = true; });
    EXPECT_TRUE(queue->runUntil([&] { return done; }, 120s));
    return records;
}

// Records `seconds` of frames at the full rate.
std::vector<SegmentRecord> record(const std::string& directory, std::int64_t writerEpoch, double epoch, double seconds,
                                  int frameWidth = width, int frameHeight = height) {
    std::vector<int> ticks(static_cast<std::size_t>(seconds * fps));
    for (std::size_t i = 0; i < ticks.size(); ++i) ticks[i] = static_cast<int>(i);
    return recordTicks(directory, writerEpoch, epoch, ticks, frameWidth, frameHeight);
}

nlohmann::json probe(const std::string& path) {
    testing::ChildProcess ffprobe({.arguments = {"/usr/bin/ffprobe", "-v", "error", "-count_frames", "-show_entries",
                                                 "stream=codec_name,width,nb_read_frames:format=duration", "-of", "json", path}});
    const auto text = ffprobe.readAllStdout(60s);
    EXPECT_EQ(ffprobe.wait(60s), 0);
    return nlohmann::json::parse(text, nullptr, false);
}

TEST(FFmpegClipRemuxing, JoinsTwoWritersAcrossAGapAndShowsExactlyTheWindow) {
    testing::TemporaryDirectory directory;
    auto segments = record(directory.file("segments"), 1, 1000.0, 3.0);
    const auto later = record(directory.file("segments"), 2, 1003.5, 3.0);  // a recycled encoder after a 0.5 s gap
    segments.insert(segments.end(), later.begin(), later.end());
    ASSERT_EQ(segments.size(), 6u);

    ClipPlan plan;
    plan.segments = {segments.begin(), segments.end()};
    plan.presentationStart = 1000.5;  // inside the first segment: its first half is hidden
    plan.presentationEnd = 1005.25;
    const auto clip = directory.file("clip.mp4");
    const auto written = FFmpegClipRemuxer().remux(plan, clip);

    EXPECT_NEAR(written.durationSeconds, 4.75, 1.0 / fps);
    // 2.5 s before the gap and 1.75 s after it are shown; 0.5 s of leading frames are only decoded.
    const int shown = static_cast<int>(2.5 * fps) + static_cast<int>(std::ceil(1.75 * fps));
    EXPECT_NEAR(static_cast<double>(written.frameCount), shown, 1);
    EXPECT_NEAR(static_cast<double>(written.hiddenFrameCount), 0.5 * fps, 1);
    EXPECT_EQ(written.byteCount, static_cast<std::int64_t>(std::filesystem::file_size(clip)));
    EXPECT_FALSE(std::filesystem::exists(clip + ".partial"));

    const auto info = probe(clip);
    ASSERT_TRUE(info.is_object());
    EXPECT_EQ(info["streams"][0]["codec_name"], "h264");
    EXPECT_EQ(info["streams"][0]["width"], width);
    EXPECT_NEAR(std::stod(info["format"]["duration"].get<std::string>()), 4.75, 2.0 / fps);
    EXPECT_NEAR(std::stoi(info["streams"][0]["nb_read_frames"].get<std::string>()), shown, 1);
}

// A segment deleted from the middle of a run: the frames after the hole keep their place, so the
// clip lasts as long as the window and the hole holds the frame before it.
TEST(FFmpegClipRemuxing, ASegmentMissingInsideARunLeavesAHoleInPlace) {
    testing::TemporaryDirectory directory;
    const auto segments = record(directory.file("segments"), 1, 1000.0, 3.0);
    ASSERT_EQ(segments.size(), 3u);
    ClipPlan plan;
    plan.segments = {segments[0], segments[2]};
    plan.presentationStart = 1000.0;
    plan.presentationEnd = 1003.0;
    const auto clip = directory.file("clip.mp4");
    const auto written = FFmpegClipRemuxer().remux(plan, clip);
    EXPECT_NEAR(written.durationSeconds, 3.0, 1.0 / fps);
    EXPECT_NEAR(static_cast<double>(written.frameCount), 2 * fps, 1);
    const auto info = probe(clip);
    ASSERT_TRUE(info.is_object());
    EXPECT_NEAR(std::stod(info["format"]["duration"].get<std::string>()), 3.0, 2.0 / fps);
}

// Frames recorded only on change hold until the next frame: a clip is as long as its window, and
// no longer, and each frame is shown at the time it was recorded. The picture on screen when the
// window opens is shown from its start.
TEST(FFmpegClipRemuxing, FramesRecordedOnChangeHoldUntilTheNextFrameOrTheWindowsEnd) {
    testing::TemporaryDirectory directory;
    // A change at 0.4 s, frames at each segment boundary and a floor frame; the recording ends at 2.67 s.
    const auto segments = recordTicks(directory.file("segments"), 1, 1000.0, {0, 12, 30, 50, 60, 70});
    ASSERT_EQ(segments.size(), 3u);
    const struct {
        const char* name;
        double start;
        double end;
        std::vector<double> shownAt;  // seconds into the clip
    } cases[] = {
        {"ends between two frames", 0.0, 1.9, {0.0, 0.4, 1.0, 1.0 + 2.0 / 3}},
        {"ends after the last frame", 0.0, 2.5, {0.0, 0.4, 1.0, 1.0 + 2.0 / 3, 2.0, 2.0 + 1.0 / 3}},
        {"starts between two frames", 0.2, 2.5, {0.0, 0.2, 0.8, 0.8 + 2.0 / 3, 1.8, 1.8 + 1.0 / 3}},
        {"lies inside one frame", 1.1, 1.5, {0.0}},
    };
    int index = 0;
    for (const auto& item : cases) {
        ClipPlan plan;
        plan.segments = segments;
        plan.presentationStart = 1000.0 + item.start;
        plan.presentationEnd = 1000.0 + item.end;
        const auto clip = directory.file("clip-" + std::to_string(++index) + ".mp4");
        const auto written = FFmpegClipRemuxer().remux(plan, clip);
        const double length = item.end - item.start;
        EXPECT_NEAR(written.durationSeconds, length, 1e-3) << item.name;
        EXPECT_EQ(written.frameCount, static_cast<std::int64_t>(item.shownAt.size())) << item.name;
        const auto info = probe(clip);
        ASSERT_TRUE(info.is_object()) << item.name;
        EXPECT_NEAR(std::stod(info["format"]["duration"].get<std::string>()), length, 1e-3) << item.name;
        const auto times = testing::shownFrameTimes(clip);
        ASSERT_EQ(times.size(), item.shownAt.size()) << item.name;
        for (std::size_t i = 0; i < times.size(); ++i) EXPECT_NEAR(times[i], item.shownAt[i], 1e-3) << item.name << ", frame " << i;
    }
}

TEST(FFmpegClipRemuxing, RefusesRunsEncodedDifferentlyAndLeavesNoFile) {
    testing::TemporaryDirectory directory;
    auto segments = record(directory.file("segments"), 1, 1000.0, 1.0);
    const auto wider = record(directory.file("segments"), 2, 1001.0, 1.0, 2 * width, 2 * height);
    // Same declared size, other encoder settings on disk: caught by the remuxer, not by the plan.
    for (auto segment : wider) {
        segment.width = width;
        segment.height = height;
        segments.push_back(segment);
    }
    ClipPlan plan;
    plan.segments = segments;
    plan.presentationStart = 1000.0;
    plan.presentationEnd = 1002.0;
    const auto clip = directory.file("clip.mp4");
    EXPECT_THROW(FFmpegClipRemuxer().remux(plan, clip), ClipExportError);
    EXPECT_FALSE(std::filesystem::exists(clip));
    EXPECT_FALSE(std::filesystem::exists(clip + ".partial"));
}

// Opening a run or the output file fails after other FFmpeg objects exist: the error names the file
// and nothing is left on disk (ASan builds also see that nothing leaked).
TEST(FFmpegClipRemuxing, NamesTheFileItCannotOpenAndLeavesNoFile) {
    testing::TemporaryDirectory directory;
    const auto segments = record(directory.file("segments"), 1, 1000.0, 1.0);
    ASSERT_FALSE(segments.empty());
    auto garbled = segments.front();
    garbled.initializationPath = directory.file("garbled-init.mp4");
    testing::writeWholeFile(garbled.initializationPath, "not an MP4 file");
    const auto plainFile = directory.file("plain-file");  // where the clip's folder should be
    testing::writeWholeFile(plainFile, "x");

    struct Case {
        const char* name;
        std::vector<SegmentRecord> segments;
        std::string output;
        std::string expectedStart;
    };
    const Case cases[] = {
        {"unreadable initialization segment", {garbled}, directory.file("clip.mp4"),
         "Cannot read the segments of " + garbled.initializationPath + ": "},
        {"output below a plain file", segments, plainFile + "/clip.mp4",
         "Cannot write " + plainFile + "/clip.mp4.partial: "},
    };
    for (const auto& item : cases) {
        ClipPlan plan;
        plan.segments = item.segments;
        plan.presentationStart = 1000.0;
        plan.presentationEnd = 1001.0;
        EXPECT_THAT([&] { FFmpegClipRemuxer().remux(plan, item.output); },
                    ::testing::ThrowsMessage<ClipExportError>(::testing::StartsWith(item.expectedStart)))
            << item.name;
        EXPECT_FALSE(std::filesystem::exists(item.output)) << item.name;
        EXPECT_FALSE(std::filesystem::exists(item.output + ".partial")) << item.name;
    }
}

}  // namespace
}  // namespace halvex::client::ffmpeg
