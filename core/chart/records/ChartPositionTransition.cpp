/*
 * Names the kinds of position change and classifies a move from one signed position to another.
 * transitionKind tests for flat positions before comparing sides and sizes, so the order of its
 * checks decides each kind. The raw texts are indexed by ordinal and parsed by exact match over
 * all kinds.
 */
#include "core/chart/records/ChartPositionTransition.h"

#include <cmath>

namespace halvex {

namespace {
const std::array<std::string, 5>& kindRawValues() {
    static const std::array<std::string, 5> values{"entry", "add", "partialExit", "reversal", "close"};
    return values;
}
}  // namespace

const std::string& rawValue(ChartPositionTransitionKind kind) {
    return kindRawValues()[static_cast<std::size_t>(kind)];
}

ChartPositionTransitionKind transitionKind(double previousPosition, double position) {
    // This is checked first, so a move from 0 to 0 also counts as an entry.
    if (previousPosition == 0) return ChartPositionTransitionKind::entry;
    if (position == 0) return ChartPositionTransitionKind::close;
    // Catches a sign change that skips flat; for example, 2 to -1 is a reversal.
    if ((previousPosition > 0) != (position > 0)) return ChartPositionTransitionKind::reversal;
    // On the same side, 2 to 3 is an add, while 3 to 2 is a partial exit, and so is an equal size
    // such as 2 to 2.
    return std::abs(previousPosition) < std::abs(position) ? ChartPositionTransitionKind::add
                                                           : ChartPositionTransitionKind::partialExit;
}

std::optional<ChartPositionTransitionKind> parseChartPositionTransitionKind(const std::string& text) {
    for (const auto kind : allChartPositionTransitionKinds) {
        if (rawValue(kind) == text) return kind;
    }
    return std::nullopt;
}

}  // namespace halvex
