/*
 * Runs ffprobe on a media file and parses its CSV output, one best-effort timestamp per video
 * frame, into seconds.
 */
#include "tests/support/MediaProbe.h"

#include <gtest/gtest.h>

#include <chrono>
#include <sstream>

#include "tests/support/ChildProcess.h"

namespace halvex::testing {

std::vector<double> shownFrameTimes(const std::string& path) {
    using namespace std::chrono_literals;
    ChildProcess ffprobe({.arguments = {"/usr/bin/ffprobe", "-v", "error", "-select_streams", "v", "-show_entries",
                                        "frame=best_effort_timestamp_time", "-of", "csv=p=0", path}});
    std::istringstream lines(ffprobe.readAllStdout(60s));
    // A non-zero exit fails the test with ffprobe's stderr attached, but whatever lines were read
    // are still parsed.
    EXPECT_EQ(ffprobe.wait(60s), 0) << ffprobe.stderrSoFar();
    std::vector<double> times;
    for (std::string line; std::getline(lines, line);) {
        // Blank lines are skipped, and std::stod throws on a line that is not a number.
        if (!line.empty()) times.push_back(std::stod(line));
    }
    return times;
}

}  // namespace halvex::testing
