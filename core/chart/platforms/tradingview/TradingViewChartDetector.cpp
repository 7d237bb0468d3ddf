/*
 * Decides whether one frame's recognised texts show an open TradingView position, and reads it.
 * Candidates are screened first, then grouped into rows. Each row that reads as a compact or
 * protective label is kept as a `ProtectiveEntry`. Each row also gets a verdict, and the accepted
 * row with the highest blended confidence becomes `BestRow`. Entries near that row give the
 * take-profit and stop-loss. Every decision is then tiered by `prioritised` and capped; the
 * observation, `annotate` and `notDetected` all share that one capped list, which is why the log,
 * the evidence and the candidate tags agree.
 */
#include "core/chart/platforms/tradingview/TradingViewChartDetector.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "core/chart/platforms/tradingview/TradingViewTextRules.h"
#include "core/chart/reading/ChartAmounts.h"
#include "core/chart/reading/ChartCandidateScreening.h"
#include "core/chart/reading/TextCharacters.h"
#include "core/support/UTF8.h"

namespace halvex::tradingview {

namespace {

// Texts centred above or below this band sit in the window chrome.
constexpr double protectiveHorizontalReach = 0.12;
// Largest vertical gap, in normalised frame units, between a protective entry's centre and the
// position label's centre. A label at y 0.5 keeps entries centred from -0.05 to 1.05.
constexpr double protectiveVerticalReach = 0.55;
// `prioritised` trims to this many decisions, after accepted and informative ones have been sorted
// ahead of quiet ones.
constexpr std::size_t decisionLimit = 12;
// Protective level texts are cut to this length by `TextCharacters::prefix` before they are
// stored.
constexpr std::size_t protectiveTextLimit = 80;

// Two decimals, so a confidence of 0.692 reads "0.69" in the detail.
std::string outrankedDetail(double confidence) {
    return fmt::format("outranked by a stronger row (confidence {:.2f})", confidence);
}

// The decision is not accepted and has no rejection reason, so `isQuietRejection` is false and
// `prioritised` puts it in the middle tier alongside informative rejections.
ChartCandidateDecision outranked(std::string text, double confidence, std::optional<ChartVisualRole> role) {
    return {std::move(text), false, std::nullopt, outrankedDetail(confidence), std::move(role), std::nullopt};
}

// The strongest accepted row so far.
struct BestRow {
    ParsedPositionLabel label;
    double confidence = 0;
    std::optional<ChartVisualRole> role;
    double centerY = 0;
    // The centre of the badge fragment when the row has one, otherwise the row's centre;
    // `protectiveLevels` measures horizontal reach from here.
    double centerX = 0;
    ChartNormalizedRect labelRect;
    std::optional<ChartNormalizedRect> badgeRect;
    std::string text;
};

// These rejections sort last in `prioritised`, so the decision cap drops them first. They say
// little about the chart beyond noise, band position or blank text.
bool isQuietRejection(const ChartCandidateDecision& decision) {
    const auto& reason = decision.rejectionReason;
    return reason && (*reason == rawValue(ChartRejectionRule::outsideChartBand) ||
                      *reason == rawValue(ChartRejectionRule::lowConfidence) ||
                      *reason == rawValue(ChartRejectionRule::emptyText));
}

// An unfilled-order role on any fragment is preferred over the row's first role, because
// `judgeBySign` takes a lone entry on an order marker as the stop whatever its sign.
ProtectiveEntry protectiveEntry(const TextRow& row, const ChartLabelReading& reading, const std::string& text) {
    auto role = row.hasRoleOf(ChartVisualKind::unfilledOrder)
                    ? std::optional<ChartVisualRole>(ChartVisualRole{ChartVisualKind::unfilledOrder})
                    : row.firstRole();
    return {row.centerY(), row.centerX(), reading, text, std::move(role)};
}

// A protective label with other texts left of it on its row (candles or drawings read as letters)
// reads from the first fragment on which it starts, or else from the first word on which it starts
// when the recogniser read the letters into the label's own text. Words of an order widget or a
// drawing tool before it make it that widget's text, not a label. `text` is the row's normalised text.
std::optional<ProtectiveEntry> protectiveTail(const TextRow& row, const std::string& text) {
    // Starts at 1 because the caller has already tried the whole row. Each pass drops one more
    // leading fragment and reads the rest, so the shortest drop that reads wins.
    for (std::size_t first = 1; first < row.fragments.size(); ++first) {
        TextRow tail;
        tail.fragments.assign(row.fragments.begin() + static_cast<std::ptrdiff_t>(first), row.fragments.end());
        const std::string tailText = normalizedText(tail.text());
        if (const auto reading = readProtectiveLabel(tailText)) return protectiveEntry(tail, *reading, tailText);
    }
    // Only reached when no fragment suffix reads. Each pass splits the normalised text at the next
    // space, left to right.
    for (std::size_t space = text.find(' '); space != std::string::npos; space = text.find(' ', space + 1)) {
        // Once the words before the split match a text rule (for example an order widget's "Buy 1
        // Limit"), the row is that widget and no later split is tried.
        if (textRejection(text.substr(0, space))) return std::nullopt;
        const std::string tail = text.substr(space + 1);
        if (const auto reading = readProtectiveLabel(tail)) return protectiveEntry(row, *reading, tail);
    }
    return std::nullopt;
}

// The value is the signed P&L and the unit is the reading's currency; the last field stays empty
// here.
ChartProtectiveLevel protectiveLevel(const ProtectiveEntry& entry) {
    return {entry.reading.pnl, entry.reading.currency, TextCharacters::prefix(entry.text, protectiveTextLimit),
            std::nullopt};
}

// A lone entry: an unfilled order marker is the stop; otherwise the sign decides.
void judgeBySign(const ProtectiveEntry& entry, bool markerIsStop, ProtectiveLevels& levels) {
    // Only a lone entry reached with `markerIsStop` set takes this branch; an all-equal group
    // passes false and is judged by sign alone.
    if (markerIsStop && hasKind(entry.role, ChartVisualKind::unfilledOrder)) {
        levels.stopLoss = protectiveLevel(entry);
    } else if (entry.reading.pnl > 0) {
        levels.takeProfit = protectiveLevel(entry);
    } else if (entry.reading.pnl < 0) {
        levels.stopLoss = protectiveLevel(entry);
    }
}

void append(std::vector<std::string>& to, const std::vector<std::string>& more) {
    to.insert(to.end(), more.begin(), more.end());
}

}  // namespace

// Function-local statics are built once, thread-safely, and callers get a reference that stays
// valid for the program's life.
const std::string& version() {
    static const std::string text = "tradingview-position-label-v2";
    return text;
}

const std::vector<std::string>& requirements() {
    static const std::vector<std::string> texts{
        "Capture a TradingView window rather than an entire display.",
        "Keep TradingView's Positions and Profit & loss chart labels visible.",
        "Use a P&L label that includes money/currency, ticks/pips/points, or percent.",
        "Keep the active-position quantity badge visibly filled with TradingView's blue/red position color.",
        "Keep the horizontal position line visible; Halvex verifies it before opening a trade.",
        "With several charts in one window, keep the divider between them visible: Halvex splits the window there "
        "and reads each chart on its own.",
    };
    return texts;
}

const std::vector<std::string>& limitations() {
    static const std::vector<std::string> texts{
        "The text recogniser can miss small, occluded, animated, low-contrast, or heavily scaled labels.",
        "Custom position colors can defeat the filled-badge guard used to reject attached stop/target orders.",
        "Buy/Sell buttons, limit and stop orders, target rows, order toasts and Long/Short Position drawings are "
        "rejected by name; a custom script that exactly imitates the compact filled label can still false-match.",
        "The chart label does not reliably reveal symbol, fill price, or whether an exit was stop-loss, take-profit, "
        "or manual.",
        "The watcher observes only what is visible in the selected window; hidden positions cannot be detected.",
        "When the quantity badge digits cannot be read, Halvex reports the position as unreadable rather than "
        "guessing a size.",
        "The label is located on a reduced copy of the frame and READ from the capture's original pixels. A window "
        "whose position label is occluded, or whose badge colour or position line the pixel stage cannot find, is "
        "never re-read at full resolution and is judged on the reduced frame alone.",
        "Below roughly a quarter-screen window at device pixel ratio 1 (about 1060x620 for a full TradingView layout) "
        "the recogniser stops resolving the currency and the protective rows' digits; Halvex reports nothing rather "
        "than a wrong position. That floor applies to each chart in a multi-chart window, so several charts in a small "
        "window can leave every one of them unreadable.",
        "Only one position is tracked at a time. When two charts both show one, the stronger reading wins (leftmost "
        "on a tie) and the other is recorded in the selection log as seen but untracked.",
        "Chart panes are separated at the vertical divider TradingView draws between them. A layout with no visible "
        "divider, or a strip narrower than a fifth of the window that is not about as wide as the widest chart, is "
        "read as one chart.",
        "The symbol is read from the owning chart's own symbol button, legend or watermark. When it cannot be read "
        "Halvex reports none and the configured name is used; it never abbreviates or guesses an instrument.",
        "A trade is closed only once the position line and its filled badge are gone from the pixels, so a position "
        "line hidden behind a dialog, a drawing, or a chart scrolled until the line leaves the pane keeps the trade "
        "open until it comes back or the window really is clear of it.",
        "While the chart is being panned or rescaled, a CHANGE in position size is deferred rather than reported: it "
        "is believed once the chart holds still for two scans. A genuine add or partial taken mid-drag is reported "
        "about a second and a half late.",
    };
    return texts;
}

// Static, so every call returns the same screen object.
const ChartCandidateScreen& candidateScreen() {
    // A text on a filled position badge is the label even where the band ends (a label at the very
    // top or bottom of a pane).
    static const ChartCandidateScreen screen{
        nullptr, [](const std::optional<ChartVisualRole>& role) { return isActiveBadge(role); }};
    return screen;
}

ChartClassification classifyDetailed(const std::vector<ChartOCRCandidate>& candidates, double observedAt,
                                     bool pixelAnalysisAvailable) {
    // Without pixel evidence nothing is confirmed. One rejection is recorded, carrying the first
    // candidate's text or an empty text when there are none, and all candidates are passed as
    // usable so `annotate` tags them too.
    if (!pixelAnalysisAvailable) {
        const std::vector<ChartCandidateDecision> decisions{ChartCandidateDecision::rejected(
            candidates.empty() ? std::string() : candidates.front().text, ChartRejectionRule::pixelAnalysisUnavailable,
            std::nullopt, std::nullopt, std::nullopt)};
        return {notDetected(observedAt, candidates, candidates, decisions), decisions};
    }

    std::vector<ChartCandidateDecision> filterDecisions;
    // Screening appends its own rejections (low confidence, outside the band, empty text) to
    // `filterDecisions` and returns only the candidates that pass.
    const std::vector<ChartOCRCandidate> usable = screenedCandidates(candidates, candidateScreen(), filterDecisions);

    std::vector<ProtectiveEntry> entries;
    std::vector<ChartCandidateDecision> rowDecisions;
    std::optional<BestRow> best;
    for (const TextRow& row : makeRows(usable)) {
        const std::string text = normalizedText(row.text());
        // The compact label is tried before the protective reading and the tail search, so a row
        // gets at most one entry. Rows that a verdict will later accept are also kept here, which
        // is why `protectiveLevels` later excludes the best row's text.
        auto reading = readCompactLabel(text);
        if (!reading) reading = readProtectiveLabel(text);
        if (reading) {
            entries.push_back(protectiveEntry(row, *reading, text));
        } else if (auto tail = protectiveTail(row, text)) {
            entries.push_back(std::move(*tail));
        }

        const RowVerdict verdict = evaluate(row);
        if (const auto* rejection = std::get_if<RowRejection>(&verdict)) {
            // The log names the row's active role when it has one, otherwise its first role.
            const auto activeRole = row.activeRole();
            rowDecisions.push_back(ChartCandidateDecision::rejected(text, rejection->rule, rejection->detail,
                                                                    activeRole ? activeRole : row.firstRole(),
                                                                    std::nullopt));
            continue;
        }
        const auto& label = std::get<ParsedPositionLabel>(verdict);
        // With a shape confidence of 0.98 and a row confidence of 0.5, this gives 0.392 + 0.3 =
        // 0.692, and the clamp keeps it within [0, 1].
        const double confidence = std::clamp(0.4 * label.shapeConfidence + 0.6 * row.confidence(), 0.0, 1.0);
        // Strict greater-than, so on a tie the earlier row keeps the lead and the newcomer is
        // logged as outranked.
        if (best && !(confidence > best->confidence)) {
            rowDecisions.push_back(outranked(text, confidence, row.activeRole()));
            continue;
        }
        // A displaced best is logged with its own confidence, not the one of the row that beat it.
        if (best) rowDecisions.push_back(outranked(best->text, best->confidence, best->role));
        const ChartOCRCandidate* badge = row.badgeFragment();
        best = BestRow{label,
                       confidence,
                       row.activeRole(),
                       row.centerY(),
                       badge != nullptr ? badge->x + badge->width * 0.5 : row.centerX(),
                       row.labelRect(),
                       row.badgeRect(),
                       text};
    }

    // No accepted row: filter and row decisions are merged, tiered and capped, and the frame is
    // reported as not detected.
    if (!best) {
        std::vector<ChartCandidateDecision> decisions = std::move(filterDecisions);
        decisions.insert(decisions.end(), rowDecisions.begin(), rowDecisions.end());
        decisions = prioritised(std::move(decisions));
        return {notDetected(observedAt, candidates, usable, decisions), decisions};
    }

    // Only entries in the label's currency count, and the label's own text is left out so it
    // cannot become its own target.
    const ProtectiveLevels levels =
        protectiveLevels(best->centerY, best->centerX, best->label.currency, best->text, entries);

    ChartCandidateDecision accepted = ChartCandidateDecision::selected(best->text, best->role, std::nullopt);
    std::string joinedEvidence;
    for (const std::string& tag : best->label.evidence) {
        if (!joinedEvidence.empty()) joinedEvidence += ", ";
        joinedEvidence += tag;
    }
    accepted.detail = joinedEvidence;

    // The accepted decision is pushed after the filter decisions, but the stable sort in
    // `prioritised` moves it to the front.
    std::vector<ChartCandidateDecision> decisions = std::move(filterDecisions);
    decisions.push_back(std::move(accepted));
    decisions.insert(decisions.end(), rowDecisions.begin(), rowDecisions.end());
    decisions = prioritised(std::move(decisions));

    ChartTradeObservation observation;
    observation.observedAt = observedAt;
    observation.detected = true;
    observation.position = best->label.position;
    observation.pnl = best->label.pnl;
    observation.currency = best->label.currency;
    observation.confidence = best->confidence;
    observation.evidence = best->label.evidence;
    // Evidence holds the label's own tags first, then one log line per capped decision.
    append(observation.evidence, logEvidence(decisions));
    observation.textSnippets = {best->label.snippet};
    // Counts every recognised text, including those screening dropped, while `candidates` below
    // holds only the usable ones.
    observation.recognizedTextCount = static_cast<std::int64_t>(candidates.size());
    observation.candidates = annotate(usable, decisions);
    for (const ChartCandidateDecision& decision : decisions) observation.selectionLog.push_back(decision.logLine());
    observation.takeProfit = levels.takeProfit;
    observation.stopLoss = levels.stopLoss;
    observation.labelRect = best->labelRect;
    observation.badgeRect = best->badgeRect;
    observation.badgeSide = badgeSide(best->role);
    // The line is reported only when the badge rectangle is known, its side is known and the role
    // is a lined active badge.
    observation.positionLinePresent =
        best->badgeRect.has_value() && observation.badgeSide.has_value() && isLinedActiveBadge(best->role);
    return {std::move(observation), std::move(decisions)};
}

// Each pane's candidates go through the single-frame overload, and `prioritised` orders the merged
// decisions. The lambda captures `observedAt` and the flag by reference, so it must not outlive
// this call.
ChartClassification classifyDetailed(const std::vector<ChartPaneReading>& panes, double observedAt,
                                     bool pixelAnalysisAvailable) {
    return mergedPanes(
        panes, observedAt,
        [&](const std::vector<ChartOCRCandidate>& candidates) {
            return classifyDetailed(candidates, observedAt, pixelAnalysisAvailable);
        },
        prioritised);
}

// Keeps the observation and discards the decision list.
ChartTradeObservation classify(const std::vector<ChartOCRCandidate>& candidates, double observedAt,
                               bool pixelAnalysisAvailable) {
    return classifyDetailed(candidates, observedAt, pixelAnalysisAvailable).observation;
}

ProtectiveLevels protectiveLevels(double near, double atCenterX, std::optional<ChartPnLUnit> matchingUnit,
                                  const std::string& excluding, const std::vector<ProtectiveEntry>& entries) {
    std::vector<const ProtectiveEntry*> kept;
    for (const ProtectiveEntry& entry : entries) {
        // Exact text equality is used, so an entry whose text differs from the best row's text
        // even slightly is still kept.
        if (entry.text == excluding) continue;
        // Written as a negated less-or-equal so that a NaN coordinate fails the test and the entry
        // is dropped.
        if (!(std::fabs(entry.centerX - atCenterX) <= protectiveHorizontalReach)) continue;
        if (!(std::fabs(entry.centerY - near) <= protectiveVerticalReach)) continue;
        if (matchingUnit && entry.reading.currency != *matchingUnit) continue;
        kept.push_back(&entry);
    }
    ProtectiveLevels levels;
    if (kept.empty()) return levels;
    // A lone entry may still be taken as the stop because it sits on an unfilled-order marker.
    if (kept.size() == 1) {
        judgeBySign(*kept.front(), true, levels);
        return levels;
    }
    // Strict comparisons keep the first entry on a tie. For P&Ls 30, 80 and 10, 80 becomes the
    // take-profit and 10 the stop, whatever their signs.
    const ProtectiveEntry* largest = kept.front();
    const ProtectiveEntry* smallest = kept.front();
    for (const ProtectiveEntry* entry : kept) {
        if (entry->reading.pnl > largest->reading.pnl) largest = entry;
        if (entry->reading.pnl < smallest->reading.pnl) smallest = entry;
    }
    if (largest != smallest) {
        levels.takeProfit = protectiveLevel(*largest);
        levels.stopLoss = protectiveLevel(*smallest);
    } else {
        // All kept entries have the same P&L, so only the first is judged, by its sign alone, even
        // on an order marker.
        judgeBySign(*kept.front(), false, levels);
    }
    return levels;
}

// Decisions are split into three tiers: accepted, informative rejections (outranked rows
// included), then quiet ones. For the input empty-text, stop-order, outranked, selected and
// outside-band, the result is selected, stop-order, outranked, empty-text, outside-band.
std::vector<ChartCandidateDecision> prioritised(std::vector<ChartCandidateDecision> decisions) {
    const auto tier = [](const ChartCandidateDecision& decision) {
        if (decision.accepted) return 0;
        return isQuietRejection(decision) ? 2 : 1;
    };
    const auto byTier = [&](const ChartCandidateDecision& a, const ChartCandidateDecision& b) {
        return tier(a) < tier(b);
    };
    std::stable_sort(decisions.begin(), decisions.end(), byTier);
    // Trimmed after sorting, so quiet rejections are dropped before anything else.
    if (decisions.size() > decisionLimit) decisions.resize(decisionLimit);
    return decisions;
}

std::vector<ChartOCRCandidate> annotate(const std::vector<ChartOCRCandidate>& candidates,
                                        const std::vector<ChartCandidateDecision>& decisions) {
    // Copies at most `candidateLimit` candidates, so any tags they already carry survive.
    std::vector<ChartOCRCandidate> annotated(candidates.begin(),
                                             candidates.begin() + static_cast<std::ptrdiff_t>(
                                                                      std::min(candidates.size(), candidateLimit)));
    // With no decisions, the copies keep whatever rejection reason they already had.
    if (decisions.empty()) return annotated;
    // Text → reason, in the order texts were first seen; a later decision on the same text wins.
    std::vector<std::pair<std::string, std::string>> reasons;
    for (const ChartCandidateDecision& decision : decisions) {
        // Accepted decisions, and outranked ones that have no reason, never tag a candidate.
        if (decision.accepted || !decision.rejectionReason) continue;
        auto existing = std::find_if(reasons.begin(), reasons.end(),
                                     [&](const auto& entry) { return entry.first == decision.text; });
        if (existing != reasons.end()) {
            existing->second = *decision.rejectionReason;
        } else {
            reasons.emplace_back(decision.text, *decision.rejectionReason);
        }
    }
    for (ChartOCRCandidate& candidate : annotated) {
        // A decision on exactly this text is the most telling; else the first row that contains it.
        // An empty text is contained in every text, so it only ever matches an equally empty one.
        auto match = std::find_if(reasons.begin(), reasons.end(),
                                  [&](const auto& entry) { return entry.first == candidate.text; });
        // Substring fallback: a fragment "+3.00 USD" takes the reason of a row decision on "1
        // +3.00 USD".
        if (match == reasons.end() && !candidate.text.empty()) {
            match = std::find_if(reasons.begin(), reasons.end(), [&](const auto& entry) {
                return entry.first.find(candidate.text) != std::string::npos;
            });
        }
        // Without a match, the candidate keeps any reason it already carried.
        if (match != reasons.end()) candidate.rejectionReason = match->second;
    }
    return annotated;
}

// `detected` and `confidence` stay at their defaults; only the evidence, snippets, count, tags and
// log are filled.
ChartTradeObservation notDetected(double observedAt, const std::vector<ChartOCRCandidate>& candidates,
                                  const std::vector<ChartOCRCandidate>& usable,
                                  const std::vector<ChartCandidateDecision>& decisions) {
    ChartTradeObservation observation;
    observation.observedAt = observedAt;
    observation.evidence = logEvidence(decisions);

    std::vector<const ChartOCRCandidate*> byConfidence;
    byConfidence.reserve(usable.size());
    for (const ChartOCRCandidate& candidate : usable) byConfidence.push_back(&candidate);
    // NaN confidences sort last, keeping the order total.
    std::stable_sort(byConfidence.begin(), byConfidence.end(),
                     [](const ChartOCRCandidate* a, const ChartOCRCandidate* b) {
                         // A candidate orders before another only when its own confidence is a
                         // number that is larger, or when the other's is NaN.
                         return !std::isnan(a->confidence) &&
                                (std::isnan(b->confidence) || a->confidence > b->confidence);
                     });
    // At most `snippetCount` snippets, from the most confident usable texts, each cut to
    // `snippetLimit`.
    for (std::size_t index = 0; index < byConfidence.size() && index < snippetCount; ++index) {
        observation.textSnippets.push_back(TextCharacters::prefix(byConfidence[index]->text, snippetLimit));
    }
    observation.recognizedTextCount = static_cast<std::int64_t>(candidates.size());
    observation.candidates = annotate(usable, decisions);
    for (const ChartCandidateDecision& decision : decisions) observation.selectionLog.push_back(decision.logLine());
    return observation;
}

}  // namespace halvex::tradingview
