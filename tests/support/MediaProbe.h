#pragma once

#include <string>
#include <vector>

namespace halvex::testing {

// The presentation times, in seconds and in order, of the video frames a player shows from `path`,
// as ffprobe reads them; empty (with a test failure) when ffprobe fails.
std::vector<double> shownFrameTimes(const std::string& path);

}  // namespace halvex::testing
