#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavformat/avio.h>
#include <libavutil/frame.h>
#include <libavutil/mem.h>
#include <libswscale/swscale.h>
}

#include <memory>

namespace halvex::ffmpeg {

// Owners of the FFmpeg objects the encoder, the remuxer and the scaler allocate, so that a set-up
// failing half-way frees whatever was made before it. Each deleter calls the one function that
// frees its object the way it was made; none of them is ever called with null.

struct CodecContextFree {
    void operator()(AVCodecContext* context) const noexcept { avcodec_free_context(&context); }
};
using CodecContextPointer = std::unique_ptr<AVCodecContext, CodecContextFree>;

// A muxing context (avformat_alloc_output_context2) or one not yet given to avformat_open_input.
// Its `pb` is not closed: a custom I/O context has an owner of its own, a file opened with
// avio_open is closed by FileIOClose.
struct FormatContextFree {
    void operator()(AVFormatContext* context) const noexcept { avformat_free_context(context); }
};
using FormatContextPointer = std::unique_ptr<AVFormatContext, FormatContextFree>;

// A demuxing context that avformat_open_input opened.
struct InputFormatContextClose {
    void operator()(AVFormatContext* context) const noexcept { avformat_close_input(&context); }
};
using InputFormatContextPointer = std::unique_ptr<AVFormatContext, InputFormatContextClose>;

// A custom I/O context with its buffer, which FFmpeg may have replaced by one of another size.
struct IOContextFree {
    void operator()(AVIOContext* context) const noexcept {
        av_freep(&context->buffer);
        avio_context_free(&context);
    }
};
using IOContextPointer = std::unique_ptr<AVIOContext, IOContextFree>;

// A file opened with avio_open.
struct FileIOClose {
    void operator()(AVIOContext* context) const noexcept { avio_closep(&context); }
};
using FileIOPointer = std::unique_ptr<AVIOContext, FileIOClose>;

struct FrameFree {
    void operator()(AVFrame* frame) const noexcept { av_frame_free(&frame); }
};
using FramePointer = std::unique_ptr<AVFrame, FrameFree>;

struct PacketFree {
    void operator()(AVPacket* packet) const noexcept { av_packet_free(&packet); }
};
using PacketPointer = std::unique_ptr<AVPacket, PacketFree>;

struct ScalerContextFree {
    void operator()(SwsContext* context) const noexcept { sws_freeContext(context); }
};
using ScalerContextPointer = std::unique_ptr<SwsContext, ScalerContextFree>;

// A custom I/O context over a new buffer of `bufferSize` bytes (avio_alloc_context's other
// arguments as they are); null when memory runs out, with nothing left allocated.
template <typename Read, typename Write>
IOContextPointer allocateIOContext(int bufferSize, bool writable, void* opaque, Read read, Write write) {
    auto* buffer = static_cast<unsigned char*>(av_malloc(static_cast<std::size_t>(bufferSize)));
    if (!buffer) return nullptr;
    IOContextPointer context(avio_alloc_context(buffer, bufferSize, writable ? 1 : 0, opaque, read, write, nullptr));
    if (!context) av_free(buffer);
    return context;
}

}  // namespace halvex::ffmpeg
