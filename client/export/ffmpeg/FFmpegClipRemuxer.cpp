#include "client/export/ffmpeg/FFmpegClipRemuxer.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/log.h>
}

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "core/media/ffmpeg/FFmpegError.h"
#include "core/media/ffmpeg/FFmpegOwners.h"

namespace halvex::client::ffmpeg {
namespace {

using halvex::ffmpeg::allocateIOContext;
using halvex::ffmpeg::errorText;
using halvex::ffmpeg::FileIOPointer;
using halvex::ffmpeg::FormatContextPointer;
using halvex::ffmpeg::InputFormatContextPointer;
using halvex::ffmpeg::IOContextPointer;
using halvex::ffmpeg::PacketPointer;

constexpr int outputTimescale = 90'000;
constexpr int readBufferSize = 64 * 1024;

// The bytes of several files read as one stream, for the demuxer's custom I/O.
class ConcatenatedFiles {
public:
    explicit ConcatenatedFiles(std::vector<std::string> paths) : paths_(std::move(paths)) {}

    static int read(void* opaque, std::uint8_t* buffer, int size) {
        return static_cast<ConcatenatedFiles*>(opaque)->readSome(buffer, size);
    }

private:
    int readSome(std::uint8_t* buffer, int size) {
        while (index_ < paths_.size()) {
            if (!file_.is_open()) {
                file_.open(paths_[index_], std::ios::binary);
                if (!file_) return AVERROR(EIO);
            }
            file_.read(reinterpret_cast<char*>(buffer), size);
            const auto got = file_.gcount();
            if (got > 0) return static_cast<int>(got);
            file_.close();
            ++index_;
        }
        return AVERROR_EOF;
    }

    std::vector<std::string> paths_;
    std::size_t index_ = 0;
    std::ifstream file_;
};

ClipExportError unreadable(const std::vector<SegmentRecord>& run, int code) {
    return ClipExportError("Cannot read the segments of " + run.front().initializationPath + ": " + errorText(code));
}

// The demuxer reads through `io` from `files`, so it is declared last and closed first.
struct InputRun {
    ConcatenatedFiles files;
    IOContextPointer io;
    InputFormatContextPointer format;

    explicit InputRun(std::vector<std::string> paths) : files(std::move(paths)) {}
};

std::unique_ptr<InputRun> openRun(const std::vector<SegmentRecord>& run) {
    std::vector<std::string> paths{run.front().initializationPath};
    for (const auto& segment : run) paths.push_back(segment.path);
    auto input = std::make_unique<InputRun>(paths);
    input->io = allocateIOContext(readBufferSize, false, &input->files, &ConcatenatedFiles::read, nullptr);
    FormatContextPointer format(avformat_alloc_context());
    if (!input->io || !format) throw unreadable(run, AVERROR(ENOMEM));
    format->pb = input->io.get();
    format->flags |= AVFMT_FLAG_CUSTOM_IO;
    AVDictionary* options = nullptr;
    // Each fragment's decode time comes from its own header, so a run with a hole stays in place.
    av_dict_set(&options, "use_tfdt", "1", 0);
    AVFormatContext* opening = format.release();  // avformat_open_input frees it when it fails
    const int result = avformat_open_input(&opening, nullptr, av_find_input_format("mp4"), &options);
    av_dict_free(&options);
    if (result < 0) throw unreadable(run, result);
    input->format.reset(opening);
    int video = -1;
    for (unsigned i = 0; i < input->format->nb_streams; ++i) {
        if (input->format->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) video = static_cast<int>(i);
    }
    if (video != 0 || input->format->streams[0]->codecpar->codec_id != AV_CODEC_ID_H264) {
        throw ClipExportError(run.front().initializationPath + " does not describe one H.264 video track.");
    }
    return input;
}

bool sameEncoding(const AVCodecParameters* a, const AVCodecParameters* b) {
    return a->width == b->width && a->height == b->height && a->extradata_size == b->extradata_size &&
           (a->extradata_size == 0 || std::memcmp(a->extradata, b->extradata, static_cast<std::size_t>(a->extradata_size)) == 0);
}

class Output {
public:
    Output(const std::string& path, const AVCodecParameters* parameters) : path_(path) {
        AVFormatContext* muxer = nullptr;
        const int allocated = avformat_alloc_output_context2(&muxer, nullptr, "mp4", path.c_str());
        format_.reset(muxer);
        if (allocated < 0 || !format_) throw ClipExportError("FFmpeg has no MP4 muxer.");
        stream_ = avformat_new_stream(format_.get(), nullptr);
        avcodec_parameters_copy(stream_->codecpar, parameters);
        stream_->codecpar->codec_tag = 0;
        stream_->time_base = AVRational{1, outputTimescale};
        AVIOContext* opened = nullptr;
        const int openResult = avio_open(&opened, path.c_str(), AVIO_FLAG_WRITE);
        file_.reset(opened);
        if (openResult < 0) throw ClipExportError("Cannot write " + path + ": " + errorText(openResult));
        format_->pb = file_.get();
        AVDictionary* options = nullptr;
        av_dict_set(&options, "movflags", "+faststart", 0);
        const int result = avformat_write_header(format_.get(), &options);
        av_dict_free(&options);
        if (result < 0) throw ClipExportError("Cannot start the MP4 file " + path + ": " + errorText(result));
        headerWritten_ = true;
    }

    AVRational timeBase() const { return stream_->time_base; }

    void write(AVPacket* packet) {
        packet->stream_index = stream_->index;
        packet->pos = -1;
        if (const int result = av_interleaved_write_frame(format_.get(), packet); result < 0) {
            throw ClipExportError("Writing the clip failed: " + errorText(result));
        }
        ++frames_;
    }

    void finish() {
        if (const int result = av_write_trailer(format_.get()); result < 0) {
            throw ClipExportError("Finishing the clip failed: " + errorText(result));
        }
        format_->pb = nullptr;
        file_.reset();
    }

    std::int64_t frames() const { return frames_; }

private:
    std::string path_;
    FileIOPointer file_;            // the muxer's `pb`
    FormatContextPointer format_;   // freed before `file_` is closed
    AVStream* stream_ = nullptr;    // owned by `format_`
    bool headerWritten_ = false;
    std::int64_t frames_ = 0;
};

// A packet with its place on the wall-clock timeline.
struct TimedPacket {
    PacketPointer packet;
    double wall = 0;
    double wallDts = 0;
    double duration = 0;
};

// Reads a run's video packets in order, placed on the wall clock, each lasting until the next
// one. The demuxer learns how long a fragment's last sample lasts only from the fragment after it,
// and a frame recorded only on change holds until the next frame, however long that is. The
// run's last packet lasts until the end of the segment it lies in.
class RunPackets {
public:
    RunPackets(InputRun& input, const std::vector<SegmentRecord>& run)
        : input_(input), run_(run), tick_(av_q2d(input.format->streams[0]->time_base)) {}

    // The next packet, or nothing at the end of the run.
    std::optional<TimedPacket> next() {
        if (!ahead_) ahead_ = readPlaced();
        if (!ahead_) return std::nullopt;
        TimedPacket current = std::move(*ahead_);
        ahead_ = readPlaced();
        if (ahead_) {
            current.duration = ahead_->wall - current.wall;
        } else if (const double end = segmentEnd(current.wall); end > current.wall) {
            current.duration = end - current.wall;
        }
        return current;
    }

private:
    std::optional<TimedPacket> readPlaced() {
        PacketPointer packet(av_packet_alloc());
        if (!packet) throw unreadable(run_, AVERROR(ENOMEM));
        while (true) {
            const int result = av_read_frame(input_.format.get(), packet.get());
            if (result == AVERROR_EOF) return std::nullopt;
            if (result < 0) throw unreadable(run_, result);
            if (packet->stream_index == 0 && packet->pts != AV_NOPTS_VALUE) break;
            av_packet_unref(packet.get());
        }
        if (!firstPts_) firstPts_ = packet->pts;
        // The run's first segment starts at its first packet; the rest follow on the media timeline.
        const std::int64_t dts = packet->dts == AV_NOPTS_VALUE ? packet->pts : packet->dts;
        TimedPacket placed;
        placed.wall = run_.front().startedAt + static_cast<double>(packet->pts - *firstPts_) * tick_;
        placed.wallDts = run_.front().startedAt + static_cast<double>(dts - *firstPts_) * tick_;
        placed.duration = static_cast<double>(packet->duration) * tick_;
        placed.packet = std::move(packet);
        return placed;
    }

    // A segment's first frame is placed on the media timeline and its start was read off the wall
    // clock: the two may differ by a few milliseconds, far less than the time between two frames.
    double segmentEnd(double wall) const {
        constexpr double clockSlack = 0.01;
        double end = 0;
        for (const auto& segment : run_) {
            if (segment.startedAt <= wall + clockSlack) end = segment.endedAt;
        }
        return end;
    }

    InputRun& input_;
    const std::vector<SegmentRecord>& run_;
    double tick_;
    std::optional<std::int64_t> firstPts_;
    std::optional<TimedPacket> ahead_;
};

}  // namespace

ClipRemuxResult FFmpegClipRemuxer::remux(const ClipPlan& plan, const std::string& outputPath) {
    // The muxer's progress notes ("second pass ...") are not for the user; its errors are.
    static std::once_flag quiet;
    std::call_once(quiet, [] {
        if (av_log_get_level() > AV_LOG_ERROR) av_log_set_level(AV_LOG_ERROR);
    });
    const auto runs = plan.runsByInitialization();
    if (runs.empty()) throw ClipExportError("There is nothing to export.");
    const std::filesystem::path target(outputPath);
    std::error_code ignored;
    if (target.has_parent_path()) std::filesystem::create_directories(target.parent_path(), ignored);
    const std::string temporary = outputPath + ".partial";
    struct TemporaryRemover {
        std::string path;
        bool keep = false;
        ~TemporaryRemover() {
            std::error_code error;
            if (!keep) std::filesystem::remove(path, error);
        }
    } remover{temporary};

    std::unique_ptr<Output> output;
    const AVCodecParameters* firstParameters = nullptr;
    std::unique_ptr<InputRun> firstRun;  // kept open: `firstParameters` points into it
    std::vector<TimedPacket> leading;  // from the newest key frame before the start, held back
    bool started = false;
    std::int64_t lastDts = INT64_MIN;
    std::int64_t hiddenFrames = 0;  // kept only so the first shown frame decodes
    double shownEnd = plan.presentationStart;

    const auto emit = [&](AVPacket* packet, double wallStart, double wallDts, double wallDuration) {
        packet->pts = std::llround((wallStart - plan.presentationStart) * outputTimescale);
        packet->dts = std::llround((wallDts - plan.presentationStart) * outputTimescale);
        if (packet->dts <= lastDts) packet->dts = lastDts + 1;
        if (packet->pts < packet->dts) packet->pts = packet->dts;
        lastDts = packet->dts;
        packet->duration = std::max<std::int64_t>(1, std::llround(wallDuration * outputTimescale));
        output->write(packet);
        if (wallStart < plan.presentationStart - 1e-6) ++hiddenFrames;
    };

    // Emits the frames held back before the window. The last of them is the picture on screen
    // when the window opens, so it is shown from the window's start: an edit list that began
    // between two frames would be read differently by different players (FFmpeg moves the whole
    // clip to the next frame), and with frames recorded only on change that can be most of a second.
    const auto showLeading = [&] {
        started = true;
        if (leading.empty()) return;
        for (auto held = leading.begin(); held + 1 != leading.end(); ++held) {
            emit(held->packet.get(), held->wall, held->wallDts, held->duration);
        }
        const TimedPacket& onScreen = leading.back();
        shownEnd = std::max(plan.presentationStart, std::min(onScreen.wall + onScreen.duration, plan.presentationEnd));
        emit(onScreen.packet.get(), plan.presentationStart, plan.presentationStart, shownEnd - plan.presentationStart);
        leading.clear();
    };

    for (const auto& run : runs) {
        auto input = openRun(run);
        const AVStream* stream = input->format->streams[0];
        if (!output) {
            output = std::make_unique<Output>(temporary, stream->codecpar);
            firstParameters = stream->codecpar;
        } else if (!sameEncoding(firstParameters, stream->codecpar)) {
            throw ClipExportError("The segments of " + run.front().initializationPath + " were encoded with other settings than " +
                                  runs.front().front().initializationPath + "; they cannot be joined without re-encoding.");
        }
        RunPackets packets(*input, run);
        while (auto timed = packets.next()) {
            AVPacket* packet = timed->packet.get();
            const double wall = timed->wall;
            if (wall >= plan.presentationEnd - 1e-6) break;
            const bool key = (packet->flags & AV_PKT_FLAG_KEY) != 0;
            if (!started && wall < plan.presentationStart - 1e-6) {
                // Only frames from the newest key frame on are needed to decode the first shown one.
                if (key) leading.clear();
                if (key || !leading.empty()) leading.push_back(std::move(*timed));
                continue;
            }
            if (!started) {
                if (!key && leading.empty()) continue;  // nothing decodable precedes it: wait for a key frame
                showLeading();
            }
            // The clip ends with the window, even when its last frame would hold longer.
            const double duration = std::min(timed->duration, plan.presentationEnd - wall);
            emit(packet, wall, timed->wallDts, duration);
            shownEnd = std::max(shownEnd, wall + duration);
        }
        if (!firstRun) firstRun = std::move(input);
    }
    // A window that lies wholly inside one held frame shows that frame.
    if (!started && !leading.empty()) showLeading();
    if (!output || output->frames() == 0) throw ClipExportError("The segments hold no frame inside the trade's window.");
    output->finish();
    const std::int64_t frames = output->frames();
    output.reset();
    std::error_code error;
    std::filesystem::rename(temporary, outputPath, error);
    if (error) throw ClipExportError("Cannot move the clip to " + outputPath + ": " + error.message());
    remover.keep = true;

    ClipRemuxResult result;
    result.durationSeconds = shownEnd - plan.presentationStart;
    result.frameCount = frames - hiddenFrames;
    result.hiddenFrameCount = hiddenFrames;
    result.byteCount = static_cast<std::int64_t>(std::filesystem::file_size(outputPath, error));
    return result;
}

}  // namespace halvex::client::ffmpeg
