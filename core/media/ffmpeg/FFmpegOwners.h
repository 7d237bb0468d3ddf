#pragma once

#include <cstdint>
#include <memory>

struct AVCodecContext;
struct AVFormatContext;
struct AVFrame;
struct AVIOContext;
struct AVPacket;
struct SwsContext;

namespace halvex::ffmpeg {

// Owners of the FFmpeg objects the encoder, the remuxer and the scaler allocate, so that a set-up
// failing half-way frees whatever was made before it. Each deleter calls the one function that
// frees its object the way it was made; none of them is ever called with null. The FFmpeg headers
// stay out of this one, so owning a context does not bring FFmpeg into every includer.

struct CodecContextFree {
    void operator()(AVCodecContext* context) const noexcept;
};
using CodecContextPointer = std::unique_ptr<AVCodecContext, CodecContextFree>;

// A muxing context (avformat_alloc_output_context2) or one not yet given to avformat_open_input.
// Its `pb` is not closed: a custom I/O context has an owner of its own, a file opened with
// avio_open is closed by FileIOClose.
struct FormatContextFree {
    void operator()(AVFormatContext* context) const noexcept;
};
using FormatContextPointer = std::unique_ptr<AVFormatContext, FormatContextFree>;

// A demuxing context that avformat_open_input opened.
struct InputFormatContextClose {
    void operator()(AVFormatContext* context) const noexcept;
};
using InputFormatContextPointer = std::unique_ptr<AVFormatContext, InputFormatContextClose>;

// A custom I/O context with its buffer, which FFmpeg may have replaced by one of another size.
struct IOContextFree {
    void operator()(AVIOContext* context) const noexcept;
};
using IOContextPointer = std::unique_ptr<AVIOContext, IOContextFree>;

// A file opened with avio_open.
struct FileIOClose {
    void operator()(AVIOContext* context) const noexcept;
};
using FileIOPointer = std::unique_ptr<AVIOContext, FileIOClose>;

struct FrameFree {
    void operator()(AVFrame* frame) const noexcept;
};
using FramePointer = std::unique_ptr<AVFrame, FrameFree>;

struct PacketFree {
    void operator()(AVPacket* packet) const noexcept;
};
using PacketPointer = std::unique_ptr<AVPacket, PacketFree>;

struct ScalerContextFree {
    void operator()(SwsContext* context) const noexcept;
};
using ScalerContextPointer = std::unique_ptr<SwsContext, ScalerContextFree>;

// A custom I/O context over a new buffer of `bufferSize` bytes (avio_alloc_context's other
// arguments as they are); null when memory runs out, with nothing left allocated.
IOContextPointer allocateIOContext(int bufferSize, bool writable, void* opaque,
                                   int (*read)(void* opaque, std::uint8_t* buffer, int size),
                                   int (*write)(void* opaque, std::uint8_t* buffer, int size));

}  // namespace halvex::ffmpeg
