/*
 * Encodes BGRA frames to H.264 with libx264 and muxes them into fragmented MP4 held in memory,
 * passing each fragment's bytes to the output handler. The constructor opens the codec and the
 * muxer. startWriting writes the header and starts a worker thread. tryAppend puts frames into a
 * bounded deque under lock_, and run takes them off, then converts, encodes and drains packets.
 * handlePacket holds each packet until the next one gives its duration, and cuts a fragment at
 * each forced key frame. finishWriting lets the thread flush the encoder and write the last
 * fragment before the completion runs, while cancelWriting empties the input and suppresses any
 * further delivery.
 */
#include "core/capture/ffmpeg/FFmpegSegmentEncoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cmath>
#include <mutex>
#include <utility>

#include "core/media/ffmpeg/FFmpegError.h"
#include "core/media/libyuv/YUVConversion.h"
#include "core/support/DetailedError.h"
#include "core/support/HalvexNativeError.h"
#include "core/support/NativeLog.h"
#include "core/support/PlatformError.h"

namespace halvex::ffmpeg {
namespace {

// The AVIO buffer size: muxer output reaches collectBytes when this buffer fills or when
// avio_flush is called.
constexpr int ioBufferSize = 64 * 1024;
// Fragments are cut only where we flush; the trailer (mfra) and per-fragment sidx would be bytes
// that belong to no segment.
constexpr const char* fragmentedFlags = "+frag_custom+dash+delay_moov+skip_sidx+skip_trailer";

// Only the generic message reaches the caller; the FFmpeg detail goes to the log alone.
[[noreturn]] void refuseSetUp(const char* message, const PlatformError& detail) {
    halvexNativeLog(std::string(message) + " " + halvexDetailedError(detail));
    throw HalvexNativeError::writerFailed(message);
}

// Any option that libx264's private context refuses ends construction, and the log message names
// the key and value that failed.
void setOption(void* object, const char* key, const std::string& value) {
    const int result = av_opt_set(object, key, value.c_str(), 0);
    if (result < 0) {
        refuseSetUp(SegmentEncoderMessage::videoInputRejected,
                    ffmpegError(result, std::string("libx264 option ") + key + "=" + value));
    }
}

// The free callback of the AVBuffer made in convert: it deletes the heap-held shared_ptr, which
// releases the capture's pixel buffer.
void releasePixels(void* opaque, std::uint8_t*) { delete static_cast<std::shared_ptr<const PixelBuffer>*>(opaque); }

}  // namespace

FFmpegSegmentEncoder::FFmpegSegmentEncoder(const SegmentEncoderSettings& settings, FFmpegSegmentEncoderOptions options)
    : settings_(settings), options_(std::move(options)) {
    // libx264 prints its statistics at the informational level onto standard error, which is
    // the helper's log; only FFmpeg's errors belong there.
    static std::once_flag quietLibraries;
    // The log level is global to FFmpeg, so it is lowered once per process, and only when it is
    // more verbose than errors.
    std::call_once(quietLibraries, [] {
        if (av_log_get_level() > AV_LOG_ERROR) av_log_set_level(AV_LOG_ERROR);
    });

    // A non-positive fps falls back to 30. With segmentSeconds 2.0, segmentTicks_ is 180000, and
    // at 30 fps nominalFrameTicks_ is 90000/30 = 3000.
    const std::int64_t fps = settings_.fps > 0 ? settings_.fps : 30;
    segmentTicks_ = std::max<std::int64_t>(1, std::llround(settings_.segmentSeconds * timescale));
    nominalFrameTicks_ = std::max<std::int64_t>(1, timescale / fps);

    const AVOutputFormat* container = av_guess_format("mp4", nullptr, nullptr);
    if (!container) {
        halvexNativeLog(std::string(SegmentEncoderMessage::contentTypeUnavailable) + " FFmpeg has no mp4 muxer.");
        throw HalvexNativeError::writerFailed(SegmentEncoderMessage::contentTypeUnavailable);
    }
    const AVCodec* encoder = avcodec_find_encoder_by_name("libx264");
    if (!encoder) refuseSetUp(SegmentEncoderMessage::videoInputRejected, PlatformError(errorDomain, 0, "libx264 is not available"));
    // 4:2:0 chroma halves both dimensions, so odd sizes are refused; for example, a width of 1921
    // throws here.
    if (settings_.width <= 0 || settings_.height <= 0 || settings_.width % 2 || settings_.height % 2 ||
        settings_.width > 16384 || settings_.height > 16384) {
        refuseSetUp(SegmentEncoderMessage::videoInputRejected,
                    PlatformError(errorDomain, AVERROR(EINVAL), "4:2:0 H.264 needs an even size up to 16384")
                        .withField("width", std::to_string(settings_.width))
                        .withField("height", std::to_string(settings_.height)));
    }

    // Everything allocated below has an owner at once, so a refusal half-way frees it all.
    codec_.reset(avcodec_alloc_context3(encoder));
    if (!codec_) {
        refuseSetUp(SegmentEncoderMessage::videoInputRejected, ffmpegError(AVERROR(ENOMEM), "libx264 context"));
    }
    codec_->width = static_cast<int>(settings_.width);
    codec_->height = static_cast<int>(settings_.height);
    codec_->pix_fmt = AV_PIX_FMT_YUV420P;
    // Limited range and the BT.601 matrix are tagged so that they match what the converters below
    // produce.
    codec_->color_range = AVCOL_RANGE_MPEG;
    codec_->colorspace = AVCOL_SPC_SMPTE170M;  // BT.601, the matrix of both colour converters
    codec_->time_base = AVRational{1, timescale};
    codec_->framerate = AVRational{static_cast<int>(fps), 1};
    codec_->bit_rate = settings_.averageBitRate;
    // With no B-frames, packets leave the encoder in presentation order, which handlePacket relies
    // on to derive durations.
    codec_->max_b_frames = 0;
    // Key frames come from the forced IDR at each segment boundary; the natural interval is kept
    // well above one segment so a faster-than-nominal capture does not add extra ones.
    codec_->gop_size = static_cast<int>(std::max<std::int64_t>(1, std::llround(settings_.segmentSeconds * fps)) * 2);
    codec_->thread_count = options_.encoderThreads;
    // Global headers put the parameter sets into the codec extradata, which the MP4 muxer writes
    // into the moov.
    codec_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    setOption(codec_->priv_data, "preset", options_.preset);
    setOption(codec_->priv_data, "profile", "high");
    setOption(codec_->priv_data, "forced-idr", "1");
    // Sliced low latency tunes for zerolatency. Otherwise frame threads with a 5-frame lookahead
    // are used, as the options enum describes.
    if (options_.threading == EncoderThreading::slicedLowLatency) {
        setOption(codec_->priv_data, "tune", "zerolatency");
    } else {
        codec_->thread_type = FF_THREAD_FRAME;
        setOption(codec_->priv_data, "rc-lookahead", "5");
    }
    if (const int result = avcodec_open2(codec_.get(), encoder, nullptr); result < 0) {
        refuseSetUp(SegmentEncoderMessage::videoInputRejected, ffmpegError(result, "avcodec_open2 libx264"));
    }

    AVFormatContext* muxer = nullptr;
    const int allocated = avformat_alloc_output_context2(&muxer, container, nullptr, nullptr);
    // format_ takes the context before the check, so a failed allocation still frees whatever was
    // returned.
    format_.reset(muxer);
    if (allocated < 0 || !format_) {
        refuseSetUp(SegmentEncoderMessage::contentTypeUnavailable, PlatformError(errorDomain, 0, "mp4 muxer context"));
    }
    io_ = allocateIOContext(ioBufferSize, true, this, nullptr, &FFmpegSegmentEncoder::collectBytes);
    if (!io_) {
        refuseSetUp(SegmentEncoderMessage::contentTypeUnavailable, ffmpegError(AVERROR(ENOMEM), "mp4 muxer output"));
    }
    format_->pb = io_.get();
    // The custom IO flag tells libavformat that pb belongs to the caller, so io_ frees it instead
    // of the muxer.
    format_->flags |= AVFMT_FLAG_CUSTOM_IO;
    stream_ = avformat_new_stream(format_.get(), nullptr);
    if (!stream_ || avcodec_parameters_from_context(stream_->codecpar, codec_.get()) < 0) {
        refuseSetUp(SegmentEncoderMessage::videoInputRejected, PlatformError(errorDomain, 0, "mp4 video track"));
    }
    // The muxer may change the stream time base when it writes the header, which is why
    // writeHeldPacket rescales from the codec's base.
    stream_->time_base = codec_->time_base;
    stream_->avg_frame_rate = codec_->framerate;

    picture_.reset(av_frame_alloc());
    packet_.reset(av_packet_alloc());
    held_.reset(av_packet_alloc());
    if (!picture_ || !packet_ || !held_) {
        refuseSetUp(SegmentEncoderMessage::videoInputRejected, ffmpegError(AVERROR(ENOMEM), "frame and packets"));
    }
}

FFmpegSegmentEncoder::~FFmpegSegmentEncoder() {
    // finishRequested_ is read under lock_ because the encoder thread and other callers share it.
    bool finishing;
    {
        std::lock_guard guard(lock_);
        finishing = finishRequested_;
    }
    // A finish already asked for runs to its completion; anything else is abandoned.
    if (!finishing) cancelWriting();
    // The thread uses the FFmpeg objects, which the members' owners free after this.
    if (thread_.joinable()) thread_.join();
}

// Each call of the returned factory builds a new encoder with the same options, so construction
// errors surface at the factory call.
SegmentEncoderFactory FFmpegSegmentEncoder::factory(FFmpegSegmentEncoderOptions options) {
    return [options](const SegmentEncoderSettings& settings) -> std::shared_ptr<SegmentEncoder> {
        return std::make_shared<FFmpegSegmentEncoder>(settings, options);
    };
}

void FFmpegSegmentEncoder::setOutputHandler(OutputHandler handler) { handler_ = std::move(handler); }

std::exception_ptr FFmpegSegmentEncoder::error() const {
    std::lock_guard guard(lock_);
    return error_;
}

// Only the first error is kept. The pending input is dropped so that run can reach finish or
// cancel without encoding more.
void FFmpegSegmentEncoder::failWith(std::exception_ptr error) {
    {
        std::lock_guard guard(lock_);
        if (!error_) error_ = std::move(error);
        input_.clear();
    }
    status_ = SegmentEncoderStatus::failed;
}

bool FFmpegSegmentEncoder::startWriting(MediaTime sessionStart) {
    // Writing starts only from the unknown status, so a second call or a non-numeric start fails
    // the encoder.
    if (status_ != SegmentEncoderStatus::unknown || !sessionStart.isNumeric()) {
        failWith(std::make_exception_ptr(PlatformError(errorDomain, AVERROR(EINVAL), "the output was already started or the start time is not a number")));
        return false;
    }
    AVDictionary* muxerOptions = nullptr;
    av_dict_set(&muxerOptions, "movflags", fragmentedFlags, 0);
    const int result = avformat_write_header(format_.get(), &muxerOptions);
    av_dict_free(&muxerOptions);
    if (result < 0) {
        failWith(std::make_exception_ptr(ffmpegError(result, "avformat_write_header")));
        return false;
    }
    sessionStart_ = sessionStart;
    status_ = SegmentEncoderStatus::writing;
    // The thread starts only after the header is written and the status is writing, so run never
    // sees an unstarted muxer.
    thread_ = std::thread([this] { run(); });
    return true;
}

SegmentAppendResult FFmpegSegmentEncoder::tryAppend(const SampleBuffer& sample) {
    // The reason is stored as error_ without changing status_, and the frame is refused.
    const auto reject = [this](const std::string& why) {
        std::lock_guard guard(lock_);
        error_ = std::make_exception_ptr(PlatformError(errorDomain, AVERROR(EINVAL), why));
        return SegmentAppendResult::rejected;
    };
    if (status_ != SegmentEncoderStatus::writing) return reject("the encoder is not writing");
    if (!sample.pixelBuffer || sample.pixelBuffer->pixelFormat() != PixelFormat::bgra) {
        return reject("the sample has no BGRA pixel buffer");
    }
    // Frame times are ticks from the session start. Each must be strictly later than the last
    // accepted one, starting from -1, so a time before the session start is refused, as is a
    // repeated time.
    const MediaTime offset = (sample.presentationTime - sessionStart_).convertedTo(timescale);
    if (!offset.isNumeric() || offset.value <= lastAcceptedPts_) {
        return reject("the presentation time does not follow the previous frame's");
    }
    {
        std::lock_guard guard(lock_);
        // After a finish or cancel request, frames are refused without recording an error.
        if (finishRequested_ || cancelRequested_) return SegmentAppendResult::rejected;
        // When inputCapacity frames are waiting (8 by default), the caller gets notReady instead
        // of blocking.
        if (input_.size() >= options_.inputCapacity) return SegmentAppendResult::notReady;
        input_.push_back(PendingFrame{sample.pixelBuffer, offset.value});
    }
    lastAcceptedPts_ = offset.value;
    wake_.notify_one();
    return SegmentAppendResult::accepted;
}

void FFmpegSegmentEncoder::finishWriting(std::function<void()> completion) {
    {
        std::lock_guard guard(lock_);
        if (finishRequested_ || cancelRequested_) return;
        finishRequested_ = true;
        completion_ = std::move(completion);
    }
    // With no thread, nothing can be queued, so the completion runs synchronously on the caller's
    // thread.
    if (!thread_.joinable()) {
        // Never started: nothing to drain.
        if (status_ != SegmentEncoderStatus::failed) status_ = SegmentEncoderStatus::completed;
        // Taking completion_ out of the member means it can run at most once.
        auto done = std::exchange(completion_, nullptr);
        if (done) done();
        return;
    }
    wake_.notify_one();
}

void FFmpegSegmentEncoder::cancelWriting() {
    {
        std::lock_guard guard(lock_);
        if (cancelRequested_) return;
        cancelRequested_ = true;
        completion_ = nullptr;
        input_.clear();
    }
    wake_.notify_one();
    // The join is skipped when cancel runs on the encoder thread itself, for example from the
    // output handler, because joining itself would throw.
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
    status_ = SegmentEncoderStatus::cancelled;
}

void FFmpegSegmentEncoder::run() {
    while (true) {
        PendingFrame frame;
        {
            std::unique_lock guard(lock_);
            // A cancel is checked first, so it wins over both pending frames and a finish request.
            wake_.wait(guard, [this] { return cancelRequested_ || finishRequested_ || !input_.empty(); });
            if (cancelRequested_) return;
            if (input_.empty()) break;  // finish requested and everything taken is encoded
            frame = std::move(input_.front());
            input_.pop_front();
        }
        // After a failure, frames still queued are taken off and skipped.
        if (status_ == SegmentEncoderStatus::failed) continue;
        try {
            encode(frame);
        } catch (const PlatformError& error) {
            failWith(std::make_exception_ptr(error));
        }
    }
    // The stream is finalized only if encoding has not failed. Either way the completion runs,
    // unless a cancel arrived meanwhile.
    if (status_ != SegmentEncoderStatus::failed) {
        try {
            finishStream();
            status_ = SegmentEncoderStatus::completed;
        } catch (const PlatformError& error) {
            failWith(std::make_exception_ptr(error));
        }
    }
    std::function<void()> completion;
    {
        std::lock_guard guard(lock_);
        // A cancel clears completion_ too, but this check keeps a cancel that arrives after
        // finishStream from running the completion.
        if (cancelRequested_) return;
        completion = std::exchange(completion_, nullptr);
    }
    if (completion) completion();
}

void FFmpegSegmentEncoder::preparePicture() {
    int result = 0;
    // The first call allocates the planes at the codec size; later calls reuse them, and a copy is
    // made only if the codec still references them.
    if (!picture_->buf[0]) {
        picture_->width = codec_->width;
        picture_->height = codec_->height;
        picture_->format = AV_PIX_FMT_YUV420P;
        result = av_frame_get_buffer(picture_.get(), 0);
    } else {
        // The codec may still hold the previous picture.
        result = av_frame_make_writable(picture_.get());
    }
    if (result < 0) throw ffmpegError(result, "av_frame_get_buffer");
}

void FFmpegSegmentEncoder::convert(const PendingFrame& frame) {
    const PixelBuffer& pixels = *frame.pixels;
    // tryAppend has already required BGRA; here only a size that differs from the codec's takes
    // the scaler path.
    if (pixels.width() == codec_->width && pixels.height() == codec_->height && pixels.pixelFormat() == PixelFormat::bgra) {
        // The common case, no scaling: libyuv's converter is several times faster than libswscale's
        // generic path, with the same BT.601 limited-range matrix.
        preparePicture();
        const I420Planes planes{picture_->data[0], picture_->linesize[0], picture_->data[1], picture_->linesize[1],
                                picture_->data[2], picture_->linesize[2], codec_->width,        codec_->height};
        if (!convertBGRAToI420(pixels.view(), planes)) throw ffmpegError(AVERROR(EINVAL), "ARGBToI420");
        return;
    }
    // The scaler is rebuilt whenever the source size changes, and it is kept while the size stays
    // the same.
    if (!scaler_ || scalerWidth_ != pixels.width() || scalerHeight_ != pixels.height()) {
        // A source that changes size mid-stream is scaled to the configured size.
        scaler_.reset(sws_alloc_context());
        if (!scaler_) throw ffmpegError(AVERROR(ENOMEM), "sws_alloc_context");
        SwsContext* scaler = scaler_.get();
        av_opt_set_int(scaler, "srcw", pixels.width(), 0);
        av_opt_set_int(scaler, "srch", pixels.height(), 0);
        av_opt_set_int(scaler, "src_format", AV_PIX_FMT_BGRA, 0);
        av_opt_set_int(scaler, "dstw", codec_->width, 0);
        av_opt_set_int(scaler, "dsth", codec_->height, 0);
        av_opt_set_int(scaler, "dst_format", AV_PIX_FMT_YUV420P, 0);
        av_opt_set_int(scaler, "sws_flags", SWS_BILINEAR, 0);
        av_opt_set_int(scaler, "threads", options_.scalerThreads, 0);
        if (const int result = sws_init_context(scaler, nullptr, nullptr); result < 0) {
            // A context that fails to initialize is dropped, so the next frame tries to build it
            // again.
            scaler_.reset();
            throw ffmpegError(result, "sws_init_context");
        }
        scalerWidth_ = pixels.width();
        scalerHeight_ = pixels.height();
    }

    // The source frame refers to the capture's pixels (kept alive by the buffer's reference)
    // rather than copying them.
    FramePointer source(av_frame_alloc());
    if (!source) throw ffmpegError(AVERROR(ENOMEM), "av_frame_alloc");
    // The owner stays in the unique_ptr until av_buffer_create succeeds, so a failure there still
    // releases the reference.
    auto owner = std::make_unique<std::shared_ptr<const PixelBuffer>>(frame.pixels);
    source->buf[0] = av_buffer_create(const_cast<std::uint8_t*>(pixels.data()), static_cast<int>(pixels.byteCount()),
                                      &releasePixels, owner.get(), AV_BUFFER_FLAG_READONLY);
    if (!source->buf[0]) throw ffmpegError(AVERROR(ENOMEM), "av_buffer_create");
    owner.release();  // the buffer's free callback deletes it now
    source->data[0] = source->buf[0]->data;
    source->linesize[0] = static_cast<int>(pixels.bytesPerRow());
    source->width = pixels.width();
    source->height = pixels.height();
    source->format = AV_PIX_FMT_BGRA;

    preparePicture();
    if (const int result = sws_scale_frame(scaler_.get(), picture_.get(), source.get()); result < 0) {
        throw ffmpegError(result, "sws_scale_frame");
    }
}

void FFmpegSegmentEncoder::encode(PendingFrame& frame) {
    convert(frame);
    // The capture pool gets its buffer back now rather than after x264 has encoded the picture.
    frame.pixels.reset();
    picture_->pts = frame.pts;
    picture_->pict_type = AV_PICTURE_TYPE_NONE;
    picture_->key_frame = 0;
    // The first frame and any frame at or past the next boundary become I-frames, which forced-idr
    // makes IDRs. For example, pts 185000 with 180000-tick segments sets the next boundary to
    // 360000.
    if (lastEncodedPts_ < 0 || frame.pts >= nextBoundaryPts_) {
        picture_->pict_type = AV_PICTURE_TYPE_I;
        picture_->key_frame = 1;
        // The first key frame opens the first fragment, so only later boundaries are queued for
        // handlePacket to cut at.
        if (lastEncodedPts_ >= 0) forcedKeyFrames_.push_back(frame.pts);
        nextBoundaryPts_ = (frame.pts / segmentTicks_ + 1) * segmentTicks_;
    }
    if (lastEncodedPts_ >= 0) lastFrameInterval_ = frame.pts - lastEncodedPts_;
    lastEncodedPts_ = frame.pts;
    if (const int result = avcodec_send_frame(codec_.get(), picture_.get()); result < 0) throw ffmpegError(result, "avcodec_send_frame");
    drainPackets();
}

void FFmpegSegmentEncoder::drainPackets() {
    while (true) {
        const int result = avcodec_receive_packet(codec_.get(), packet_.get());
        // EAGAIN means the encoder needs more input, and EOF follows the flush in finishStream;
        // both end the drain normally.
        if (result == AVERROR(EAGAIN) || result == AVERROR_EOF) return;
        if (result < 0) throw ffmpegError(result, "avcodec_receive_packet");
        handlePacket(packet_.get());
        av_packet_unref(packet_.get());
    }
}

void FFmpegSegmentEncoder::handlePacket(AVPacket* packet) {
    if (holding_) {
        // Without B-frames packets come in presentation order, so the next packet's time is the
        // held one's end: fragments are then exactly contiguous.
        writeHeldPacket(packet->pts - held_->pts);
        while (!forcedKeyFrames_.empty() && forcedKeyFrames_.front() < packet->pts) forcedKeyFrames_.pop_front();
        const bool boundary = !forcedKeyFrames_.empty() && forcedKeyFrames_.front() == packet->pts;
        if (boundary) forcedKeyFrames_.pop_front();
        // The held frame is already written, so the flush ends the fragment exactly at this key
        // packet's pts, and this packet, held next, opens the following fragment.
        if (boundary && (packet->flags & AV_PKT_FLAG_KEY) && fragmentPackets_ > 0) {
            flushFragment(SegmentType::separable, packet->pts);
        }
    }
    av_packet_unref(held_.get());
    av_packet_move_ref(held_.get(), packet);
    holding_ = true;
}

void FFmpegSegmentEncoder::writeHeldPacket(std::int64_t duration) {
    // Duration is at least one tick, even if two packets share a time.
    held_->duration = std::max<std::int64_t>(1, duration);
    held_->stream_index = stream_->index;
    const std::int64_t pts = held_->pts;
    // The fragment's start is recorded in codec ticks before rescaling, and it is later used for
    // the report.
    if (fragmentPackets_ == 0) fragmentStartPts_ = pts;
    av_packet_rescale_ts(held_.get(), codec_->time_base, stream_->time_base);
    const int result = av_write_frame(format_.get(), held_.get());
    av_packet_unref(held_.get());
    holding_ = false;
    if (result < 0) throw ffmpegError(result, "av_write_frame");
    ++fragmentPackets_;
    // fragmentPackets_ is not reset for the initialization, so the first sample stays counted in
    // the fragment being filled.
    if (!initializationDelivered_) {
        // With delay_moov the first flush after the first sample yields ftyp+moov only; the
        // sample stays in the fragment being filled.
        flushFragment(SegmentType::initialization, 0);
    }
}

void FFmpegSegmentEncoder::flushFragment(SegmentType type, std::int64_t endPts) {
    // A null packet makes the muxer flush the fragment. avio_flush then pushes every buffered byte
    // into collected_ before deliver takes it.
    const int result = av_write_frame(format_.get(), nullptr);
    if (result < 0) throw ffmpegError(result, "fragment flush");
    avio_flush(io_.get());
    if (type == SegmentType::initialization) {
        initializationDelivered_ = true;
        deliver(type, std::nullopt);
        return;
    }
    SegmentReport report;
    // The report gives the fragment's duration and then its start in 90 kHz ticks. For example,
    // start 0 and end 180000 give a duration of 180000.
    report.trackReports.push_back({MediaTime::make(endPts - fragmentStartPts_, timescale),
                                   MediaTime::make(fragmentStartPts_, timescale)});
    fragmentPackets_ = 0;
    fragmentStartPts_ = endPts;
    deliver(type, std::move(report));
}

void FFmpegSegmentEncoder::finishStream() {
    // A null frame asks libx264 for its delayed packets.
    if (const int result = avcodec_send_frame(codec_.get(), nullptr); result < 0) throw ffmpegError(result, "encoder flush");
    drainPackets();
    if (holding_) {
        // The last packet has no successor, so it takes the previous frame interval. For example,
        // frames every 3000 ticks give 3000, and a single frame takes nominalFrameTicks_.
        const std::int64_t duration = lastFrameInterval_ > 0 ? lastFrameInterval_ : nominalFrameTicks_;
        const std::int64_t end = held_->pts + duration;
        writeHeldPacket(duration);
        flushFragment(SegmentType::separable, end);
    }
    const int result = av_write_trailer(format_.get());
    avio_flush(io_.get());
    collected_.clear();  // trailer bytes belong to no segment
    if (result < 0) throw ffmpegError(result, "av_write_trailer");
}

void FFmpegSegmentEncoder::deliver(SegmentType type, std::optional<SegmentReport> report) {
    // collected_ is emptied before the checks, so bytes dropped on cancel or when there is no
    // handler never leak into the next segment.
    std::string bytes = std::exchange(collected_, std::string());
    if (bytes.empty()) return;
    {
        std::lock_guard guard(lock_);
        // Cancellation is checked under lock_, but the handler is called outside it.
        if (cancelRequested_) return;
    }
    if (handler_) handler_(std::move(bytes), type, std::move(report));
}

// The AVIO write callback appends everything and reports the whole size as written, so the muxer
// never sees a short write.
int FFmpegSegmentEncoder::collectBytes(void* opaque, std::uint8_t* bytes, int size) {
    static_cast<FFmpegSegmentEncoder*>(opaque)->collected_.append(reinterpret_cast<const char*>(bytes),
                                                                   static_cast<std::size_t>(size));
    return size;
}

}  // namespace halvex::ffmpeg
