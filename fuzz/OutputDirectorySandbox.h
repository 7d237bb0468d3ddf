#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace halvex {

// Keeps the request fuzzer's writes in one private temporary directory. "startCapture" writes
// under whatever `outputDirectory` its payload names; the sandbox rewrites that one text before a
// line reaches the helper, to a folder inside the directory named after the original, so odd paths
// still reach the helper's path handling without the files landing where they point.
class OutputDirectorySandbox {
public:
    // Longest part of the original text kept in the folder name, in bytes.
    static constexpr std::size_t keptNameBytes = 64;

    // Creates the directory under $TMPDIR (else /tmp). Throws std::runtime_error when it cannot.
    OutputDirectorySandbox();
    // Removes the directory with everything in it.
    ~OutputDirectorySandbox();
    OutputDirectorySandbox(const OutputDirectorySandbox&) = delete;
    OutputDirectorySandbox& operator=(const OutputDirectorySandbox&) = delete;

    const std::filesystem::path& root() const { return root_; }

    // The line as the helper must see it. A line that the helper decodes into a request whose
    // payload holds a non-empty text `outputDirectory` comes back re-encoded with that text
    // replaced by `folderFor(text)`; every other line comes back unchanged, since the helper
    // writes nothing for it.
    std::string confined(std::string_view line);

    // "<root>/out-<text>": the text's first `keptNameBytes` bytes (cut on a character boundary)
    // with every "/" made "_". The "out-" prefix keeps "." and ".." from naming a folder outside.
    std::filesystem::path folderFor(const std::string& text) const;

    // Empties the directory when a line was rewritten since the last call, so a long run does not
    // pile up the folders of every input.
    void clear();

private:
    std::filesystem::path root_;
    bool used_ = false;
};

}  // namespace halvex
