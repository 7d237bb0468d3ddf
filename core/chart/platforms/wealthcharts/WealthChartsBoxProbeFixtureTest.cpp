// The outlined-box probe on the rendered WealthCharts pictures with exact ground truth.
#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>

#include <nlohmann/json.hpp>

#include "core/chart/platforms/wealthcharts/WealthChartsBoxProbe.h"
#include "core/imaging/ImageFile.h"
#include "tests/support/chartlab/ChartlabFixtures.h"

namespace halvex::wealthcharts {
namespace {

// Reads a truth rectangle's four corners by key; json.at throws when any of them is missing.
PixelRect boundsFrom(const nlohmann::json& json) {
    return {json.at("minX").get<std::int64_t>(), json.at("minY").get<std::int64_t>(), json.at("maxX").get<std::int64_t>(),
            json.at("maxY").get<std::int64_t>()};
}

TEST(WealthChartsBoxProbeFixtures, ThePositionLabelSitsInALinedBlueBoxAtTheTruthsPlace) {
    int probed = 0;
    int found = 0;
    for (const auto& fixture : testing::chartlab::loadFixtures()) {
        const auto& truth = fixture.truth;
        // Only WealthCharts fixtures with a detected position and a non-null label rectangle are
        // probed; their badgeRect is then read unchecked.
        if (truth.at("platform") != "wealthcharts" || !truth.value("detected", false) || !truth.contains("labelRect") ||
            truth.at("labelRect").is_null()) {
            continue;
        }
        const auto image = ImageFile::read(fixture.image.string());
        const PixelFrame frame = PixelFrame::copyOf(image->view());
        const PixelRect label = boundsFrom(truth.at("labelRect"));
        const PixelRect box = boundsFrom(truth.at("badgeRect"));
        // The label's pixel rectangle goes in normalised, as probeOutlinedBox takes it, so the
        // probe must find the box around the text itself.
        const WealthChartsBoxProbe probe = wealthcharts::probeOutlinedBox(frame, frame.normalizedRect(label));
        ++probed;
        // Each of the four found edges must lie within two pixels of the truth's badge.
        const bool atTheBox = probe.bounds && std::abs(probe.bounds->minX - box.minX) <= 2 &&
                              std::abs(probe.bounds->maxX - box.maxX) <= 2 && std::abs(probe.bounds->minY - box.minY) <= 2 &&
                              std::abs(probe.bounds->maxY - box.maxY) <= 2;
        if (probe.role == ChartVisualRole{ChartVisualKind::boxPosition} && atTheBox) {
            ++found;
        } else {
            // A miss prints the role read and the line coverage, to show why the box was not
            // counted.
            std::cout << "  miss " << fixture.name << ": " << rawValue(probe.role) << " (line coverage " << probe.lineCoverage << ")\n";
        }
    }
    std::cout << "WealthCharts position boxes found: " << found << "/" << probed << "\n";
    // With no fixtures loaded the test is skipped rather than passed on an empty count.
    if (probed == 0) GTEST_SKIP() << "chartlab fixtures not found";
    // The 95 % rate in integers: 19 of 20 gives 1900 ≥ 1900 and passes, 18 of 20 fails.
    EXPECT_GE(found * 100, probed * 95);
}

}  // namespace
}  // namespace halvex::wealthcharts
