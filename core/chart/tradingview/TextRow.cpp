/*
 * Groups OCR candidates into text rows and decides whether each row is a filled position label.
 * makeRows sorts candidates top first, gathers them into lines by centre distance, then splits
 * each line wherever a horizontal gap is too wide. evaluate reads one row: without an active badge
 * it only picks a rejection; with one it chooses the texts to read, working round stop and target
 * button words, tries the compact label grammar on each, and otherwise falls back to the badge's
 * quantity hint plus a P&L read from text. An accepted label carries a signed position, P&L, unit,
 * snippet, shape confidence and evidence tags.
 */
#include "core/chart/tradingview/TextRow.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/chart/tradingview/TextCharacters.h"
#include "core/chart/tradingview/TradingViewLabelGrammar.h"
#include "core/chart/tradingview/TradingViewTextRules.h"

namespace halvex {

namespace TradingViewVisualRole {

// True only for the four active badge roles; an absent role is never active.
bool isActive(const std::optional<std::string>& role) {
    return role && (*role == activeLong || *role == activeShort || *role == activeLongUnlined ||
                    *role == activeShortUnlined);
}

// Lined means active and not ending in the unlined suffix, so an absent or inactive role is never
// lined.
bool isLined(const std::optional<std::string>& role) { return isActive(role) && !role->ends_with(unlinedSuffix); }

}  // namespace TradingViewVisualRole

namespace TradingViewChartDetector {

namespace {

namespace evidence {
// Tags copied into ParsedPositionLabel.evidence to record which readings and visual cues an
// accepted label rests on.
const std::string positionQuantity = "position-quantity";
const std::string signedPnL = "signed-pnl";
const std::string compactPositionLabel = "compact-position-label";
const std::string badgeQuantityHint = "badge-quantity-hint";
const std::string filledPositionBadge = "filled-position-badge";
const std::string positionLine = "position-line";
const std::string positionLineUnverified = "position-line-unverified";
const std::string moneyPnL = "money-pnl";
const std::string currencyPnL = "currency-pnl";
const std::string priceUnitPnL = "price-unit-pnl";
const std::string percentPnL = "percent-pnl";
const std::string unitPnL = "unit-pnl";
}  // namespace evidence

// Detail attached to quantityUnreadable when the badge carries no usable quantity hint.
const std::string badgeQuantityUnreadableDetail = "badge-quantity-unreadable";

// Candidates whose centres differ by no more than this share one text line in the sort.
constexpr double sameCentreTolerance = 1e-4;
// Line grouping tolerance: 0.6 times the taller of the candidate and the line's mean height, but
// at least 0.006.
constexpr double lineHeightShare = 0.6;
constexpr double minimumLineTolerance = 0.006;
// Widest gap kept inside one row: 2.5 times the taller neighbour's height, but at least 0.012.
constexpr double gapHeightShare = 2.5;
constexpr double minimumGap = 0.012;
// Magnitudes above this, or fractional ones at or above 100, are treated as prices rather than
// quantities.
constexpr double largestQuantity = 1'000'000;
constexpr double largestFractionalQuantity = 100;
// Fixed confidence given to labels built from a badge quantity hint.
constexpr double badgeQuantityShapeConfidence = 0.88;
// Compact readings are capped just below 1.
constexpr double compactShapeConfidenceCeiling = 0.999;

double centreY(const ChartOCRCandidate& candidate) { return candidate.y + candidate.height * 0.5; }

// Total order on x with NaN last, so sorting never meets an inconsistent comparison.
bool leftOf(double a, double b) { return !std::isnan(a) && (std::isnan(b) || a < b); }

// Larger centre first; centres within 1e-4 of each other, say 0.50005 and 0.5, fall back to left
// first.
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
    // Each candidate walks back past the neighbours it should precede and stops at the first it
    // should not, so candidates that tie keep their input order. The pointers refer into
    // `candidates` and hold only while that vector is alive and unchanged.
    std::vector<const ChartOCRCandidate*> sorted;
    sorted.reserve(candidates.size());
    for (const ChartOCRCandidate& candidate : candidates) {
        auto at = sorted.end();
        while (at != sorted.begin() && topFirst(candidate, **(at - 1))) --at;
        sorted.insert(at, &candidate);
    }
    return sorted;
}

// Taken by value so the left-to-right sort leaves the caller's order alone; fragments are joined
// with single spaces and an empty list gives an empty string.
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

RowRejection rejection(ChartRejectionRule rule, std::optional<std::string> detail = std::nullopt) {
    return {rule, std::move(detail)};
}

// Only stop and target order rules count as button words, both here and when candidateTexts tries
// to rescue a row.
bool isAffordanceRule(ChartRejectionRule rule) {
    return rule == ChartRejectionRule::stopOrder || rule == ChartRejectionRule::targetOrder;
}

// The text of `fragment` after its last stop or target button word, when those words stand left of
// the fragment's badge: the recogniser sometimes reads the buttons, the badge and the amount as one
// line, so no fragment starts at the badge. Empty otherwise (a stop or target order whose words
// follow its badge stays rejected).
std::string afterButtonsLeftOfBadge(const ChartOCRCandidate& fragment) {
    // The words' share of the text may exceed their share of the box by this much (glyph widths vary).
    constexpr double widthSlack = 0.1;
    // Needs a badge rect and a positive width; a NaN width also fails this test.
    if (!fragment.badgeRect || !(fragment.width > 0)) return {};
    const std::string upper = TextCharacters::upperCased(fragment.text);
    // Upper-casing keeps the length of the texts a label holds (ASCII, digits, currency signs).
    if (upper.empty() || upper.size() != fragment.text.size()) return {};
    // Becomes the furthest end of any stop or target match reported over all affordance rules, 0
    // when none matched.
    std::size_t end = 0;
    for (const TextRule& entry : textRules()) {
        if (!isAffordanceRule(entry.rule)) continue;
        entry.expression->findMatch(upper, [&](const TextMatch& match) {
            end = std::max(end, match.start + match.whole().size());
            return false;
        });
    }
    // Example: a 20-character text whose words end at 8 has share 0.4; a badge at x 0.5 in a
    // fragment at x 0.1 of width 1.0 leaves share 0.4 on its left, and 0.4 <= 0.5 keeps the rest.
    // Words ending at 12 (share 0.6) would be refused.
    const double wordsShare = static_cast<double>(end) / static_cast<double>(upper.size());
    const double leftOfBadgeShare = (fragment.badgeRect->x - fragment.x) / fragment.width;
    if (end == 0 || wordsShare > leftOfBadgeShare + widthSlack) return {};
    // The part after the last button word, normalised before the caller tests it.
    return normalizedText(fragment.text.substr(end));
}

// The texts a row on an active badge may be read from: the row itself, or, when the buttons beside
// the label make it read as a stop or target order, the part from the badge onward and the badge
// text alone. Holds the rejection when no text is left to read.
std::variant<std::vector<std::string>, RowRejection> candidateTexts(const TextRow& row, const std::string& text) {
    // A text no rule rejects is read as it stands.
    const auto rule = textRejection(text);
    if (!rule) return std::vector<std::string>{text};
    const ChartOCRCandidate* badge = row.badgeFragment();
    // Only stop or target rejections, and only with a badge present, get a second chance; every
    // other rule rejects at once.
    if (!isAffordanceRule(*rule) || badge == nullptr) return rejection(*rule);

    std::vector<const ChartOCRCandidate*> fromBadge;
    for (const ChartOCRCandidate& fragment : row.fragments) {
        // Keeps the badge itself and every fragment starting at or right of it.
        if (fragment.x >= badge->x) fromBadge.push_back(&fragment);
    }
    const std::string fromBadgeText = normalizedText(joinedText(fromBadge));
    const std::string badgeText = normalizedText(badge->text);
    std::vector<std::string> texts;
    if (!fromBadgeText.empty() && !textRejection(fromBadgeText)) texts.push_back(fromBadgeText);
    // The badge text alone is added only when it differs from the joined text, so no reading is
    // tried twice.
    if (!badgeText.empty() && !textRejection(badgeText) && badgeText != fromBadgeText) texts.push_back(badgeText);
    // Cutting at the button words is the last resort, used only when neither text above survived.
    if (texts.empty()) {
        const std::string afterButtons = afterButtonsLeftOfBadge(*badge);
        if (!afterButtons.empty() && !textRejection(afterButtons)) texts.push_back(afterButtons);
    }
    // Nothing readable remained, so the original stop or target rule stands.
    if (texts.empty()) return rejection(*rule);
    return texts;
}

// Always two tags: the filled badge, then whether its position line was seen.
std::vector<std::string> sideEvidence(bool lined) {
    return {evidence::filledPositionBadge, lined ? evidence::positionLine : evidence::positionLineUnverified};
}

// For example 1234.5 gives "quantity 1234.5000".
std::string priceLikeDetail(double magnitude) { return fmt::format("quantity {:.4f}", magnitude); }

// Checks run in this order: printed sign against badge side, an explicit plus-signed quantity, the
// position line, then the quantity's size; the first failure decides.
RowVerdict compactVerdict(const ChartLabelReading& reading, const std::string& text, std::int64_t side, bool lined) {
    if (reading.explicitQuantitySign && *reading.explicitQuantitySign != side) {
        // A printed sign below 1 is reported as "-", and a side below 1 as short.
        return rejection(ChartRejectionRule::quantityContradictsBadge,
                         std::string("OCR printed sign ") + (*reading.explicitQuantitySign < 1 ? "-" : "+") +
                             " but the badge is " + (side < 1 ? "short" : "long") + ".");
    }
    if (explicitlyPlusSignedQuantity(text)) return rejection(ChartRejectionRule::changeColumnPair);
    if (!lined) return rejection(ChartRejectionRule::noPositionLine);
    if (const auto rule = quantityRejection(reading.quantityMagnitude, reading.quantityIsFractional)) {
        return rejection(*rule, priceLikeDetail(reading.quantityMagnitude));
    }
    ParsedPositionLabel label;
    // Sign comes from the badge: magnitude 2 on a short badge gives -2.
    label.position = reading.quantityMagnitude * static_cast<double>(side);
    label.pnl = reading.pnl;
    label.currency = reading.currency;
    label.snippet = reading.snippet;
    label.shapeConfidence = std::min(reading.shapeConfidence, compactShapeConfidenceCeiling);
    label.evidence = {evidence::positionQuantity, evidence::signedPnL, evidence::compactPositionLabel,
                      unitEvidence(reading.currency)};
    for (std::string& tag : sideEvidence(lined)) label.evidence.push_back(std::move(tag));
    return label;
}

// Unlike the compact path, a missing P&L is rejected before the quantity hint and the position
// line are looked at.
RowVerdict badgeQuantityVerdict(const TextRow& row, const std::vector<std::string>& texts, std::int64_t side,
                                bool lined) {
    const ChartOCRCandidate* badge = row.badgeFragment();
    if (badge == nullptr) return rejection(ChartRejectionRule::noFilledPositionBadge);
    // The badge text is tried first, then each candidate text in order until one yields a P&L.
    auto pnl = readPnL(normalizedText(badge->text));
    for (auto text = texts.begin(); !pnl && text != texts.end(); ++text) pnl = readPnL(*text);
    if (!pnl) return rejection(ChartRejectionRule::missingPnLUnit);

    const auto& hint = badge->quantityHint;
    // The hint must be present, non-zero and finite.
    if (!hint || *hint == 0 || !std::isfinite(*hint)) {
        return rejection(ChartRejectionRule::quantityUnreadable, badgeQuantityUnreadableDetail);
    }
    if (!lined) return rejection(ChartRejectionRule::noPositionLine);
    const double magnitude = std::fabs(*hint);
    // 2,000,000 and 150.5 are refused as price-like; 150 and 0.5 pass.
    if (magnitude > largestQuantity || (magnitude >= largestFractionalQuantity && std::floor(magnitude) != magnitude)) {
        return rejection(ChartRejectionRule::priceLikeQuantity, priceLikeDetail(magnitude));
    }
    ParsedPositionLabel label;
    label.position = magnitude * static_cast<double>(side);
    label.pnl = pnl->first;
    label.currency = pnl->second;
    // For position -3 and badge text "+12.5 USD" the snippet is "-3 +12.5 USD", cut to
    // snippetLimit.
    label.snippet = TextCharacters::prefix(formatQuantity(label.position) + " " + badge->text, snippetLimit);
    label.shapeConfidence = badgeQuantityShapeConfidence;
    label.evidence = {evidence::badgeQuantityHint, evidence::signedPnL, unitEvidence(label.currency)};
    for (std::string& tag : sideEvidence(lined)) label.evidence.push_back(std::move(tag));
    return label;
}

}  // namespace

// All fragments joined left to right with single spaces.
std::string TextRow::text() const {
    std::vector<const ChartOCRCandidate*> all;
    all.reserve(fragments.size());
    for (const ChartOCRCandidate& fragment : fragments) all.push_back(&fragment);
    return joinedText(std::move(all));
}

// Mean of the fragment centres, 0 for an empty row.
double TextRow::centerY() const {
    if (fragments.empty()) return 0;
    double sum = 0;
    for (const ChartOCRCandidate& fragment : fragments) sum += centreY(fragment);
    return sum / static_cast<double>(fragments.size());
}

// Midpoint of the row's horizontal extent from leftmost edge to rightmost right edge, 0 for an
// empty row.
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

// Mean fragment confidence, 0 for an empty row.
double TextRow::confidence() const {
    if (fragments.empty()) return 0;
    double sum = 0;
    for (const ChartOCRCandidate& fragment : fragments) sum += fragment.confidence;
    return sum / static_cast<double>(fragments.size());
}

// Role of the first active fragment; other roles in the row are ignored.
std::optional<std::string> TextRow::activeRole() const {
    const ChartOCRCandidate* badge = badgeFragment();
    if (badge == nullptr) return std::nullopt;
    return badge->visualRole;
}

// First fragment with an active role; the pointer refers into `fragments` and is invalidated if
// the row changes.
const ChartOCRCandidate* TextRow::badgeFragment() const {
    for (const ChartOCRCandidate& fragment : fragments) {
        if (TradingViewVisualRole::isActive(fragment.visualRole)) return &fragment;
    }
    return nullptr;
}

// First role of any kind, active or not.
std::optional<std::string> TextRow::firstRole() const {
    for (const ChartOCRCandidate& fragment : fragments) {
        if (fragment.visualRole) return fragment.visualRole;
    }
    return std::nullopt;
}

bool TextRow::hasRole(std::string_view role) const {
    return std::any_of(fragments.begin(), fragments.end(),
                       [&](const ChartOCRCandidate& fragment) { return fragment.visualRole == role; });
}

// The badge's own rect when there is one, otherwise the bounding box of every fragment with width
// and height floored at 0; an empty row gives a default rect.
ChartNormalizedRect TextRow::labelRect() const {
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

// The first fragment carrying a badge rect, which need not be the fragment badgeFragment returns.
std::optional<ChartNormalizedRect> TextRow::badgeRect() const {
    for (const ChartOCRCandidate& fragment : fragments) {
        if (fragment.badgeRect) return fragment.badgeRect;
    }
    return std::nullopt;
}

// A line's centre and height are running means that shift as members join, so which line a
// candidate lands in depends on order; the top-first sort makes that order fixed.
std::vector<TextRow> makeRows(const std::vector<ChartOCRCandidate>& candidates) {
    struct Line {
        std::vector<const ChartOCRCandidate*> members;
        double centreSum = 0;
        double heightSum = 0;

        double centre() const { return centreSum / static_cast<double>(members.size()); }
        double meanHeight() const { return heightSum / static_cast<double>(members.size()); }
    };
    std::vector<Line> lines;
    for (const ChartOCRCandidate* candidate : sortedTopFirst(candidates)) {
        const double centre = centreY(*candidate);
        // Joins the first line close enough, not the closest: a 0.02-high candidate beside a line
        // of mean height 0.015 gets tolerance max(0.012, 0.006) = 0.012, so a centre 0.005 away
        // joins.
        auto line = std::find_if(lines.begin(), lines.end(), [&](const Line& existing) {
            const double tolerance =
                std::max(lineHeightShare * std::max(candidate->height, existing.meanHeight()), minimumLineTolerance);
            return std::fabs(existing.centre() - centre) <= tolerance;
        });
        // A new line goes at the end, so lines keep the order they were first met in.
        if (line == lines.end()) line = lines.insert(lines.end(), Line{});
        line->centreSum += centre;
        line->heightSum += candidate->height;
        line->members.push_back(candidate);
    }

    std::vector<TextRow> rows;
    for (Line& line : lines) {
        // Within a line fragments run left to right before gaps are measured.
        std::stable_sort(line.members.begin(), line.members.end(),
                         [](const ChartOCRCandidate* a, const ChartOCRCandidate* b) { return leftOf(a->x, b->x); });
        TextRow current;
        for (const ChartOCRCandidate* member : line.members) {
            if (!current.fragments.empty()) {
                const ChartOCRCandidate& previous = current.fragments.back();
                // Example: previous fragment at x 0.1 of width 0.2 ends at 0.3; a member at 0.33
                // leaves gap 0.03 against an allowance of max(0.025, 0.012) when both are 0.01
                // high, so a new row starts. Overlaps give negative gaps and stay in the row; a
                // NaN gap splits.
                const double gap = member->x - (previous.x + previous.width);
                const double allowed = std::max(gapHeightShare * std::max(previous.height, member->height), minimumGap);
                if (!(gap <= allowed)) rows.push_back(std::exchange(current, TextRow{}));
            }
            // Rows hold copies of the candidates, so they stay valid after `candidates` goes away.
            current.fragments.push_back(*member);
        }
        if (!current.fragments.empty()) rows.push_back(std::move(current));
    }
    return rows;
}

RowVerdict evaluate(const TextRow& row) {
    // The normalised text is read once and reused for every check below.
    const std::string text = normalizedText(row.text());
    const auto side = badgeSide(row.activeRole());

    // With no active badge the row is always rejected; a text rule wins, then an unfilled order
    // badge, then an ambiguous badge, else the generic no-badge rule.
    if (!side) {
        if (const auto rule = textRejection(text)) return rejection(*rule);
        if (row.hasRole(TradingViewVisualRole::unfilledOrder)) return rejection(ChartRejectionRule::unfilledOrderBadge);
        if (row.hasRole(TradingViewVisualRole::ambiguousColoredLabel)) {
            return rejection(ChartRejectionRule::ambiguousBadge);
        }
        return rejection(ChartRejectionRule::noFilledPositionBadge);
    }

    auto texts = candidateTexts(row, text);
    if (const auto* refused = std::get_if<RowRejection>(&texts)) return *refused;
    const auto& readable = std::get<std::vector<std::string>>(texts);
    const bool lined = TradingViewVisualRole::isLined(row.activeRole());

    // The first text the compact grammar can read decides the verdict, even when that verdict is a
    // rejection.
    for (const std::string& candidate : readable) {
        if (const auto reading = readCompactLabel(candidate)) return compactVerdict(*reading, candidate, *side, lined);
    }
    // No text read as a compact label, so the badge's quantity hint is the last chance.
    return badgeQuantityVerdict(row, readable, *side, lined);
}

// 1 for long badges, -1 for short, nullopt for any other or absent role.
std::optional<std::int64_t> badgeSide(const std::optional<std::string>& role) {
    if (!role) return std::nullopt;
    if (*role == TradingViewVisualRole::activeLong || *role == TradingViewVisualRole::activeLongUnlined) return 1;
    if (*role == TradingViewVisualRole::activeShort || *role == TradingViewVisualRole::activeShortUnlined) return -1;
    return std::nullopt;
}

// Order matters: non-finite gives unreadable, then 0 gives zero quantity. 150.25 marked fractional
// and 2,000,000 are price-like; 150 is accepted.
std::optional<ChartRejectionRule> quantityRejection(double magnitude, bool isFractional) {
    if (!std::isfinite(magnitude)) return ChartRejectionRule::quantityUnreadable;
    if (magnitude == 0) return ChartRejectionRule::zeroQuantity;
    if ((isFractional && magnitude >= largestFractionalQuantity) || magnitude > largestQuantity) {
        return ChartRejectionRule::priceLikeQuantity;
    }
    return std::nullopt;
}

// Returns a reference to one of the static tags; an unknown unit falls back to unit-pnl.
const std::string& unitEvidence(const std::string& currency) {
    if (currency == ChartLabelUnit::usd) return evidence::moneyPnL;
    if (currency == ChartLabelUnit::eur || currency == ChartLabelUnit::gbp) return evidence::currencyPnL;
    if (currency == ChartLabelUnit::ticks || currency == ChartLabelUnit::pips || currency == ChartLabelUnit::points) {
        return evidence::priceUnitPnL;
    }
    if (currency == ChartLabelUnit::percent) return evidence::percentPnL;
    return evidence::unitPnL;
}

// -3 gives "-3", 2.5 gives "2.5", and -0 compares equal to 0 so it gives "0". {:g} keeps six
// significant digits, so 0.1234567 gives "0.123457" and 1e16 gives "1e+16".
std::string formatQuantity(double value) {
    if (value == 0) return "0";
    // Beyond 1e15 fixed notation would print digits the double does not hold.
    if (std::fabs(value) < 1e15 && std::floor(value) == value) return fmt::format("{:.0f}", value);
    return fmt::format("{:g}", value);
}

}  // namespace TradingViewChartDetector

}  // namespace halvex
