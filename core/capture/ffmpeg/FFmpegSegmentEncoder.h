#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "core/capture/SegmentEncoder.h"
#include "core/media/ffmpeg/FFmpegOwners.h"

struct AVStream;

namespace halvex::ffmpeg {

// How libx264 spreads its work over the cores. On two cores with screen content, sliced
// low-latency encoding costs about 15-20 % less CPU per frame than frame threads at the same bit
// rate, for about 3 dB less PSNR (57-58 dB against 61 dB, both far above visible loss), and
// delivers each segment as soon as its last frame is taken: it is the default.
enum class EncoderThreading {
    slicedLowLatency,  // tune=zerolatency: sliced threads, no lookahead, one frame in flight
    frameThreads,      // frame-parallel threads with a 5-frame lookahead, still without B-frames
};

struct FFmpegSegmentEncoderOptions {
    std::string preset = "veryfast";
    EncoderThreading threading = EncoderThreading::slicedLowLatency;
    int encoderThreads = 0;         // 0: libx264 picks from the core count
    int scalerThreads = 1;          // libswscale slice threads for BGRA -> YUV 4:2:0; a second one did not
                                    // pay off on two cores next to libx264's own threads
    std::size_t inputCapacity = 8;  // frames waiting for the encoder thread before appends are refused: a
                                    // busy core delays x264 by a few frames at 60 fps without losing one

    bool operator==(const FFmpegSegmentEncoderOptions&) const = default;
};

// SegmentEncoder on FFmpeg: libswscale converts BGRA to YUV 4:2:0, libx264 encodes High-profile
// H.264 at the requested average bit rate without B-frames, forcing an IDR frame at every
// multiple of `segmentSeconds` on the media timeline, and the MP4 muxer writes fragmented MP4 into
// memory, one fragment flush per segment: the first flush gives ftyp+moov, each later one a
// moof+mdat that begins with the forced key frame.
//
// Encoding runs on the encoder's own thread behind a bounded input; `tryAppend` never waits.
class FFmpegSegmentEncoder : public SegmentEncoder {
public:
    // Opens the codec and prepares the muxer. Throws HalvexNativeError::writerFailed with
    // SegmentEncoderMessage::contentTypeUnavailable when the MP4 muxer is missing and
    // SegmentEncoderMessage::videoInputRejected when libx264 is missing or refuses the settings
    // (the FFmpeg detail is logged).
    FFmpegSegmentEncoder(const SegmentEncoderSettings& settings, FFmpegSegmentEncoderOptions options = {});
    ~FFmpegSegmentEncoder() override;
    FFmpegSegmentEncoder(const FFmpegSegmentEncoder&) = delete;
    FFmpegSegmentEncoder& operator=(const FFmpegSegmentEncoder&) = delete;

    static SegmentEncoderFactory factory(FFmpegSegmentEncoderOptions options = {});

    void setOutputHandler(OutputHandler handler) override;
    bool startWriting(MediaTime sessionStart) override;
    SegmentEncoderStatus status() const override { return status_.load(); }
    std::exception_ptr error() const override;
    SegmentAppendResult tryAppend(const SampleBuffer& sample) override;
    void finishWriting(std::function<void()> completion) override;
    void cancelWriting() override;

    // Media timeline ticks per second of the reports and the muxed track.
    static constexpr int timescale = 90'000;

private:
    struct PendingFrame {
        std::shared_ptr<const PixelBuffer> pixels;
        std::int64_t pts = 0;  // in `timescale` ticks from the session start
    };

    void run();
    void encode(PendingFrame& frame);
    // The reusable YUV picture, writable.
    void preparePicture();
    void convert(const PendingFrame& frame);
    void drainPackets();
    void handlePacket(AVPacket* packet);
    void writeHeldPacket(std::int64_t duration);
    void flushFragment(SegmentType type, std::int64_t endPts);
    void finishStream();
    void failWith(std::exception_ptr error);
    void deliver(SegmentType type, std::optional<SegmentReport> report);
    static int collectBytes(void* opaque, std::uint8_t* bytes, int size);

    SegmentEncoderSettings settings_;
    FFmpegSegmentEncoderOptions options_;
    std::int64_t segmentTicks_ = 0;
    std::int64_t nominalFrameTicks_ = 0;

    CodecContextPointer codec_;
    IOContextPointer io_;
    FormatContextPointer format_;  // its `pb` is `io_`, so it goes first
    AVStream* stream_ = nullptr;   // owned by `format_`
    ScalerContextPointer scaler_;
    int scalerWidth_ = 0;
    int scalerHeight_ = 0;
    FramePointer picture_;
    PacketPointer packet_;
    PacketPointer held_;  // the newest packet, kept until the next one gives its duration
    bool holding_ = false;

    // Encoder-thread state.
    std::string collected_;               // muxer output since the last fragment flush
    bool initializationDelivered_ = false;
    std::int64_t fragmentStartPts_ = 0;
    std::int64_t fragmentPackets_ = 0;
    std::int64_t nextBoundaryPts_ = 0;
    std::deque<std::int64_t> forcedKeyFrames_;
    std::int64_t lastEncodedPts_ = -1;
    std::int64_t lastFrameInterval_ = 0;

    // Caller-side state (the writer's queue).
    MediaTime sessionStart_;
    std::int64_t lastAcceptedPts_ = -1;
    OutputHandler handler_;

    std::atomic<SegmentEncoderStatus> status_{SegmentEncoderStatus::unknown};
    mutable std::mutex lock_;  // guards everything below
    std::condition_variable wake_;
    std::deque<PendingFrame> input_;
    bool finishRequested_ = false;
    bool cancelRequested_ = false;
    std::function<void()> completion_;
    std::exception_ptr error_;
    std::thread thread_;
};

}  // namespace halvex::ffmpeg
