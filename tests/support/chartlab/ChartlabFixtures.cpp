/*
 * Finds chart fixtures by listing a directory for truth files, then loads each one's truth JSON,
 * its scene JSON and the image path the truth names, in sorted name order.
 */
#include "tests/support/chartlab/ChartlabFixtures.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>

namespace halvex::testing::chartlab {
namespace {

constexpr const char* truthSuffix = ".truth.json";
constexpr const char* sceneSuffix = ".scene.json";

nlohmann::json readJSON(const std::filesystem::path& path) {
    std::ifstream stream(path);
    return nlohmann::json::parse(stream);
}

}  // namespace

std::filesystem::path fixturesDirectory() {
    // The environment variable, when set, takes precedence over the compile-time macro.
    if (const char* overridden = std::getenv("HALVEX_CHARTLAB_FIXTURES_DIR")) return overridden;
    return HALVEX_CHARTLAB_FIXTURES_DIR;
}

std::vector<Fixture> loadFixtures() { return loadFixtures(fixturesDirectory()); }

std::vector<Fixture> loadFixtures(const std::filesystem::path& directory) {
    std::vector<Fixture> fixtures;
    std::error_code error;
    // A missing directory, or an error while checking it, yields an empty list rather than an
    // exception.
    if (!std::filesystem::is_directory(directory, error)) return fixtures;
    const std::string suffix = truthSuffix;
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(directory)) {
        const std::string file = entry.path().filename().string();
        // A file named exactly the suffix is skipped; "scene-006.truth.json" yields the name
        // "scene-006".
        if (file.size() > suffix.size() && file.ends_with(suffix)) names.push_back(file.substr(0, file.size() - suffix.size()));
    }
    std::sort(names.begin(), names.end());
    for (const auto& name : names) {
        auto truth = readJSON(directory / (name + truthSuffix));
        // The truth's "image" key overrides the default "<name>.png"; either one is resolved in
        // the same directory.
        const auto image = directory / truth.value("image", name + ".png");
        // A missing or malformed scene file makes nlohmann's parse throw, so every truth file
        // needs a matching scene file.
        fixtures.push_back({name, image, std::move(truth), readJSON(directory / (name + sceneSuffix))});
    }
    return fixtures;
}

}  // namespace halvex::testing::chartlab
