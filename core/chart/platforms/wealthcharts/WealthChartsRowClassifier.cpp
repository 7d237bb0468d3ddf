/*
 * Sorts screened OCR candidates into WealthCharts rows. Candidates pass through the shared
 * screening, the axis column is found among the survivors, and the survivors are grouped into text
 * rows. For each row the first fragment with an outlined box and a badge rectangle sets the role
 * and a box-only text. That box text, and then the whole row text, are tried in a fixed order:
 * watermark, bracket, bare number, position, then the grammar failure and fallbacks. Each row that
 * becomes no position gets one rejection. The positions are then sorted, and every one after the
 * first is logged as outranked.
 */
#include "core/chart/platforms/wealthcharts/WealthChartsRowClassifier.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "core/chart/platforms/wealthcharts/WealthChartsDecisions.h"
#include "core/chart/platforms/wealthcharts/WealthChartsTextRules.h"
#include "core/chart/reading/ChartAmounts.h"
#include "core/chart/reading/ChartCandidateScreening.h"
#include "core/chart/reading/TextRow.h"
#include "core/chart/records/ChartRejectionRule.h"
#include "core/support/UTF8.h"

namespace halvex::wealthcharts {

namespace {

// Needs at least one fragment, because front() on an empty vector is undefined behaviour.
ChartNormalizedRect unionOf(const std::vector<ChartOCRCandidate>& fragments) {
    ChartNormalizedRect rect = fragments.front().rect();
    for (const ChartOCRCandidate& fragment : fragments) rect = rect.unionWith(fragment.rect());
    return rect;
}

// How telling a failure is about the text: a label without a sign says more than one without a unit.
int tellingness(LabelGrammarFailure failure) {
    switch (failure) {
        case LabelGrammarFailure::unsignedPnL:
            return 2;
        case LabelGrammarFailure::missingUnit:
            return 1;
        case LabelGrammarFailure::notALabel:
            break;
    }
    return 0;
}

// Worded to complete the wcAmbiguous detail sentence for a position label found in a non-blue box.
std::string boxColourPhrase(ChartVisualKind box) {
    if (box == ChartVisualKind::boxLimit) return "green (a limit order's colour)";
    if (box == ChartVisualKind::boxStop) return "red (a stop order's colour)";
    return "not one recognised colour";
}

// Checks only the vertical span. For example, with label centres from 0.21 to 0.81 and a maximum
// label height of 0.02, a numeric fragment centred anywhere from 0.19 to 0.83 counts as an axis
// tag.
bool isAxisTag(const TextRow& row, const std::optional<WealthChartsAxisColumn>& axis) {
    if (!axis) return false;
    return std::any_of(row.fragments.begin(), row.fragments.end(), [&](const ChartOCRCandidate& fragment) {
        const double centerY = fragment.y + fragment.height / 2;
        return isNumericOnly(normalizedText(fragment.text)) && centerY >= axis->minCenterY - axis->maxLabelHeight &&
               centerY <= axis->maxCenterY + axis->maxLabelHeight;
    });
}

}  // namespace

const ChartCandidateScreen& candidateScreen() {
    // A text inside an outlined box is kept wherever it stands: the box was found in the pixels.
    static const ChartCandidateScreen screen{
        [](const std::string& text) -> std::optional<ChartRejectionRule> {
            // Returning nullopt means the watermark rule has nothing against the text.
            if (!isWatermark(text)) return std::nullopt;
            return ChartRejectionRule::wcWatermark;
        },
        [](const std::optional<ChartVisualRole>& role) { return isOutlinedBox(role); }};
    return screen;
}

WealthChartsRows classifyRows(const std::vector<ChartOCRCandidate>& candidates) {
    WealthChartsRows result;
    // The screening appends a decision for each candidate it drops, such as lowConfidence or
    // outsideChartBand, before any row is formed.
    result.usable = screenedCandidates(candidates, candidateScreen(), result.decisions);
    result.axis = axisColumn(result.usable);

    for (const TextRow& row : makeRows(result.usable)) {
        const ChartOCRCandidate* boxFragment = nullptr;
        for (const ChartOCRCandidate& fragment : row.fragments) {
            // The badge rectangle is required because the box text below is gathered by position
            // inside it.
            if (isOutlinedBox(fragment.visualRole) && fragment.badgeRect) {
                boxFragment = &fragment;
                break;
            }
        }
        // Without such a fragment the row's first role still decides the kind, so an outlined role
        // lacking a badge gives a base but no box text.
        const std::optional<ChartVisualRole> role = boxFragment ? boxFragment->visualRole : row.firstRole();
        // The box's kind whatever its line; absent without an outline.
        const std::optional<ChartVisualKind> base =
            isOutlinedBox(role) ? std::optional<ChartVisualKind>(role->kind) : std::nullopt;
        const bool lined = isLinedOutlinedBox(role);
        const std::string rowText = normalizedText(row.text());

        std::vector<std::string> texts;
        if (boxFragment) {
            const ChartNormalizedRect& box = *boxFragment->badgeRect;
            // The box gets horizontal slack of a quarter of its height, while the vertical test is
            // strict. For a 0.03-high box the slack is 0.0075.
            const double reach = 0.25 * box.height;
            std::string boxText;
            // A row gathers every text that overlaps it; a stray one from above or below the box
            // (read across candles) is not part of the box's label.
            for (const ChartOCRCandidate& fragment : row.fragments) {
                const double centerX = fragment.x + fragment.width / 2;
                const double centerY = fragment.y + fragment.height / 2;
                const bool inBox = centerX >= box.x - reach && centerX <= box.maxX() + reach && centerY >= box.y &&
                                   centerY <= box.maxY();
                // The box fragment is always included, even if its own centre falls outside the
                // rectangle.
                if (inBox || &fragment == boxFragment) {
                    boxText += (boxText.empty() ? "" : " ") + fragment.text;
                }
            }
            boxText = normalizedText(boxText);
            if (!boxText.empty()) texts.push_back(boxText);
        }
        // The box-only text is tried first and the full row text second; the row text is added
        // only if it differs.
        if (texts.empty() || texts.front() != rowText) texts.push_back(rowText);

        // Each rejection carries the row's text and role, so every logged decision names the row
        // it refers to.
        const auto reject = [&](ChartRejectionRule rule, std::optional<std::string> detail = std::nullopt) {
            result.decisions.push_back(rejectedRow(rowText, rule, std::move(detail), role));
        };

        if (isWatermark(rowText)) {
            reject(ChartRejectionRule::wcWatermark);
            continue;
        }

        std::optional<BracketReading> bracket;
        for (const std::string& text : texts) {
            // The first text that parses as a bracket wins.
            if ((bracket = readBracket(text))) break;
        }
        // A bracket is placed at its box's centre when boxed, otherwise at the row's centre. It is
        // also logged as a wcBracketRow rejection, because a bracket row never becomes a position.
        if (bracket) {
            const bool boxed = boxFragment != nullptr;
            const double centerX = boxed ? boxFragment->badgeRect->centerX() : row.centerX();
            const double centerY = boxed ? boxFragment->badgeRect->centerY() : row.centerY();
            result.brackets.push_back({*bracket, centerX, centerY, base, boxed, rowText});
            reject(ChartRejectionRule::wcBracketRow,
                   describe(*bracket) + (boxed ? "" : "; no outlined box, so it says nothing about the side"));
            continue;
        }

        // A bare number is settled here, before the position grammar runs. It is an axis tag when
        // it lies in the axis span and a unitless value otherwise.
        if (isNumericOnly(rowText)) {
            if (isAxisTag(row, result.axis)) {
                reject(ChartRejectionRule::wcAxisTag);
            } else {
                reject(ChartRejectionRule::wcMissingUnit, "The number carries no pt/points/$/USD unit, so it is not a live P&L.");
            }
            continue;
        }

        std::optional<PositionReading> position;
        std::optional<LabelGrammarFailure> failure;
        std::string positionText;
        for (const std::string& text : texts) {
            const auto read = readPosition(text);
            if (const auto* reading = std::get_if<PositionReading>(&read)) {
                position = *reading;
                positionText = text;
                break;
            }
            const LabelGrammarFailure why = std::get<LabelGrammarFailure>(read);
            // On equal tellingness the earlier text's failure is kept.
            if (!failure || tellingness(why) > tellingness(*failure)) failure = why;
        }

        // The checks run in order: outline, blue colour, dashed line, then quantity. Only a row
        // passing all four becomes a position.
        if (position) {
            if (!base) {
                reject(ChartRejectionRule::wcNoOutlinedBox, "No WealthCharts outlined order box was found around the label.");
            } else if (*base != ChartVisualKind::boxPosition) {
                reject(ChartRejectionRule::wcAmbiguous,
                       "The outlined box is " + boxColourPhrase(*base) + ", not the position's blue.");
            } else if (!lined) {
                reject(ChartRejectionRule::wcNoDashedLine);
            } else if (const auto rule = quantityRejection(std::abs(position->quantity), position->quantityIsFractional)) {
                reject(*rule, fmt::format("quantity {:.4f}", position->quantity));
                // A lined blue box whose quantity cannot be a size (0, for instance) is still
                // recorded as seen, though it yields no position.
                result.linedPositionBoxSeen = true;
            } else {
                // The row's union stands in for the box when the role came from a fragment without
                // a badge.
                const ChartNormalizedRect box = boxFragment ? *boxFragment->badgeRect : unionOf(row.fragments);
                // For example, a row confidence of 0.95 gives 0.93 and 0.6 gives 0.72. A row
                // confidence of 1 gives 0.96, so the clamp only bites on inputs outside 0 to 1.
                const double confidence = std::clamp(0.6 * row.confidence() + 0.36, 0.0, 1.0);
                result.positions.push_back({*position, positionText, box, unionOf(row.fragments), role, confidence});
            }
            continue;
        }

        // Comparing the optional failure with a value is false when it is empty, so rows with no
        // failure fall through to the later checks.
        if (failure == LabelGrammarFailure::missingUnit) {
            reject(ChartRejectionRule::wcMissingUnit);
        } else if (failure == LabelGrammarFailure::unsignedPnL) {
            reject(ChartRejectionRule::wcUnsignedPnL);
        } else if (isOrderPanelControl(rowText)) {
            reject(ChartRejectionRule::wcOrderPanelControl);
        } else if (!hasUnitToken(rowText) && isIndicatorLabel(rowText)) {
            reject(ChartRejectionRule::wcIndicatorLabel);
        } else if (base) {
            const bool hasDigit = std::any_of(rowText.begin(), rowText.end(), [](char c) { return c >= '0' && c <= '9'; });
            reject(hasDigit ? ChartRejectionRule::wcMissingUnit : ChartRejectionRule::wcAmbiguous);
        } else {
            reject(ChartRejectionRule::wcNoOutlinedBox);
        }
    }

    // The strongest box first; of two equally sure boxes the smaller quantity.
    std::stable_sort(result.positions.begin(), result.positions.end(),
                     [](const WealthChartsPositionCandidate& a, const WealthChartsPositionCandidate& b) {
                         // Confidences within 1e-6 count as equal. Because the sort is stable,
                         // fully tied boxes keep their row order.
                         if (std::abs(a.confidence - b.confidence) > 1e-6) return a.confidence > b.confidence;
                         return std::abs(a.reading.quantity) < std::abs(b.reading.quantity);
                     });
    // The strongest box gets no decision here. Each outranked one is logged as not accepted, with
    // no rejection reason.
    for (std::size_t i = 1; i < result.positions.size(); ++i) {
        const WealthChartsPositionCandidate& outranked = result.positions[i];
        result.decisions.push_back({outranked.text, false, std::nullopt,
                                    fmt::format("outranked by a stronger row (confidence {:.2f})", outranked.confidence),
                                    outranked.role, std::nullopt});
    }
    return result;
}

}  // namespace halvex::wealthcharts
