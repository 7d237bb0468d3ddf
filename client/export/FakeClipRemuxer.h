#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "client/export/ClipRemuxer.h"

namespace halvex::client {

// Records the plans it is given and answers a scripted result, for tests of the exporter.
class FakeClipRemuxer : public ClipRemuxer {
public:
    ClipRemuxResult remux(const ClipPlan& plan, const std::string& outputPath) override;

    ClipRemuxResult scriptedResult;
    std::vector<ClipPlan> plans;
    std::vector<std::string> outputPaths;
};

}  // namespace halvex::client
