#include "helper/entry/LineReader.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "core/support/UTF8.h"

namespace halvex {

std::shared_ptr<LineReader> LineReader::create(int descriptor, Decoding decoding, int stopDescriptor) {
    return std::shared_ptr<LineReader>(new LineReader(descriptor, decoding, stopDescriptor));
}

std::string LineReader::decode(std::string bytes) const {
    // Both channels repair bad bytes rather than lose the line: the request still decodes (or is
    // answered as malformed), so a client never waits for an answer that cannot come.
    if (decoding_ == Decoding::standardInput && !bytes.empty() && bytes.back() == '\r') bytes.pop_back();
    return halvexRepairedUTF8(bytes);
}

bool LineReader::waitForInput(bool wait) {
    if (!wait && stopDescriptor_ < 0) return true;
    pollfd watched[2] = {{descriptor_, POLLIN, 0}, {stopDescriptor_, POLLIN, 0}};
    while (true) {
        const int ready = wait ? ::poll(watched, stopDescriptor_ >= 0 ? 2 : 1, -1) : ::poll(&watched[1], 1, 0);
        if (ready < 0 && errno == EINTR) continue;
        // A stop wins over input that arrived at the same time.
        if (ready > 0 && stopDescriptor_ >= 0 && watched[1].revents != 0) {
            stopped_ = true;
            return false;
        }
        // Input, end of input and errors are all found out by the read that follows.
        return true;
    }
}

std::optional<std::string> LineReader::nextLine() {
    if (stopped_ || !waitForInput(false)) return std::nullopt;
    while (true) {
        // Only the bytes not yet searched are scanned, so a long line costs linear time.
        const auto newline = buffer_.find('\n', searchedUpTo_);
        if (newline != std::string::npos) {
            std::string line = buffer_.substr(0, newline);
            buffer_.erase(0, newline + 1);
            searchedUpTo_ = 0;
            return decode(std::move(line));
        }
        searchedUpTo_ = buffer_.size();
        if (atEndOfStream_) return std::nullopt;
        if (!waitForInput(true)) return std::nullopt;
        char chunk[readChunkBytes];
        const ssize_t count = ::read(descriptor_, chunk, sizeof chunk);
        if (count < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (count < 0) {
            atEndOfStream_ = true;
            buffer_.clear();
            return std::nullopt;
        }
        if (count == 0) {
            atEndOfStream_ = true;
            if (buffer_.empty()) return std::nullopt;
            std::string rest = decode(std::move(buffer_));
            buffer_.clear();
            searchedUpTo_ = 0;
            if (rest.empty()) return std::nullopt;
            return rest;
        }
        buffer_.append(chunk, static_cast<std::size_t>(count));
    }
}

}  // namespace halvex
