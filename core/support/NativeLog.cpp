#include "core/support/NativeLog.h"

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <mutex>

#include "core/support/DescriptorWriter.h"
#include "core/support/ISO8601.h"
#include "core/support/SignalFreeThread.h"

namespace halvex {
namespace {

std::string stampedLine(std::string_view message) {
    std::string line;
    line.reserve(message.size() + 48);
    line += '[';
    line += halvexISO8601String(halvexEpochNow());
    line += "] [HalvexMacHelper] ";
    line += message;
    line += '\n';
    return line;
}

// The lines on their way to standard error. A line is written at once, without waiting, while
// nothing is queued; what standard error cannot take right now is queued for a drainer thread that
// exists only while there is a backlog, so in the usual case a line is out before the call returns
// (and survives a crash right after it).
class StandardErrorQueue {
public:
    StandardErrorQueue() : writer_(STDERR_FILENO) {}

    void write(std::string line) {
        std::lock_guard guard(lock_);
        if (!draining_ && lines_.empty()) {
            const auto progress = writer_.writeSome(line);
            // A standard error that refuses the line (closed, or never there) loses it, as any
            // failed diagnostic write does.
            if (progress.failed || progress.written == line.size()) return;
            line.erase(0, progress.written);
            // The rest of a line already begun cannot be dropped: it is queued whatever the budget.
            enqueue(std::move(line));
            return;
        }
        if (dropped_ > 0) {
            std::string notice = droppedNotice();
            if (queuedBytes_ + notice.size() + line.size() > nativeLogQueueBytes) {
                ++dropped_;
                return;
            }
            dropped_ = 0;
            enqueue(std::move(notice));
        } else if (queuedBytes_ + line.size() > nativeLogQueueBytes) {
            ++dropped_;
            return;
        }
        enqueue(std::move(line));
    }

    bool flush(double timeoutSeconds) {
        std::unique_lock guard(lock_);
        return drained_.wait_for(guard, std::chrono::duration<double>(timeoutSeconds),
                                 [this] { return lines_.empty() && dropped_ == 0; });
    }

    // Called at exit: a reader that has not drained the queue by then never will.
    void finish() {
        if (!flush(nativeLogExitFlushSeconds)) writer_.abandon();
    }

    // fork() copies the queue but not the drainer: the child starts its own when it needs one.
    void prepareFork() { lock_.lock(); }
    void afterForkInParent() { lock_.unlock(); }
    void afterForkInChild() {
        // The parent's backlog is the parent's to write.
        lines_.clear();
        queuedBytes_ = 0;
        dropped_ = 0;
        draining_ = false;
        lock_.unlock();
    }

private:
    std::string droppedNotice() const {
        return stampedLine(std::to_string(dropped_) +
                           " diagnostic lines were dropped while standard error was not being read.");
    }

    // Called with lock_ held.
    void enqueue(std::string line) {
        queuedBytes_ += line.size();
        lines_.push_back(std::move(line));
        if (draining_) return;
        try {
            startSignalFreeThread([this] { drain(); }).detach();
            draining_ = true;
        } catch (...) {
            // No thread now: the next line tries again.
        }
    }

    void drain() {
        std::unique_lock guard(lock_);
        while (true) {
            if (lines_.empty() && dropped_ > 0) {
                // Writing has caught up with the drops: say how many there were, where they were.
                std::string notice = droppedNotice();
                dropped_ = 0;
                queuedBytes_ += notice.size();
                lines_.push_back(std::move(notice));
            }
            if (lines_.empty()) {
                draining_ = false;
                drained_.notify_all();
                return;
            }
            // The front stays queued while it is written (new lines go behind it, and references
            // to a deque's elements survive push_back), so the direct path stays closed meanwhile.
            const std::string& line = lines_.front();
            guard.unlock();
            writer_.writeAll(line);
            guard.lock();
            queuedBytes_ -= line.size();
            lines_.pop_front();
        }
    }

    std::mutex lock_;
    std::condition_variable drained_;
    DescriptorWriter writer_;
    std::deque<std::string> lines_;  // guarded by lock_, like every field below
    std::size_t queuedBytes_ = 0;
    std::size_t dropped_ = 0;
    bool draining_ = false;
};

StandardErrorQueue& standardError() {
    // Never destroyed: threads and exit handlers may log until the process is gone.
    static StandardErrorQueue* const queue = [] {
        auto* created = new StandardErrorQueue();
        std::atexit([] { standardError().finish(); });
        ::pthread_atfork([] { standardError().prepareFork(); }, [] { standardError().afterForkInParent(); },
                         [] { standardError().afterForkInChild(); });
        return created;
    }();
    return *queue;
}

std::mutex& logLock() {
    static std::mutex lock;
    return lock;
}

int logFileDescriptor = -1;  // guarded by logLock()

void writeAll(int descriptor, const char* bytes, std::size_t count) {
    while (count > 0) {
        const ssize_t written = ::write(descriptor, bytes, count);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return;
        bytes += written;
        count -= static_cast<std::size_t>(written);
    }
}

}  // namespace

void halvexNativeLog(std::string_view message) {
    std::string line = stampedLine(message);
    // One lock around both keeps the file and standard error in the same order; neither waits.
    std::lock_guard guard(logLock());
    if (logFileDescriptor >= 0) writeAll(logFileDescriptor, line.data(), line.size());
    standardError().write(std::move(line));
}

void halvexSetLogFile(const std::optional<std::string>& path) {
    std::lock_guard guard(logLock());
    if (logFileDescriptor >= 0) {
        ::close(logFileDescriptor);
        logFileDescriptor = -1;
    }
    if (!path || path->empty() || path->front() != '/') return;
    logFileDescriptor = ::open(path->c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
}

bool halvexFlushNativeLog(double timeoutSeconds) { return standardError().flush(timeoutSeconds); }

}  // namespace halvex
