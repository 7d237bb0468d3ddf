/*
 * Decides whether one recognised text row is the open position's label, and yields either the
 * signed quantity with P&L and evidence, or the rule that rejects it. evaluate first needs an
 * active badge side from the row's role; without one it only names the reason. candidateTexts then
 * chooses which texts of the row may be read, dropping stop or target button words that stand left
 * of the badge. The first text that parses as a compact quantity-and-P&L label settles the verdict
 * through compactVerdict. If none parses, badgeQuantityVerdict takes the quantity from the badge
 * fragment's quantityHint instead.
 */
#include "core/chart/platforms/tradingview/TradingViewRowVerdict.h"

#include <fmt/format.h>

#include <cmath>

#include "core/chart/platforms/tradingview/TradingViewLabelGrammar.h"
#include "core/chart/platforms/tradingview/TradingViewTextRules.h"
#include "core/chart/reading/ChartAmounts.h"
#include "core/chart/reading/TextCharacters.h"

namespace halvex::tradingview {

namespace {

namespace evidence {
// Evidence tags copied into accepted labels; callers and tests compare whole evidence lists
// against these exact strings in order.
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
}  // namespace evidence

const std::string badgeQuantityUnreadableDetail = "badge-quantity-unreadable";

// Fixed shape confidence for labels whose quantity comes from the badge hint rather than from
// text.
constexpr double badgeQuantityShapeConfidence = 0.88;
// Caps a compact reading's shape confidence just below 1, so it never reaches full certainty.
constexpr double compactShapeConfidenceCeiling = 0.999;

RowRejection rejection(ChartRejectionRule rule, std::optional<std::string> detail = std::nullopt) {
    return {rule, std::move(detail)};
}

// Only stop and target orders count as affordances: a row rejected for one of them may still be
// read from its badge onward, while any other rule is final.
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
    // The width divides below; the negated comparison also turns away a NaN width.
    if (!fragment.badgeRect || !(fragment.width > 0)) return {};
    const std::string upper = TextCharacters::upperCased(fragment.text);
    // Upper-casing keeps the length of the texts a label holds (ASCII, digits, currency signs).
    if (upper.empty() || upper.size() != fragment.text.size()) return {};
    // end becomes the largest end offset of any stop or target word match found across the text
    // rules.
    std::size_t end = 0;
    for (const TextRule& entry : textRules()) {
        if (!isAffordanceRule(entry.rule)) continue;
        entry.expression->findMatch(upper, [&](const TextMatch& match) {
            end = std::max(end, match.start + match.whole().size());
            return false;
        });
    }
    // Worked example: for "SL 1 -120.00 USD" with the badge at the fragment's own x,
    // leftOfBadgeShare is 0, and a match ending at character 2 of 16 gives 0.125, above 0.1, so
    // nothing is returned.
    const double wordsShare = static_cast<double>(end) / static_cast<double>(upper.size());
    const double leftOfBadgeShare = (fragment.badgeRect->x - fragment.x) / fragment.width;
    if (end == 0 || wordsShare > leftOfBadgeShare + widthSlack) return {};
    // substr is taken from the original text at an offset found in the upper-cased copy, which is
    // valid only because both have the same length.
    return normalizedText(fragment.text.substr(end));
}

// The texts a row on an active badge may be read from: the row itself, or, when the buttons beside
// the label make it read as a stop or target order, the part from the badge onward and the badge
// text alone. Holds the rejection when no text is left to read.
std::variant<std::vector<std::string>, RowRejection> candidateTexts(const TextRow& row, const std::string& text) {
    // When no text rule rejects the row, the whole row text is the only text to read.
    const auto rule = textRejection(text);
    if (!rule) return std::vector<std::string>{text};
    const ChartOCRCandidate* badge = row.badgeFragment();
    // Rejections other than stop and target, or rows without a badge fragment, stand as they are.
    if (!isAffordanceRule(*rule) || badge == nullptr) return rejection(*rule);

    // Fragments starting left of the badge, such as a separate "SL" button fragment, are left out.
    std::vector<const ChartOCRCandidate*> fromBadge;
    for (const ChartOCRCandidate& fragment : row.fragments) {
        if (fragment.x >= badge->x) fromBadge.push_back(&fragment);
    }
    const std::string fromBadgeText = normalizedText(joinedText(fromBadge));
    const std::string badgeText = normalizedText(badge->text);
    std::vector<std::string> texts;
    if (!fromBadgeText.empty() && !textRejection(fromBadgeText)) texts.push_back(fromBadgeText);
    // The badge text alone is added only when it differs from the from-badge text, so no text is
    // tried twice.
    if (!badgeText.empty() && !textRejection(badgeText) && badgeText != fromBadgeText) texts.push_back(badgeText);
    // Only when both texts are empty or rejected does it try cutting the button words out of the
    // badge fragment itself, for when buttons, badge and amount were recognised as one fragment.
    if (texts.empty()) {
        const std::string afterButtons = afterButtonsLeftOfBadge(*badge);
        if (!afterButtons.empty() && !textRejection(afterButtons)) texts.push_back(afterButtons);
    }
    if (texts.empty()) return rejection(*rule);
    return texts;
}

std::vector<std::string> sideEvidence(bool lined) {
    return {evidence::filledPositionBadge, lined ? evidence::positionLine : evidence::positionLineUnverified};
}

// Four decimals: a magnitude of 4500.25 gives "quantity 4500.2500".
std::string priceLikeDetail(double magnitude) { return fmt::format("quantity {:.4f}", magnitude); }

RowVerdict compactVerdict(const ChartLabelReading& reading, const std::string& text, std::int64_t side, bool lined) {
    // A printed sign must agree with the badge side; a side below 1 counts as short, so "-2" on a
    // long badge is rejected with a detail naming both.
    if (reading.explicitQuantitySign && *reading.explicitQuantitySign != side) {
        return rejection(ChartRejectionRule::quantityContradictsBadge,
                         std::string("OCR printed sign ") + (*reading.explicitQuantitySign < 1 ? "-" : "+") +
                             " but the badge is " + (side < 1 ? "short" : "long") + ".");
    }
    // Reached only when any printed sign agrees with the side, so a plus-signed quantity here sits
    // on a long badge and is rejected as a change-column pair.
    if (explicitlyPlusSignedQuantity(text)) return rejection(ChartRejectionRule::changeColumnPair);
    // The sign checks come before the line check, so a contradicting sign is reported even on an
    // unlined badge.
    if (!lined) return rejection(ChartRejectionRule::noPositionLine);
    // quantityRejection decides the zero and price-like magnitudes: 0 gives zeroQuantity, while
    // 4500.25 and 2000000 give priceLikeQuantity.
    if (const auto rule = quantityRejection(reading.quantityMagnitude, reading.quantityIsFractional)) {
        return rejection(*rule, priceLikeDetail(reading.quantityMagnitude));
    }
    ParsedPositionLabel label;
    // Magnitude times side: 2 read on a short badge gives -2.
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

RowVerdict badgeQuantityVerdict(const TextRow& row, const std::vector<std::string>& texts, std::int64_t side,
                                bool lined) {
    const ChartOCRCandidate* badge = row.badgeFragment();
    if (badge == nullptr) return rejection(ChartRejectionRule::noFilledPositionBadge);
    // P&L is looked for in the badge text first, then in each candidate text in order, until one
    // reads.
    auto pnl = readPnL(normalizedText(badge->text));
    for (auto text = texts.begin(); !pnl && text != texts.end(); ++text) pnl = readPnL(*text);
    if (!pnl) return rejection(ChartRejectionRule::missingPnLUnit);

    const auto& hint = badge->quantityHint;
    // A missing, zero or non-finite hint is unreadable; this check runs before the line check, so
    // it wins over noPositionLine.
    if (!hint || *hint == 0 || !std::isfinite(*hint)) {
        return rejection(ChartRejectionRule::quantityUnreadable, badgeQuantityUnreadableDetail);
    }
    if (!lined) return rejection(ChartRejectionRule::noPositionLine);
    const double magnitude = std::fabs(*hint);
    // Anything above largestQuantity is price-like, and so is a fractional magnitude at or above
    // largestFractionalQuantity; a hint of 150.5 is rejected this way while 1.5 is accepted.
    if (magnitude > largestQuantity || (magnitude >= largestFractionalQuantity && std::floor(magnitude) != magnitude)) {
        return rejection(ChartRejectionRule::priceLikeQuantity, priceLikeDetail(magnitude));
    }
    ParsedPositionLabel label;
    label.position = magnitude * static_cast<double>(side);
    label.pnl = pnl->first;
    label.currency = pnl->second;
    // The signed quantity is put in front of the badge text: a hint of 1.5 on a short badge
    // reading "-4.00 EUR" gives "-1.5 -4.00 EUR", cut to snippetLimit.
    label.snippet = TextCharacters::prefix(formatQuantity(label.position) + " " + badge->text, snippetLimit);
    label.shapeConfidence = badgeQuantityShapeConfidence;
    label.evidence = {evidence::badgeQuantityHint, evidence::signedPnL, unitEvidence(label.currency)};
    for (std::string& tag : sideEvidence(lined)) label.evidence.push_back(std::move(tag));
    return label;
}

}  // namespace

RowVerdict evaluate(const TextRow& row) {
    const std::string text = normalizedText(row.text());
    const auto side = badgeSide(row.activeRole());

    // Without an active side, the text rules come first, then the role-based reasons, so "Buy
    // Limit 1" on an unfilled-order badge still reports limitOrder.
    if (!side) {
        if (const auto rule = textRejection(text)) return rejection(*rule);
        if (row.hasRoleOf(ChartVisualKind::unfilledOrder)) return rejection(ChartRejectionRule::unfilledOrderBadge);
        if (row.hasRoleOf(ChartVisualKind::ambiguousColoredLabel)) {
            return rejection(ChartRejectionRule::ambiguousBadge);
        }
        return rejection(ChartRejectionRule::noFilledPositionBadge);
    }

    auto texts = candidateTexts(row, text);
    if (const auto* refused = std::get_if<RowRejection>(&texts)) return *refused;
    const auto& readable = std::get<std::vector<std::string>>(texts);
    const bool lined = isLinedActiveBadge(row.activeRole());

    // The first text that reads as a compact label decides the row, even when compactVerdict
    // rejects it; later texts are not tried.
    for (const std::string& candidate : readable) {
        if (const auto reading = readCompactLabel(candidate)) return compactVerdict(*reading, candidate, *side, lined);
    }
    return badgeQuantityVerdict(row, readable, *side, lined);
}

// USD has its own tag; other money currencies share one, price-movement units such as pips and
// ticks share another, and anything else is reported as percent.
const std::string& unitEvidence(ChartPnLUnit currency) {
    if (currency == ChartPnLUnit::usd) return evidence::moneyPnL;
    if (isMoney(currency)) return evidence::currencyPnL;
    if (isPriceMovement(currency)) return evidence::priceUnitPnL;
    return evidence::percentPnL;
}

}  // namespace halvex::tradingview
