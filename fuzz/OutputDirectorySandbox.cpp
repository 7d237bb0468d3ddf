/*
 * The constructor makes a unique directory with mkdtemp. confined() decodes each request line,
 * swaps a non-empty string outputDirectory for a folder under that root and re-encodes the
 * request. clear() deletes the folders between inputs, but only after a rewrite has marked the
 * root as used.
 */
#include "fuzz/OutputDirectorySandbox.h"

#include <cstdlib>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "core/support/JSONEncoding.h"
#include "helper/protocol/HelperRequest.h"

namespace halvex {
namespace {

constexpr const char* outputDirectoryKey = "outputDirectory";
constexpr const char* folderPrefix = "out-";

// UTF-8 continuation bytes have the bit pattern 10xxxxxx.
bool isContinuationByte(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }

}  // namespace

OutputDirectorySandbox::OutputDirectorySandbox() {
    const char* base = std::getenv("TMPDIR");
    const std::string pattern = std::string(base && *base ? base : "/tmp") + "/halvex-request-fuzzer-XXXXXX";
    // mkdtemp overwrites the trailing XXXXXX in place, so it needs a writable NUL-terminated copy
    // of the pattern; root_ then takes the name it produced.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (!::mkdtemp(buffer.data())) throw std::runtime_error("Could not create the fuzzer's output sandbox " + pattern);
    root_ = buffer.data();
}

OutputDirectorySandbox::~OutputDirectorySandbox() {
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
}

std::string OutputDirectorySandbox::confined(std::string_view line) {
    HelperRequest request;
    try {
        request = HelperRequest::decode(line);
    } catch (const RequestDecodingError&) {
        return std::string(line);
    }
    const auto entry = request.payload.values.find(outputDirectoryKey);
    if (entry == request.payload.values.end()) return std::string(line);
    const std::string* text = entry->second.string();
    // An empty text is refused before anything is written; replacing it would make it valid.
    if (!text || text->empty()) return std::string(line);
    entry->second = JSONValue(folderFor(*text).string());
    used_ = true;
    // Re-encoding drops the line's original formatting and escapes. Only lines that are not
    // rewritten keep their exact bytes.
    return halvexEncodeCompact(toJSON(request));
}

std::filesystem::path OutputDirectorySandbox::folderFor(const std::string& text) const {
    std::size_t length = std::min(text.size(), keptNameBytes);
    // Decoded texts are valid UTF-8; cutting inside a character would no longer be.
    while (length > 0 && length < text.size() && isContinuationByte(text[length])) --length;
    std::string name = folderPrefix + text.substr(0, length);
    for (char& byte : name) {
        if (byte == '/') byte = '_';
    }
    return root_ / name;
}

void OutputDirectorySandbox::clear() {
    if (!used_) return;
    used_ = false;
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(root_, ignored)) {
        std::filesystem::remove_all(entry.path(), ignored);
    }
}

}  // namespace halvex
