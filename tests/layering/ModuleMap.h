#pragma once

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace halvex::layering {

// One #include of a source file, as written ("core/support/NativeLog.h" or "xcb/xcb.h").
struct Include {
    std::string path;
    bool quoted = true;  // "…" rather than <…>
    int line = 0;

    bool operator==(const Include&) const = default;
};

// A source file of the project, its path relative to the repository root.
struct SourceFile {
    std::string path;
    std::vector<Include> includes;

    bool operator==(const SourceFile&) const = default;

    std::string folder() const;
    // Tests and test-only helpers (…Test.cpp, …TestSamples.h, the …Contract.h suites that a
    // seam's implementations instantiate) belong to the test binaries.
    bool isTest() const;
    // A fake (Fake…) of a seam: built into its module's test-only library.
    bool isFake() const;
    bool isHeader() const;
};

// Where a module sits: its level (support 0, media 1, imaging 2, sources/capture/chart 3, helper
// and client 4), its family (the top folder it belongs to) and its order within the family.
struct Placement {
    int level = 0;
    std::string family;
    int order = 0;

    bool operator==(const Placement&) const = default;
};

// The placement of a module folder; nothing for a folder the table does not know.
std::optional<Placement> placementOf(const std::string& folder);

// Every .h and .cpp file below the given top folders of `root`, with its includes.
std::vector<SourceFile> scanTree(const std::filesystem::path& root, const std::vector<std::string>& topFolders);

// The includes that break the layering, one line each ("file:line: reason"): a module includes only
// modules below it, the modules of its own family placed before it, and a module of its own level
// in another family only through a seam header; module code never includes tests/.
std::vector<std::string> layeringViolations(const std::vector<SourceFile>& files);

// One module as CMake built it (cmake/HalvexModules.cmake writes them to module-graph.txt).
struct ModuleRecord {
    std::string name;
    std::string folder;
    std::set<std::string> publicDependencies;
    std::set<std::string> privateDependencies;
    std::set<std::string> testDependencies;

    bool operator==(const ModuleRecord&) const = default;
};

std::vector<ModuleRecord> readModuleGraph(const std::filesystem::path& path);

// Where the link graph and the includes disagree, one line each: a module whose headers use
// another module or library it does not list PUBLIC, whose sources use one it does not list at
// all, one it lists but never includes, one listed PRIVATE that a header uses, and a test that
// includes something its binary does not link.
std::vector<std::string> linkViolations(const std::vector<SourceFile>& files, const std::vector<ModuleRecord>& graph);

}  // namespace halvex::layering
