/*
 * Rereads the outlined boxes of one pane whose recognised text does not parse as a position or an
 * amounted bracket row, by cropping each box's interior from the full-resolution frame and
 * recognising it again. rereadOrder puts position boxes first. rereadBoxes walks that order over a
 * working copy of the texts and skips boxes without a known colour or badge, bare numbers, texts
 * without a digit, boxes that overlap one already handled, and texts that already read as a label.
 * Each reread tries the heights of rereadTextHeights in turn and stops at the first read that
 * parses. An accepted read replaces every text of its box with one joined candidate, and at most
 * boxRereadsPerPass boxes are cropped per call.
 */
#include "core/chart/platforms/wealthcharts/WealthChartsBoxRereads.h"

#include <algorithm>
#include <array>
#include <variant>

#include "core/chart/platforms/wealthcharts/WealthChartsAxisColumn.h"
#include "core/chart/platforms/wealthcharts/WealthChartsBoxProbe.h"
#include "core/chart/platforms/wealthcharts/WealthChartsLabelGrammar.h"
#include "core/chart/reading/ChartAmounts.h"
#include "core/chart/reading/ChartCropRecognizer.h"
#include "core/chart/reading/ChartPaneMerge.h"
#include "core/chart/reading/TextPattern.h"

namespace halvex::wealthcharts {

namespace {

constexpr float rereadMinimumTextHeight = 0.1F;

const TextPattern& orderVerb() {
    // Matches whole words only, in any case: «Sell LMT» and «stp» match, «Selling» does not.
    static const TextPattern pattern("\\b(?:BUY|SELL|LIMIT|LMT|STOP|STP)\\b", TextPattern::Case::insensitive);
    return pattern;
}

const TextPattern& numeral() {
    // Matches any Unicode number character, so non-ASCII digits count as well.
    static const TextPattern pattern("\\p{N}");
    return pattern;
}

// A position reading always counts. A bracket row counts only when it has an amount, so an order
// row whose amount was lost still gets a reread.
bool readsAsLabel(const std::string& text) {
    if (std::holds_alternative<PositionReading>(wealthcharts::readPosition(text))) return true;
    const auto bracket = wealthcharts::readBracket(text);
    return bracket && bracket->pnl.has_value();
}

// Joins the texts in the given order with one space between them; no candidates give an empty
// string.
std::string joined(const std::vector<ChartOCRCandidate>& candidates) {
    std::string text;
    for (const ChartOCRCandidate& candidate : candidates) {
        if (!text.empty()) text += ' ';
        text += candidate.text;
    }
    return text;
}

// The pane's box in whole-frame coordinates, which the source frame is cut in.
ChartNormalizedRect inFrame(const ChartNormalizedRect& rect, const std::optional<ChartPane>& pane) {
    return pane ? rescaled(rect, *pane) : rect;
}

}  // namespace

std::vector<ChartOCRCandidate> rereadOrder(const std::vector<ChartOCRCandidate>& candidates) {
    // The position's own box first: the rereads are few, and its label is the one that matters most.
    const auto rank = [](const ChartOCRCandidate& candidate) {
        const std::optional<ChartVisualRole>& role = candidate.visualRole;
        // Lined position boxes rank 0, other position boxes 1 and everything else 2; the stable
        // sort keeps input order within a rank.
        if (hasKind(role, ChartVisualKind::boxPosition)) return role->lined ? 0 : 1;
        return 2;
    };
    std::vector<ChartOCRCandidate> ordered = candidates;
    std::stable_sort(ordered.begin(), ordered.end(),
                     [&](const ChartOCRCandidate& a, const ChartOCRCandidate& b) { return rank(a) < rank(b); });
    return ordered;
}

bool worthProbing(const std::string& text) {
    return numeral().matchesAnywhere(text) || orderVerb().matchesAnywhere(text);
}

std::vector<ChartOCRCandidate> inside(const std::vector<ChartOCRCandidate>& candidates,
                                      const ChartNormalizedRect& rect) {
    std::vector<ChartOCRCandidate> found;
    for (const ChartOCRCandidate& candidate : candidates) {
        // Only the centre decides: a text half outside the box still counts if its middle is
        // inside.
        const double centerX = candidate.x + candidate.width / 2;
        const double centerY = candidate.y + candidate.height / 2;
        if (centerX >= rect.x && centerX <= rect.maxX() && centerY >= rect.y && centerY <= rect.maxY()) {
            found.push_back(candidate);
        }
    }
    std::stable_sort(found.begin(), found.end(),
                     [](const ChartOCRCandidate& a, const ChartOCRCandidate& b) { return a.x < b.x; });
    return found;
}

std::vector<ChartOCRCandidate> rereadBoxes(const std::vector<ChartOCRCandidate>& candidates,
                                           const PixelFrame& sourceFrame, const std::optional<ChartPane>& pane,
                                           std::vector<std::string>& evidence, const ChartRecognitionTools& tools) {
    // This working copy is where replaced boxes are removed and rereads appended. Later boxes look
    // up their inner texts here, not in the input.
    std::vector<ChartOCRCandidate> texts = candidates;
    std::vector<ChartNormalizedRect> handled;
    // Counts only boxes actually cropped, so skipped candidates never use up the limit.
    std::size_t attempts = 0;
    for (const ChartOCRCandidate& candidate : rereadOrder(candidates)) {
        if (attempts == boxRereadsPerPass) break;
        // A box of no known colour is not worth a reread.
        if (!hasBoxColour(candidate.visualRole) || !candidate.badgeRect) continue;
        const std::string normalized = normalizedText(candidate.text);
        if (wealthcharts::isNumericOnly(normalized)) continue;
        // Every label holds a number; the order panel's outlined buttons hold none and would only
        // use up the rereads.
        if (!numeral().matchesAnywhere(normalized)) continue;
        const ChartNormalizedRect box = *candidate.badgeRect;
        // Boxes are claimed before the readable check below. A second text of the same or an
        // overlapping box therefore never triggers another reread, whether or not the first one
        // was reread.
        if (std::any_of(handled.begin(), handled.end(), [&](const auto& other) { return other.intersects(box); })) {
            continue;
        }
        handled.push_back(box);

        const std::vector<ChartOCRCandidate> inner = inside(texts, box);
        // A text that sits in its box (not one whose box was found far to its side) and already
        // reads as a label needs no second look.
        const bool textInBox = candidate.x >= box.x - box.height && candidate.x + candidate.width <= box.maxX() + box.height;
        if (textInBox && readsAsLabel(joined(inner))) continue;

        ++attempts;
        const PixelRect boxBounds = sourceFrame.pixelBounds(inFrame(box, pane));
        std::vector<ChartOCRCandidate> read;
        std::string reread;
        for (const double height : rereadTextHeights) {
            const auto crop = wealthcharts::boxInteriorCrop(sourceFrame, boxBounds, height, tools.scaler);
            // A failed crop ends the heights for this box; read is already empty, so the box is
            // left as it was.
            if (!crop) break;
            read = recognizeCrop(*crop, sourceFrame.width, sourceFrame.height,
                                                      rereadMinimumTextHeight, tools.recognizer);
            // Sorted left to right so that the joined text reads in line order.
            std::stable_sort(read.begin(), read.end(),
                             [](const ChartOCRCandidate& a, const ChartOCRCandidate& b) { return a.x < b.x; });
            reread = joined(read);
            if (!read.empty() && readsAsLabel(reread)) break;
            // Cleared so that a last height that does not parse leaves read empty and the box
            // untouched; the attempt still counts.
            read.clear();
        }
        if (read.empty()) continue;

        // The confidence is the mean over the tokens, and the area is the union of their
        // rectangles.
        double confidence = 0;
        ChartNormalizedRect area = read.front().rect();
        for (const ChartOCRCandidate& token : read) {
            confidence += token.confidence;
            area = area.unionWith(token.rect());
        }
        // Brought back into pane coordinates, which the other texts and the box use.
        area = relative(area, pane);
        // Drops each text whose badge overlaps this box and each text that was centred in it, so
        // the reread stands alone for the box.
        std::erase_if(texts, [&](const ChartOCRCandidate& text) {
            if (text.badgeRect && text.badgeRect->intersects(box)) return true;
            return std::find(inner.begin(), inner.end(), text) != inner.end();
        });
        // The new text keeps the candidate's role and uses the box itself as its badge. With one
        // token read at 0.9, its confidence is 0.9.
        texts.push_back({reread, confidence / static_cast<double>(read.size()), area.x, area.y, area.width,
                         area.height, candidate.visualRole, std::nullopt, std::nullopt, box});
        // Tagged once, however many boxes are replaced.
        if (std::find(evidence.begin(), evidence.end(), boxRereadTag) == evidence.end()) {
            evidence.emplace_back(boxRereadTag);
        }
    }
    return texts;
}

}  // namespace halvex::wealthcharts
