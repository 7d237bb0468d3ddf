/*
 * Checks a source tree against two rules: which module folders may include which, and whether the
 * CMake link graph matches what the includes use. scanTree reads every .h and .cpp below the given
 * folders and records each include with its line number. layeringViolations places each file's
 * folder in the layer table and judges each quoted project include by level, family order and
 * seam. readModuleGraph parses one module record per line, and linkViolations sorts each module's
 * includes by kind of file before comparing them with its PUBLIC, PRIVATE and TEST lists.
 */
#include "tests/layering/ModuleMap.h"

#include <algorithm>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>

namespace halvex::layering {
namespace {

namespace fs = std::filesystem;

// Every module folder, bottom up. Within a family a module may use those placed before it.
struct Entry {
    // Compared for equality with a file's folder, not as a prefix, so each subfolder needs its own
    // entry.
    const char* folder;
    // Any folder may include folders of a lower level, whatever their family.
    int level;
    // Folders of one level and one family are ranked by order; folders of one level in different
    // families meet only through a seam.
    const char* family;
    // A folder may include a folder of its own family only when that order is strictly smaller, so
    // equal orders cannot include each other (core/chart/pixels and core/chart/stability are both
    // 1).
    int order;
};
// Searched linearly by placementOf, first match wins.
constexpr Entry layerTable[] = {
    {"core/support", 0, "core/support", 0},
    {"core/support/x11", 0, "core/support", 1},
    {"core/media", 1, "core/media", 0},
    {"core/media/ffmpeg", 1, "core/media", 1},
    {"core/media/libyuv", 1, "core/media", 1},
    {"core/imaging", 2, "core/imaging", 0},
    {"core/imaging/x11", 2, "core/imaging", 1},
    {"core/sources", 3, "core/sources", 0},
    {"core/sources/x11", 3, "core/sources", 1},
    {"core/capture", 3, "core/capture", 0},
    {"core/capture/ffmpeg", 3, "core/capture", 1},
    {"core/capture/engine", 3, "core/capture", 2},
    {"core/capture/x11", 3, "core/capture", 3},
    {"core/chart/records", 3, "core/chart", 0},
    {"core/chart/pixels", 3, "core/chart", 1},
    {"core/chart/stability", 3, "core/chart", 1},
    {"core/chart/reading", 3, "core/chart", 2},
    {"core/chart/platforms/tradingview", 3, "core/chart", 3},
    {"core/chart/platforms/wealthcharts", 3, "core/chart", 3},
    {"core/chart/ocr/tesseract", 3, "core/chart", 4},
    {"core/chart/watcher", 3, "core/chart", 4},
    {"core/chart/runtime", 3, "core/chart", 5},
    {"helper/protocol", 4, "helper", 0},
    {"helper/commands", 4, "helper", 1},
    {"helper/entry", 4, "helper", 2},
    {"helper", 4, "helper", 3},
    {"client/session", 4, "client", 1},
    {"client/export", 4, "client", 1},
    {"client/export/ffmpeg", 4, "client", 2},
    {"client/commands", 4, "client", 3},
    {"client", 4, "client", 4},
};

// The headers through which one family may use another of its own level (a folder when it ends
// in "/"), and why.
struct Seam {
    // The family of the including file; seams are consulted only for includes between different
    // families of one level.
    const char* family;
    // An exact header path, or a folder when it ends in '/', which then admits only headers
    // directly inside it (see isSeam).
    const char* header;
    const char* reason;
};
constexpr Seam seams[] = {
    {"core/capture", "core/sources/NativeCaptureSource.h", "the source record the engine reports"},
    {"core/capture", "core/sources/ResolvedCaptureSource.h", "the source the engine records"},
    {"client", "helper/protocol/", "the control protocol's messages"},
};

// Libraries recognised by their headers, named as the link graph names them.
struct Library {
    // Matched with starts_with against the include as written, first match first; "libyuv" thus
    // covers both "libyuv.h" and "libyuv/…".
    const char* headerPrefix;
    const char* target;
};
constexpr Library libraries[] = {
    {"xcb/", "PkgConfig::XCB"},
    {"libavcodec/", "PkgConfig::FFMPEG"},
    {"libavformat/", "PkgConfig::FFMPEG"},
    {"libavutil/", "PkgConfig::FFMPEG"},
    {"libswscale/", "PkgConfig::FFMPEG"},
    {"turbojpeg.h", "PkgConfig::TURBOJPEG"},
    {"leptonica/", "PkgConfig::LEPTONICA"},
    {"tesseract/", "PkgConfig::TESSERACT"},
    {"unicode/", "ICU"},
    {"nlohmann/", "nlohmann_json::nlohmann_json"},
    {"fmt/", "fmt::fmt"},
    {"uuid/", "PkgConfig::UUID"},
    {"libyuv", "Libyuv::libyuv"},
};

// Link-graph entries that no header stands for: the thread and dynamic-loading system libraries.
bool isSystemLibrary(const std::string& target) { return target == "Threads::Threads" || target == "dl"; }

// Folds any ICU::… target into the single name "ICU" that the libraries table gives unicode/
// headers, so graph lists and include uses compare equal.
std::string normalizedTarget(const std::string& target) {
    if (target.starts_with("ICU::")) return "ICU";
    return target;
}

// Quoted includes are written from the repository root; a quoted path outside these top folders is
// treated like a library include.
bool isProjectPath(const std::string& path) {
    for (const char* top : {"core/", "helper/", "client/", "tests/", "tools/", "bench/", "fuzz/"}) {
        if (path.starts_with(top)) return true;
    }
    return false;
}

// Everything before the last slash: "core/media/Frame.h" gives "core/media"; a path without a
// slash gives an empty string, which no table entry matches.
std::string folderOf(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// Ignores whether the include is quoted; linkViolations tries project paths first, so only
// non-project includes reach this.
std::optional<std::string> libraryOf(const Include& include) {
    for (const auto& library : libraries) {
        if (include.path.starts_with(library.headerPrefix)) return library.target;
    }
    return std::nullopt;
}

// For a folder seam "helper/protocol/", "helper/protocol/X.h" passes because its folder plus "/"
// equals the seam, while "helper/protocol/sub/X.h" starts with it but fails the second test.
bool isSeam(const std::string& family, const std::string& header) {
    return std::any_of(std::begin(seams), std::end(seams), [&](const Seam& seam) {
        if (family != seam.family) return false;
        const std::string allowed = seam.header;
        return allowed.ends_with('/') ? header.starts_with(allowed) && folderOf(header) + "/" == allowed
                                      : header == allowed;
    });
}

std::string located(const SourceFile& file, const Include& include) {
    return file.path + ":" + std::to_string(include.line) + ": ";
}

// "-" stands for an empty list; empty items and the thread and dl libraries are dropped and ICU
// targets folded, so "a;;Threads::Threads;ICU::uc" gives {a, ICU}.
std::set<std::string> split(const std::string& list) {
    std::set<std::string> items;
    if (list == "-") return items;
    std::stringstream stream(list);
    std::string item;
    while (std::getline(stream, item, ';')) {
        if (!item.empty() && !isSystemLibrary(item)) items.insert(normalizedTarget(item));
    }
    return items;
}

// What one module's files use: other modules by name, and libraries.
struct Uses {
    // Uses by non-test headers: these must be listed PUBLIC.
    std::set<std::string> byHeaders;
    // Uses by non-test files that are not headers.
    std::set<std::string> bySources;
    // Uses by test files of either extension; checked against what the test binary links.
    std::set<std::string> byTests;
};

}  // namespace

std::string SourceFile::folder() const { return folderOf(path); }

// With no slash, rfind gives npos and npos + 1 wraps to 0, so the whole path is the name.
bool SourceFile::isTest() const {
    const auto name = path.substr(path.rfind('/') + 1);
    return name.ends_with("Test.cpp") || name.ends_with("Contract.h") || name.ends_with("TestFixture.h") ||
           name.find("TestSamples") != std::string::npos;
}

// Looks only at the file name, so a fake in any folder counts.
bool SourceFile::isFake() const { return path.substr(path.rfind('/') + 1).starts_with("Fake"); }

bool SourceFile::isHeader() const { return path.ends_with(".h"); }

// Exact, linear match on the folder; "core/chart" itself has no entry and gives nothing.
std::optional<Placement> placementOf(const std::string& folder) {
    for (const auto& entry : layerTable) {
        if (folder == entry.folder) return Placement{entry.level, entry.family, entry.order};
    }
    return std::nullopt;
}

std::vector<SourceFile> scanTree(const fs::path& root, const std::vector<std::string>& topFolders) {
    // Group 1 is the opening delimiter and group 2 the path; the ^ anchor means a line such as "//
    // #include …" is not taken.
    static const std::regex includeLine(R"(^\s*#\s*include\s*([<"])([^>"]+)[>"])");
    std::vector<SourceFile> files;
    for (const auto& top : topFolders) {
        // A top folder that does not exist is skipped without a report.
        if (!fs::is_directory(root / top)) continue;
        for (const auto& entry : fs::recursive_directory_iterator(root / top)) {
            const auto extension = entry.path().extension();
            if (!entry.is_regular_file() || (extension != ".h" && extension != ".cpp")) continue;
            // Relative to root with forward slashes, so it compares directly with include paths
            // and table folders.
            SourceFile file{fs::relative(entry.path(), root).generic_string(), {}};
            std::ifstream stream(entry.path());
            std::string line;
            for (int number = 1; std::getline(stream, line); ++number) {
                std::smatch match;
                if (std::regex_search(line, match, includeLine)) {
                    // Line numbers count from 1, giving "file:line" in reports.
                    file.includes.push_back({match[2].str(), match[1].str() == "\"", number});
                }
            }
            files.push_back(std::move(file));
        }
    }
    // Sorting makes reports independent of directory iteration order.
    std::sort(files.begin(), files.end(), [](const auto& a, const auto& b) { return a.path < b.path; });
    return files;
}

std::vector<std::string> layeringViolations(const std::vector<SourceFile>& files) {
    std::vector<std::string> violations;
    std::set<std::string> unplaced;
    for (const auto& file : files) {
        const std::string folder = file.folder();
        const auto placement = placementOf(folder);
        // An unknown folder is reported once, however many files it holds, and none of its
        // includes are judged.
        if (!placement) {
            if (unplaced.insert(folder).second) {
                violations.push_back(folder + ": a module folder missing from the layer table; place it there");
            }
            continue;
        }
        for (const auto& include : file.includes) {
            // Angle includes and quoted includes outside the project are never judged here.
            if (!include.quoted || !isProjectPath(include.path)) continue;
            // A temporary SourceFile reuses isFake's name test; this runs before the same-folder
            // test, so module code is reported even for a fake in its own folder, while tests and
            // other fakes may include fakes.
            if (SourceFile{include.path, {}}.isFake() && !file.isTest() && !file.isFake()) {
                violations.push_back(located(file, include) + "module code includes the test-only fake " + include.path);
                continue;
            }
            const std::string target = folderOf(include.path);
            // Includes within one folder are always allowed.
            if (target == folder) continue;
            if (target.starts_with("tests/")) {
                if (!file.isTest()) violations.push_back(located(file, include) + "module code includes test support " + include.path);
                continue;
            }
            // A project header whose folder is not in the table belongs to no module and is
            // reported.
            const auto other = placementOf(target);
            if (!other) {
                violations.push_back(located(file, include) + "includes " + include.path + ", which belongs to no module");
                continue;
            }
            // Lower level: allowed whatever the family.
            if (other->level < placement->level) continue;
            if (other->level > placement->level) {
                violations.push_back(located(file, include) + "includes " + include.path + " from a layer above it");
            } else if (other->family == placement->family) {
                // Same level and family: core/chart/reading (2) may include core/chart/pixels (1),
                // but pixels including stability (both 1) is reported.
                if (other->order >= placement->order) {
                    violations.push_back(located(file, include) + "includes " + include.path + ", which " +
                                         placement->family + " places beside or after " + folder);
                }
            } else if (!isSeam(placement->family, include.path)) {
                violations.push_back(located(file, include) + "includes " + include.path +
                                     " of its own layer, and it is not a seam interface");
            }
        }
    }
    return violations;
}

// Each line holds name, folder and the public, private and test lists, separated by whitespace; a
// line with fewer fields is skipped and extra fields are ignored, and a file that cannot be opened
// gives an empty graph.
std::vector<ModuleRecord> readModuleGraph(const fs::path& path) {
    std::vector<ModuleRecord> graph;
    std::ifstream stream(path);
    std::string line;
    while (std::getline(stream, line)) {
        std::stringstream fields(line);
        std::string name, folder, publicList, privateList, testList;
        if (!(fields >> name >> folder >> publicList >> privateList >> testList)) continue;
        graph.push_back({name, folder, split(publicList), split(privateList), split(testList)});
    }
    return graph;
}

// Maps hold pointers into `graph`; a later record with the same folder or name replaces an earlier
// one.
std::vector<std::string> linkViolations(const std::vector<SourceFile>& files, const std::vector<ModuleRecord>& graph) {
    std::map<std::string, const ModuleRecord*> byFolder;
    std::map<std::string, const ModuleRecord*> byName;
    for (const auto& module : graph) {
        byFolder[module.folder] = &module;
        byName[module.name] = &module;
    }
    std::map<std::string, Uses> uses;
    for (const auto& file : files) {
        const auto owner = byFolder.find(file.folder());
        // Files in folders no module owns are ignored here; layeringViolations reports those.
        if (owner == byFolder.end()) continue;
        auto& used = uses[owner->second->name];
        // Test files go to byTests whatever their extension; other .h files to byHeaders and the
        // rest to bySources.
        auto& into = file.isTest() ? used.byTests : file.isHeader() ? used.byHeaders : used.bySources;
        for (const auto& include : file.includes) {
            // A quoted project include counts only when its folder is another module's; includes
            // of the module's own headers or of unowned folders add nothing.
            if (include.quoted && isProjectPath(include.path)) {
                const auto module = byFolder.find(folderOf(include.path));
                if (module != byFolder.end() && module->second != owner->second) into.insert(module->second->name);
            } else if (const auto library = libraryOf(include)) {
                into.insert(*library);
            }
        }
    }
    // Everything a binary that links `name` links as well.
    const auto closure = [&](const std::set<std::string>& start) {
        // Depth-first with an explicit stack; `seen` stops cycles and is the result, holding the
        // start names too and any libraries reached.
        std::set<std::string> seen;
        std::vector<std::string> pending(start.begin(), start.end());
        while (!pending.empty()) {
            const std::string next = pending.back();
            pending.pop_back();
            if (!seen.insert(next).second) continue;
            // Library names have no record, so they end the walk.
            if (const auto module = byName.find(next); module != byName.end()) {
                // Both lists are followed because a binary linking a module links its private
                // dependencies as well; test dependencies of reached modules are not followed.
                for (const auto& list : {module->second->publicDependencies, module->second->privateDependencies}) {
                    pending.insert(pending.end(), list.begin(), list.end());
                }
            }
        }
        return seen;
    };

    std::vector<std::string> violations;
    for (const auto& module : graph) {
        // operator[] gives an empty Uses to a module none of whose files were seen, so every
        // dependency it lists is reported unused.
        const Uses& used = uses[module.name];
        const auto& listedPublic = module.publicDependencies;
        const auto& listedPrivate = module.privateDependencies;
        const std::string prefix = module.name + " (" + module.folder + "): ";
        for (const auto& dependency : used.byHeaders) {
            if (!listedPublic.count(dependency)) violations.push_back(prefix + "a header uses " + dependency + "; list it PUBLIC");
        }
        for (const auto& dependency : used.bySources) {
            // A dependency a header also uses is skipped here, since the header loop already
            // judged it.
            if (!used.byHeaders.count(dependency) && !listedPublic.count(dependency) && !listedPrivate.count(dependency)) {
                violations.push_back(prefix + "a source file uses " + dependency + "; list it PRIVATE");
            }
        }
        // PUBLIC is justified only by a header; source-only use gets the advice to list it
        // PRIVATE.
        for (const auto& dependency : listedPublic) {
            if (used.byHeaders.count(dependency)) continue;
            violations.push_back(prefix + "lists " + dependency + " PUBLIC but " +
                                 (used.bySources.count(dependency) ? "only source files use it; list it PRIVATE"
                                                                   : "never includes it"));
        }
        for (const auto& dependency : listedPrivate) {
            if (!used.bySources.count(dependency) && !used.byHeaders.count(dependency)) {
                violations.push_back(prefix + "lists " + dependency + " PRIVATE but never includes it");
            }
        }
        // The test binary links the module, its private and test dependencies, and through the
        // closure everything they and the module's public list reach.
        std::set<std::string> testLinks = listedPrivate;
        testLinks.insert(module.name);
        testLinks.insert(module.testDependencies.begin(), module.testDependencies.end());
        const auto linked = closure(testLinks);
        for (const auto& dependency : used.byTests) {
            // Only module names are checked, so a library a test includes is never reported here.
            if (byName.count(dependency) && !linked.count(dependency)) {
                violations.push_back(prefix + "a test uses " + dependency + "; list it under TEST");
            }
        }
        for (const auto& dependency : module.testDependencies) {
            // Library entries in the test list are skipped, as only module names can be matched
            // against test includes.
            if (byName.count(dependency) && !used.byTests.count(dependency)) {
                violations.push_back(prefix + "lists " + dependency + " for its tests but they never include it");
            }
        }
    }
    return violations;
}

}  // namespace halvex::layering
