/*
 * Checks that the sandbox rewrites only a decoded payload's outputDirectory text and that each
 * generated folder is a single normalised UTF-8 child of the root within the length cap. It also
 * checks that other lines pass byte for byte and that clear() and the destructor remove what was
 * written.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>

#include "core/support/UTF8.h"
#include "fuzz/OutputDirectorySandbox.h"
#include "helper/protocol/HelperRequest.h"

namespace halvex {
namespace {

using ::testing::IsEmpty;
using ::testing::StartsWith;

// Decodes a confined line and reads back its outputDirectory; callers pass only lines that carry
// that key as text.
std::string outputDirectoryOf(const std::string& line) {
    return *HelperRequest::decode(line).payload.values.at("outputDirectory").string();
}

TEST(OutputDirectorySandbox, RewritesOnlyTheOutputDirectoryOfAStart) {
    OutputDirectorySandbox sandbox;
    const std::string line =
        R"({"id":"7","command":"startCapture","extra":1,"payload":{"sourceType":"window","sourceId":"5",)"
        R"("outputDirectory":"/home/me/rec","fps":30,"nested":{"a":[1,"b"]}}})";
    const auto confined = sandbox.confined(line);

    auto expected = HelperRequest::decode(line);
    // Each "/" becomes "_", so "/home/me/rec" names the folder "out-_home_me_rec". Comparing whole
    // decoded requests shows that the extra field, the other payload keys and the nested values
    // all survive.
    expected.payload.values["outputDirectory"] = JSONValue((sandbox.root() / "out-_home_me_rec").string());
    EXPECT_EQ(HelperRequest::decode(confined), expected);
}

TEST(OutputDirectorySandbox, EveryFolderIsADirectChildOfTheRoot) {
    OutputDirectorySandbox sandbox;
    // 62 ASCII bytes plus two 2-byte characters put the 64-byte limit just after the first "é".
    // The cut keeps that character whole and drops the second "é" and "/../..".
    const std::string longText = std::string(62, 'a') + "\xC3\xA9\xC3\xA9" + "/../..";
    const std::vector<std::string> texts = {"/", ".", "..", "../../etc", "a/../../..", "~", " ",
                                            std::string("x\0/..", 5), std::string(300, '/'), longText};
    for (const auto& text : texts) {
        const auto folder = sandbox.folderFor(text);
        EXPECT_EQ(folder.parent_path(), sandbox.root()) << text;
        // A folder equal to its lexical normal form has no "." or ".." component that could climb
        // out of the root.
        EXPECT_EQ(folder.lexically_normal(), folder) << text;
        EXPECT_THAT(folder.filename().string(), StartsWith("out-")) << text;
        // The 4 counts the "out-" prefix.
        EXPECT_LE(folder.filename().string().size(), 4 + OutputDirectorySandbox::keptNameBytes) << text;
        EXPECT_TRUE(halvexIsValidUTF8(folder.string())) << text;
    }
    EXPECT_EQ(sandbox.folderFor(longText).filename(), "out-" + std::string(62, 'a') + "\xC3\xA9");
}

TEST(OutputDirectorySandbox, LinesTheHelperWritesNothingForPassUnchanged) {
    OutputDirectorySandbox sandbox;
    std::string deep = R"({"id":"1","command":"startCapture","payload":{"outputDirectory":"/x","d":)";
    deep += std::string(70, '[') + std::string(70, ']') + "}}";
    // Each line breaks one condition for a rewrite: it is not JSON, has no payload, has an empty
    // or non-text value, has the key outside the payload, has a numeric id, or nests too deep for
    // the decoder.
    const std::vector<std::string> lines = {
        "not json",
        R"({"id":"1","command":"ping"})",
        R"({"id":"1","command":"startCapture","payload":{"outputDirectory":""}})",
        R"({"id":"1","command":"startCapture","payload":{"outputDirectory":5}})",
        R"({"id":"1","command":"startCapture","outputDirectory":"/x"})",
        R"({"id":1,"command":"startCapture","payload":{"outputDirectory":"/x"}})",
        deep,
    };
    for (const auto& line : lines) {
        EXPECT_EQ(sandbox.confined(line), line);
    }
}

TEST(OutputDirectorySandbox, SeesTheKeyAsTheHelperDecodesIt) {
    OutputDirectorySandbox sandbox;
    // The escaped key decodes to "outputDirectory" as well. The later "/y" is the value that
    // survives decoding, so the rewrite follows what the helper would read.
    EXPECT_EQ(outputDirectoryOf(sandbox.confined(
                  R"({"id":"1","command":"startCapture","payload":{"outputDirector\u0079":"\/tmp\/x","outputDirectory":"/y"}})")),
              (sandbox.root() / "out-_y").string());
    // The trailing CR and the escaped key still decode, and the relative text "rel" gets its
    // folder under the root.
    EXPECT_EQ(outputDirectoryOf(sandbox.confined(
                  "{\"id\":\"1\",\"command\":\"startCapture\",\"payload\":{\"outputDirector\\u0079\":\"rel\"}}\r")),
              (sandbox.root() / "out-rel").string());
}

TEST(OutputDirectorySandbox, ClearEmptiesTheRootAfterARewriteAndTheDestructorRemovesIt) {
    std::filesystem::path root;
    {
        OutputDirectorySandbox sandbox;
        root = sandbox.root();
        std::filesystem::create_directories(root / "kept");
        // No line has been rewritten yet, so clear() leaves the folder made by hand.
        sandbox.clear();
        EXPECT_TRUE(std::filesystem::exists(root / "kept"));

        const auto folder = outputDirectoryOf(sandbox.confined(
            R"({"id":"1","command":"startCapture","payload":{"outputDirectory":"/rec"}})"));
        std::filesystem::create_directories(std::filesystem::path(folder) / "manifests");
        std::ofstream(std::filesystem::path(folder) / "manifests" / "t.json") << "{}";
        // After a rewrite, clear() removes every entry of the root, including "kept" and the
        // nested manifest file.
        sandbox.clear();
        EXPECT_THAT(std::vector<std::filesystem::directory_entry>(std::filesystem::directory_iterator(root), {}),
                    IsEmpty());
    }
    // Leaving the scope ran the destructor, which removed the root itself.
    EXPECT_FALSE(std::filesystem::exists(root));
}

}  // namespace
}  // namespace halvex
