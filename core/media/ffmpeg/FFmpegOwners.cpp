/*
 * Supplies deleters that let smart pointers release FFmpeg objects with the matching library call,
 * plus a helper that builds a custom I/O context together with its buffer. Several of these free
 * calls take the address of the pointer and null it, so each deleter passes the address of its own
 * parameter.
 */
#include "core/media/ffmpeg/FFmpegOwners.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavformat/avio.h>
#include <libavutil/frame.h>
#include <libavutil/mem.h>
#include <libswscale/swscale.h>
}

namespace halvex::ffmpeg {

void CodecContextFree::operator()(AVCodecContext* context) const noexcept { avcodec_free_context(&context); }

void FormatContextFree::operator()(AVFormatContext* context) const noexcept { avformat_free_context(context); }

// A format context opened for reading is released with avformat_close_input, which also closes its
// input.
void InputFormatContextClose::operator()(AVFormatContext* context) const noexcept { avformat_close_input(&context); }

void IOContextFree::operator()(AVIOContext* context) const noexcept {
    // avio_context_free does not free the I/O buffer, and FFmpeg may have replaced the original,
    // so it is freed first through context->buffer.
    av_freep(&context->buffer);
    avio_context_free(&context);
}

void FileIOClose::operator()(AVIOContext* context) const noexcept { avio_closep(&context); }

void FrameFree::operator()(AVFrame* frame) const noexcept { av_frame_free(&frame); }

void PacketFree::operator()(AVPacket* packet) const noexcept { av_packet_free(&packet); }

void ScalerContextFree::operator()(SwsContext* context) const noexcept { sws_freeContext(context); }

IOContextPointer allocateIOContext(int bufferSize, bool writable, void* opaque,
                                   int (*read)(void* opaque, std::uint8_t* buffer, int size),
                                   int (*write)(void* opaque, std::uint8_t* buffer, int size)) {
    auto* buffer = static_cast<unsigned char*>(av_malloc(static_cast<std::size_t>(bufferSize)));
    if (!buffer) return nullptr;
    IOContextPointer context(avio_alloc_context(buffer, bufferSize, writable ? 1 : 0, opaque, read, write, nullptr));
    // Without a context the buffer is still owned here and is freed; on success it goes with the
    // context and IOContextFree releases it.
    if (!context) av_free(buffer);
    return context;
}

}  // namespace halvex::ffmpeg
