#pragma once

#include <memory>
#include <optional>
#include <string>

namespace halvex {

// Splits a descriptor's bytes into lines at 0x0A; lines may span any number of reads.
class LineReader {
public:
    enum class Decoding {
        // Control socket: invalid bytes become U+FFFD.
        socket,
        // Standard input: a trailing CR is dropped too and invalid bytes become U+FFFD.
        standardInput,
    };

    // `stopDescriptor`, when given, is watched together with the input: once it is readable,
    // nextLine() returns nothing and stopped() is true. The reader never reads from it.
    static std::shared_ptr<LineReader> create(int descriptor, Decoding decoding, int stopDescriptor = -1);

    // The next line without its delimiter, or nothing at end of input, after a read error or once
    // the stop descriptor is readable (looked at before every line, so lines already buffered do
    // not hold a stop back). A last line without a final line feed is still returned. Waits in
    // poll(2); not thread-safe.
    std::optional<std::string> nextLine();

    // True once nextLine() ended because the stop descriptor became readable.
    bool stopped() const { return stopped_; }

    static constexpr std::size_t readChunkBytes = 16'384;

private:
    LineReader(int descriptor, Decoding decoding, int stopDescriptor)
        : descriptor_(descriptor), stopDescriptor_(stopDescriptor), decoding_(decoding) {}
    std::string decode(std::string bytes) const;
    // Waits until the input can be read (true) or the stop descriptor is readable (false); with
    // `wait` false it only looks whether a stop is pending.
    bool waitForInput(bool wait);

    int descriptor_;
    int stopDescriptor_;
    Decoding decoding_;
    std::string buffer_;
    std::size_t searchedUpTo_ = 0;
    bool atEndOfStream_ = false;
    bool stopped_ = false;
};

}  // namespace halvex
