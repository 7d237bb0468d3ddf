#pragma once

#include <optional>
#include <string>
#include <vector>

namespace halvex {

// What the stability probe kept of one sampled scan: whether a position was read, its size, how long
// the scan took and the rejection reasons of its candidates in candidate order. Never encoded.
struct StabilityScanSample {
    bool detected = false;
    std::optional<double> position;
    std::optional<double> durationMilliseconds;
    std::vector<std::string> rejectionReasons;

    bool operator==(const StabilityScanSample&) const = default;
};

}  // namespace halvex
