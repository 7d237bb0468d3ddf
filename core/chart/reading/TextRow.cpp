/*
 * Groups OCR candidates into rows in three steps: candidates are sorted top first with a tolerant
 * comparison, gathered into text lines by centre distance scaled with their height, then each line
 * is sorted left to right and cut into rows wherever the horizontal gap exceeds a height-scaled
 * limit. TextRow's accessors read its fragments in stored order; only text() reorders them, and
 * only on a copy, through joinedText. Quantity rejection and quantity formatting are also defined
 * here.
 */
#include "core/chart/reading/TextRow.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/chart/reading/TextCharacters.h"

namespace halvex {

namespace {

// Candidates whose centres differ by no more than this share one text line in the sort.
constexpr double sameCentreTolerance = 1e-4;
constexpr double lineHeightShare = 0.6;
constexpr double minimumLineTolerance = 0.006;
// The allowed gap is 2.5 × the larger of the two neighbouring heights, never under 0.012. With
// heights 0.02 it is 0.05, so a gap of 0.005 joins two fragments and a gap of 0.06 cuts them
// apart.
constexpr double gapHeightShare = 2.5;
constexpr double minimumGap = 0.012;

// The larger centre sorts first, so a line at y 0.90 comes before one at 0.60.
double centreY(const ChartOCRCandidate& candidate) { return candidate.y + candidate.height * 0.5; }

// Total order on x with NaN last, so sorting never meets an inconsistent comparison.
bool leftOf(double a, double b) { return !std::isnan(a) && (std::isnan(b) || a < b); }

// Any comparison with a NaN centre is false, so a candidate with a NaN centre never moves ahead of
// its neighbour.
bool topFirst(const ChartOCRCandidate& a, const ChartOCRCandidate& b) {
    const double ca = centreY(a);
    const double cb = centreY(b);
    if (std::fabs(ca - cb) <= sameCentreTolerance) return leftOf(a.x, b.x);
    return ca > cb;
}

// A stable insertion sort: the tolerance makes `topFirst` intransitive, which the standard sorts
// do not allow; this one only ever compares neighbours and cannot run out of bounds. It moves
// pointers, not candidates.
std::vector<const ChartOCRCandidate*> sortedTopFirst(const std::vector<ChartOCRCandidate>& candidates) {
    // Each candidate is walked back from the end only while it belongs strictly before its
    // predecessor; ties stay in input order. The cost is quadratic in the number of candidates.
    std::vector<const ChartOCRCandidate*> sorted;
    sorted.reserve(candidates.size());
    for (const ChartOCRCandidate& candidate : candidates) {
        auto at = sorted.end();
        while (at != sorted.begin() && topFirst(candidate, **(at - 1))) --at;
        sorted.insert(at, &candidate);
    }
    return sorted;
}

}  // namespace

// The vector is taken by value, so the sort reorders this copy and not the caller's. Equal x
// values keep their input order, and NaN x values go last.
std::string joinedText(std::vector<const ChartOCRCandidate*> fragments) {
    std::stable_sort(fragments.begin(), fragments.end(),
                     [](const ChartOCRCandidate* a, const ChartOCRCandidate* b) { return leftOf(a->x, b->x); });
    std::string text;
    for (std::size_t index = 0; index < fragments.size(); ++index) {
        if (index > 0) text += ' ';
        text += fragments[index]->text;
    }
    return text;
}

// Pointers are built because joinedText sorts what it is given; the stored fragment order stays
// unchanged.
std::string TextRow::text() const {
    std::vector<const ChartOCRCandidate*> all;
    all.reserve(fragments.size());
    for (const ChartOCRCandidate& fragment : fragments) all.push_back(&fragment);
    return joinedText(std::move(all));
}

// centerY, centerX and confidence each return 0 for an empty row.
double TextRow::centerY() const {
    if (fragments.empty()) return 0;
    double sum = 0;
    for (const ChartOCRCandidate& fragment : fragments) sum += centreY(fragment);
    return sum / static_cast<double>(fragments.size());
}

// This is the midpoint of the leftmost x and the rightmost right edge, not a mean of centres. For
// fragments at 0.60 and 0.614 + 0.07 it gives (0.60 + 0.684) / 2 = 0.642.
double TextRow::centerX() const {
    if (fragments.empty()) return 0;
    double minX = std::numeric_limits<double>::infinity();
    double maxX = -std::numeric_limits<double>::infinity();
    for (const ChartOCRCandidate& fragment : fragments) {
        minX = std::min(minX, fragment.x);
        maxX = std::max(maxX, fragment.x + fragment.width);
    }
    return (minX + maxX) * 0.5;
}

double TextRow::confidence() const {
    if (fragments.empty()) return 0;
    double sum = 0;
    for (const ChartOCRCandidate& fragment : fragments) sum += fragment.confidence;
    return sum / static_cast<double>(fragments.size());
}

std::optional<ChartVisualRole> TextRow::activeRole() const {
    const ChartOCRCandidate* badge = badgeFragment();
    if (badge == nullptr) return std::nullopt;
    return badge->visualRole;
}

// The first fragment whose role is an active badge is chosen; activeRole and labelRect both depend
// on this choice.
const ChartOCRCandidate* TextRow::badgeFragment() const {
    for (const ChartOCRCandidate& fragment : fragments) {
        if (isActiveBadge(fragment.visualRole)) return &fragment;
    }
    return nullptr;
}

// Unlike activeRole, any role counts here, badge or not.
std::optional<ChartVisualRole> TextRow::firstRole() const {
    for (const ChartOCRCandidate& fragment : fragments) {
        if (fragment.visualRole) return fragment.visualRole;
    }
    return std::nullopt;
}

bool TextRow::hasRoleOf(ChartVisualKind kind) const {
    return std::any_of(fragments.begin(), fragments.end(),
                       [&](const ChartOCRCandidate& fragment) { return hasKind(fragment.visualRole, kind); });
}

ChartNormalizedRect TextRow::labelRect() const {
    // The badge fragment's own rectangle wins even when other fragments reach further. An empty
    // row gives a default-built rectangle.
    if (const ChartOCRCandidate* badge = badgeFragment()) return badge->rect();
    if (fragments.empty()) return {};
    double minX = std::numeric_limits<double>::infinity();
    double minY = std::numeric_limits<double>::infinity();
    double maxX = -std::numeric_limits<double>::infinity();
    double maxY = -std::numeric_limits<double>::infinity();
    for (const ChartOCRCandidate& fragment : fragments) {
        minX = std::min(minX, fragment.x);
        minY = std::min(minY, fragment.y);
        maxX = std::max(maxX, fragment.x + fragment.width);
        maxY = std::max(maxY, fragment.y + fragment.height);
    }
    return {minX, minY, std::max(0.0, maxX - minX), std::max(0.0, maxY - minY)};
}

std::optional<ChartNormalizedRect> TextRow::badgeRect() const {
    for (const ChartOCRCandidate& fragment : fragments) {
        if (fragment.badgeRect) return fragment.badgeRect;
    }
    return std::nullopt;
}

// A Line keeps running sums so that its centre and mean height update as members join. A Line is
// created and then immediately gets a member, so centre() never divides by zero.
std::vector<TextRow> makeRows(const std::vector<ChartOCRCandidate>& candidates) {
    struct Line {
        std::vector<const ChartOCRCandidate*> members;
        double centreSum = 0;
        double heightSum = 0;

        double centre() const { return centreSum / static_cast<double>(members.size()); }
        double meanHeight() const { return heightSum / static_cast<double>(members.size()); }
    };
    std::vector<Line> lines;
    // Walking candidates top first creates lines top first, which gives the rows their
    // top-to-bottom order.
    for (const ChartOCRCandidate* candidate : sortedTopFirst(candidates)) {
        const double centre = centreY(*candidate);
        // A candidate joins the earliest-created line within tolerance, even if a later line is
        // closer; the tolerance is measured against that line's current mean.
        auto line = std::find_if(lines.begin(), lines.end(), [&](const Line& existing) {
            const double tolerance =
                std::max(lineHeightShare * std::max(candidate->height, existing.meanHeight()), minimumLineTolerance);
            return std::fabs(existing.centre() - centre) <= tolerance;
        });
        if (line == lines.end()) line = lines.insert(lines.end(), Line{});
        line->centreSum += centre;
        line->heightSum += candidate->height;
        line->members.push_back(candidate);
    }

    std::vector<TextRow> rows;
    for (Line& line : lines) {
        // Within a line, the stable sort puts fragments left to right, with NaN x last.
        std::stable_sort(line.members.begin(), line.members.end(),
                         [](const ChartOCRCandidate* a, const ChartOCRCandidate* b) { return leftOf(a->x, b->x); });
        TextRow current;
        for (const ChartOCRCandidate* member : line.members) {
            if (!current.fragments.empty()) {
                const ChartOCRCandidate& previous = current.fragments.back();
                // The gap is measured from the previous fragment's right edge, so overlapping
                // fragments give a negative gap and are joined.
                const double gap = member->x - (previous.x + previous.width);
                const double allowed = std::max(gapHeightShare * std::max(previous.height, member->height), minimumGap);
                // The negated test makes a NaN gap cut the row instead of joining it.
                // std::exchange pushes the finished row and leaves current empty.
                if (!(gap <= allowed)) rows.push_back(std::exchange(current, TextRow{}));
            }
            current.fragments.push_back(*member);
        }
        // Only a non-empty row is pushed, so no row from makeRows is empty.
        if (!current.fragments.empty()) rows.push_back(std::move(current));
    }
    return rows;
}

// The checks run in order: not finite, then zero, then price-like. A fractional 100 is rejected,
// while a whole 1,000,000 passes and 1,000,001 does not.
std::optional<ChartRejectionRule> quantityRejection(double magnitude, bool isFractional) {
    if (!std::isfinite(magnitude)) return ChartRejectionRule::quantityUnreadable;
    if (magnitude == 0) return ChartRejectionRule::zeroQuantity;
    if ((isFractional && magnitude >= largestFractionalQuantity) || magnitude > largestQuantity) {
        return ChartRejectionRule::priceLikeQuantity;
    }
    return std::nullopt;
}

std::string formatQuantity(double value) {
    // −0.0 compares equal to 0, so it prints "0" and not "-0".
    if (value == 0) return "0";
    // Beyond 1e15 fixed notation would print digits the double does not hold.
    if (std::fabs(value) < 1e15 && std::floor(value) == value) return fmt::format("{:.0f}", value);
    // %g keeps six significant digits: 0.1234567 prints as "0.123457", and 2.5 prints as "2.5".
    return fmt::format("{:g}", value);
}

}  // namespace halvex
