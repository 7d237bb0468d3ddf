#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace halvex::testing::chartlab {

// One rendered chart picture with its truth (what the picture shows, exactly) and its scene (how it
// was drawn).
struct Fixture {
    std::string name;  // "scene-006"
    std::filesystem::path image;
    nlohmann::json truth;
    nlohmann::json scene;
};

// The folder of rendered chart pictures, read in place: $HALVEX_CHARTLAB_FIXTURES_DIR when set,
// else the shared tree beside the repository.
std::filesystem::path fixturesDirectory();

// Every picture of the folder that has a truth file, by name; empty when the folder is missing.
std::vector<Fixture> loadFixtures(const std::filesystem::path& directory);
std::vector<Fixture> loadFixtures();

}  // namespace halvex::testing::chartlab
