#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "core/support/DescriptorWriter.h"

namespace halvex {

// The single writer of protocol lines on one channel. Any thread may write: the line is encoded on
// the caller's thread and queued, and a thread owned by the output writes the queue in order, so
// lines never interleave and no caller (the capture engine's sample queue above all) ever waits
// on the client.
//
// When the client falls behind, that is when the queue would pass its byte budget, the output
// sheds what a newer line makes worthless until the queue is empty again: previews are dropped
// (queued ones too), and a status line replaces the older one of its kind still queued, taking
// its place at the back so that the kept lines keep their order. Responses and every other event
// are never dropped, even beyond the budget. Both edges of such an episode are logged once.
class ProtocolOutput {
public:
    // What may happen to a line while the client is behind.
    enum class LineKind {
        required,            // responses, hello, trade, segment and error events
        preview,             // "capture-preview": dropped
        captureStatus,       // "capture-status": the newest one queued replaces the older
        chartWatcherStatus,  // "chart-watcher-status": likewise
    };

    struct Limits {
        // A preview is 40 to 80 KB of Base64 every 0.4 s and everything else is small: 4 MiB lets
        // a client pause for several seconds (a busy UI thread, a debugger stop) and lose nothing,
        // and bounds what a client that stops reading costs in previews and status lines.
        std::size_t queueBytes = 4 << 20;
        // How long close() waits for a client to read what is still queued before giving it up,
        // so that a client that never reads cannot keep the helper alive.
        double closeSeconds = 5.0;
    };

    // Does not own `descriptor` and never closes it; starts the writer thread.
    static std::shared_ptr<ProtocolOutput> create(int descriptor);
    static std::shared_ptr<ProtocolOutput> create(int descriptor, Limits limits);
    // close(), when it has not been called.
    ~ProtocolOutput();
    ProtocolOutput(const ProtocolOutput&) = delete;
    ProtocolOutput& operator=(const ProtocolOutput&) = delete;

    // Encodes compactly and queues the line; returns without waiting on the descriptor. A value
    // that cannot be encoded is logged ("Could not encode a protocol envelope: …") and dropped; a
    // line the descriptor refuses is dropped quietly; after close() every line is dropped.
    void write(const nlohmann::json& envelope, LineKind kind = LineKind::required);

    // Waits until every queued line has been written (or refused) or `timeoutSeconds` pass; true
    // when nothing is left.
    bool flush(double timeoutSeconds);

    // Waits up to Limits::closeSeconds for the queue to be written, then gives up on the client
    // (logging how many lines it never read) and ends the writer thread. Called at the end of a
    // channel, before its descriptor is closed. Safe to call twice; not from the writer thread.
    void close();

private:
    struct Line {
        std::string bytes;
        LineKind kind;
    };

    ProtocolOutput(int descriptor, Limits limits);
    void run();
    // Enters an episode of falling behind: drops the queued previews and all but the newest
    // status line of each kind. Called with lock_ held.
    void shed();

    const Limits limits_;
    DescriptorWriter writer_;
    std::mutex lock_;
    std::condition_variable changed_;
    // Guarded by lock_, like every field below. The budget counts the line being written too.
    std::deque<Line> queue_;
    std::size_t queuedBytes_ = 0;
    bool writing_ = false;
    bool behind_ = false;
    std::size_t droppedPreviews_ = 0;
    std::size_t coalescedStatuses_ = 0;
    bool closed_ = false;
    std::thread thread_;
};

}  // namespace halvex
