/*
 * Queues protocol lines and writes them to one descriptor from one background thread, so write()
 * never waits on a slow client. write() encodes an envelope, adds a line feed and queues it under
 * lock_, and run() writes from the front with the lock released. When the queued bytes would pass
 * the budget, the output falls behind. Queued previews and older status lines are shed, new
 * previews are dropped, and a new status line replaces the queued one of its kind. Required lines
 * are always kept. The episode ends when the queue drains or close() gives up.
 */
#include "helper/entry/ProtocolOutput.h"

#include <chrono>
#include <cstdio>

#include "core/support/JSONEncoding.h"
#include "core/support/NativeLog.h"
#include "core/support/SignalFreeThread.h"

namespace halvex {
namespace {

// For example (3, 1) gives "3 preview lines were dropped and 1 status lines replaced by newer
// ones."
std::string episodeSummary(std::size_t droppedPreviews, std::size_t coalescedStatuses) {
    return std::to_string(droppedPreviews) + " preview lines were dropped and " + std::to_string(coalescedStatuses) +
           " status lines replaced by newer ones.";
}

}  // namespace

std::shared_ptr<ProtocolOutput> ProtocolOutput::create(int descriptor) { return create(descriptor, Limits{}); }

std::shared_ptr<ProtocolOutput> ProtocolOutput::create(int descriptor, Limits limits) {
    return std::shared_ptr<ProtocolOutput>(new ProtocolOutput(descriptor, limits));
}

ProtocolOutput::ProtocolOutput(int descriptor, Limits limits) : limits_(limits), writer_(descriptor) {
    thread_ = startSignalFreeThread([this] { run(); });
}

ProtocolOutput::~ProtocolOutput() { close(); }

void ProtocolOutput::write(const nlohmann::json& envelope, LineKind kind) {
    std::string bytes;
    try {
        bytes = halvexEncodeCompact(envelope);
    } catch (const std::exception& error) {
        halvexNativeLog(std::string("Could not encode a protocol envelope: ") + error.what());
        // A line that cannot be encoded is logged and dropped, and nothing is queued.
        return;
    }
    bytes += '\n';
    bool startedFallingBehind = false;
    {
        std::lock_guard guard(lock_);
        if (closed_) return;
        // This is checked only while not yet behind. With a 100-byte budget, 90 bytes queued and a
        // 20-byte line, 110 exceeds 100, so shedding starts before this line is counted. Once
        // behind, lines other than previews are queued even past the budget.
        if (!behind_ && queuedBytes_ + bytes.size() > limits_.queueBytes) {
            behind_ = true;
            startedFallingBehind = true;
            shed();
        }
        if (behind_ && kind == LineKind::preview) {
            ++droppedPreviews_;
        } else {
            // Removes the first queued line of the same kind, so the new one goes to the back.
            if (behind_ && kind != LineKind::required) {
                // While behind, at most one status line of each kind waits: the newer one replaces
                // it, at the back, so that it still follows every line written before it.
                for (auto line = queue_.begin(); line != queue_.end(); ++line) {
                    if (line->kind != kind) continue;
                    queuedBytes_ -= line->bytes.size();
                    queue_.erase(line);
                    ++coalescedStatuses_;
                    break;
                }
            }
            queuedBytes_ += bytes.size();
            queue_.push_back({std::move(bytes), kind});
            changed_.notify_all();
        }
    }
    if (startedFallingBehind) {
        halvexNativeLog("The client is not reading the control channel fast enough; previews are dropped and "
                        "status lines replaced by newer ones until its queue drains.");
    }
}

void ProtocolOutput::shed() {
    bool newerCaptureStatus = false;
    bool newerWatcherStatus = false;
    // From the back, so that the newest status line of each kind is the one kept.
    for (auto line = queue_.end(); line != queue_.begin();) {
        --line;
        bool drop = false;
        if (line->kind == LineKind::preview) {
            drop = true;
            ++droppedPreviews_;
        } else if (line->kind == LineKind::captureStatus || line->kind == LineKind::chartWatcherStatus) {
            bool& newer = line->kind == LineKind::captureStatus ? newerCaptureStatus : newerWatcherStatus;
            drop = newer;
            newer = true;
            if (drop) ++coalescedStatuses_;
        }
        if (!drop) continue;
        queuedBytes_ -= line->bytes.size();
        // erase returns the following element and the decrement at the loop's top steps back from
        // it; erasing the first element ends the loop.
        line = queue_.erase(line);
    }
}

void ProtocolOutput::run() {
    std::unique_lock guard(lock_);
    while (true) {
        changed_.wait(guard, [this] { return !queue_.empty() || closed_; });
        // An empty queue here means closed_ is set, so the thread exits only after every queued
        // line is written.
        if (queue_.empty()) return;
        // The line leaves the queue while it is written, so shedding never touches it; its bytes
        // count against the budget until they are out.
        const std::string bytes = std::move(queue_.front().bytes);
        queue_.pop_front();
        // Lets flush() see a line that has left the queue but is still being written.
        writing_ = true;
        guard.unlock();
        writer_.writeAll(bytes);
        guard.lock();
        writing_ = false;
        queuedBytes_ -= bytes.size();
        std::string drained;
        // The episode ends only when the queue is fully drained, which also resets the counters
        // for the next one.
        if (queue_.empty() && behind_) {
            drained = "The control channel's queue has drained; " +
                       episodeSummary(droppedPreviews_, coalescedStatuses_);
            behind_ = false;
            droppedPreviews_ = 0;
            coalescedStatuses_ = 0;
        }
        changed_.notify_all();
        if (!drained.empty()) {
            // The log line is written with the lock released, so write() and flush() are not held
            // up while it is written.
            guard.unlock();
            halvexNativeLog(drained);
            guard.lock();
        }
    }
}

bool ProtocolOutput::flush(double timeoutSeconds) {
    std::unique_lock guard(lock_);
    // True once nothing is queued or in flight, false if the timeout passes first.
    return changed_.wait_for(guard, std::chrono::duration<double>(timeoutSeconds),
                             [this] { return queue_.empty() && !writing_; });
}

void ProtocolOutput::close() {
    // After the first close the thread has been joined, so the destructor's call after an explicit
    // close returns here.
    if (!thread_.joinable()) return;
    {
        // From here on lines are dropped; the thread still writes what is queued.
        std::lock_guard guard(lock_);
        // From here write() returns at once, and run() returns as soon as the queue is empty.
        closed_ = true;
        changed_.notify_all();
    }
    if (!flush(limits_.closeSeconds)) {
        std::string summary;
        {
            std::lock_guard guard(lock_);
            char seconds[32];
            std::snprintf(seconds, sizeof seconds, "%g", limits_.closeSeconds);
            // The line being written, if any, is counted with those still queued.
            summary = "Gave up on " + std::to_string(queue_.size() + (writing_ ? 1 : 0)) +
                      " protocol lines the client did not read within " + seconds + " s.";
            if (droppedPreviews_ > 0 || coalescedStatuses_ > 0) {
                summary += " Before that, " + episodeSummary(droppedPreviews_, coalescedStatuses_);
            }
            // The episode ends here, not with a drained queue.
            behind_ = false;
        }
        halvexNativeLog(summary);
        writer_.abandon();
    }
    thread_.join();
}

}  // namespace halvex
