/*
 * Paints synthetic chart pictures into PixelFrame bytes for the tests. Every drawing call clips
 * its coordinates to the frame and ends in setPixel, which writes the colour in the frame's
 * channel order with full alpha and skips pixels whose bytes are missing. blankFrame makes a
 * zeroed buffer and fills it. truncated copies only a prefix of the bytes while keeping the
 * claimed size, so tests can mimic short captures. Text-like strokes come from a seeded xorshift
 * generator, so one seed draws the same marks on every run.
 */
#include "core/chart/pixels/PixelPainter.h"

#include <algorithm>

namespace halvex {

namespace {

// A small deterministic generator; the painter must draw the same picture on every platform.
class StrokeRandom {
public:
    // Spreads the seed by multiplication; the +1 keeps seed 0 from starting at state 0, which the
    // xorshift steps would never leave.
    explicit StrokeRandom(std::uint32_t seed) : state_(seed * 2654435761u + 1u) {}
    // xorshift32 steps: a non-zero state never becomes zero.
    std::uint32_t next() {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        return state_;
    }
    // Returns a value in [0, bound) by modulo, and 0 for a non-positive bound, so a caller with an
    // empty range still gets an offset.
    std::int64_t below(std::int64_t bound) { return bound <= 0 ? 0 : static_cast<std::int64_t>(next() % static_cast<std::uint32_t>(bound)); }

private:
    std::uint32_t state_;
};

}  // namespace

PixelFrame PixelPainter::blankFrame(std::int64_t width, std::int64_t height, Color background,
                                    PixelFrame::ChannelOrder order) {
    // Negative sizes clamp to 0, giving an empty frame instead of a negative allocation.
    const std::int64_t w = std::max<std::int64_t>(width, 0);
    const std::int64_t h = std::max<std::int64_t>(height, 0);
    // Four zero-initialised bytes per pixel; the fill then sets every pixel, alpha included,
    // through setPixel.
    PixelFrame frame = PixelFrame::fromBytes(w, h, std::vector<std::uint8_t>(static_cast<std::size_t>(w * h * 4)), order);
    PixelPainter(frame).fill(background);
    return frame;
}

PixelFrame PixelPainter::truncated(const PixelFrame& frame, std::size_t byteCount) {
    const std::uint8_t* first = frame.row(0);
    // A frame with no first row keeps no bytes; otherwise at most the frame's own byte count is
    // kept.
    const std::size_t kept = first ? std::min(byteCount, frame.byteCount()) : 0;
    // Width and height stay as they were, so the frame claims rows that its bytes do not cover.
    return PixelFrame::fromBytes(frame.width, frame.height, std::vector<std::uint8_t>(first, first + kept),
                                 frame.channelOrder);
}

void PixelPainter::setPixel(std::int64_t x, std::int64_t y, Color color) {
    if (x < 0 || y < 0 || x >= frame_.width || y >= frame_.height) return;
    std::uint8_t* bytes = frame_.mutableBytes();  // first: a shared frame's copy has rows without padding
    const auto offset = static_cast<std::size_t>(y) * static_cast<std::size_t>(frame_.bytesPerRow()) +
                        static_cast<std::size_t>(x) * 4;
    // Skips pixels whose four bytes lie past the end, so a truncated frame is painted only where
    // bytes exist. In a 4-pixel-wide frame with 16-byte rows, pixel (1, 2) starts at 2 × 16 + 4 =
    // 36.
    if (offset + 4 > frame_.byteCount()) return;
    std::uint8_t* p = bytes + offset;
    // BGRA swaps the red and blue byte positions; green stays in byte 1, and byte 3 is always set
    // opaque.
    const bool bgra = frame_.channelOrder == PixelFrame::ChannelOrder::bgra;
    p[0] = bgra ? color.blue : color.red;
    p[1] = color.green;
    p[2] = bgra ? color.red : color.blue;
    p[3] = 255;
}

void PixelPainter::fill(Color color) { fillRect({0, 0, frame_.width, frame_.height}, color); }

void PixelPainter::fillRect(const PixelRect& bounds, Color color) {
    // Clipping here makes bounds partly or wholly outside the frame draw nothing past its edge;
    // inverted bounds draw nothing.
    const std::int64_t minX = std::max<std::int64_t>(bounds.minX, 0);
    const std::int64_t maxX = std::min(bounds.maxX, frame_.width);
    for (std::int64_t y = std::max<std::int64_t>(bounds.minY, 0); y < std::min(bounds.maxY, frame_.height); ++y) {
        for (std::int64_t x = minX; x < maxX; ++x) setPixel(x, y, color);
    }
}

void PixelPainter::strokeRect(const PixelRect& bounds, Color color, std::int64_t thickness) {
    // Four bands inside the bounds, each at least one pixel thick; min and max keep a band within
    // the rectangle when the thickness exceeds its size. For bounds 0..10 and thickness 2, the
    // bands are rows 0..2 and 8..10 and columns 0..2 and 8..10.
    const std::int64_t t = std::max<std::int64_t>(thickness, 1);
    fillRect({bounds.minX, bounds.minY, bounds.maxX, std::min(bounds.maxY, bounds.minY + t)}, color);
    fillRect({bounds.minX, std::max(bounds.minY, bounds.maxY - t), bounds.maxX, bounds.maxY}, color);
    fillRect({bounds.minX, bounds.minY, std::min(bounds.maxX, bounds.minX + t), bounds.maxY}, color);
    fillRect({std::max(bounds.minX, bounds.maxX - t), bounds.minY, bounds.maxX, bounds.maxY}, color);
}

void PixelPainter::verticalDivider(std::int64_t x, std::int64_t thickness, Color color) {
    // Columns outside the frame are clipped by fillRect.
    fillRect({x, 0, x + thickness, frame_.height}, color);
}

void PixelPainter::horizontalLine(std::int64_t row, std::int64_t minX, std::int64_t maxX, Color color,
                                  std::int64_t thickness, LineStyle style, std::int64_t dash, std::int64_t gap) {
    // Dotted forces one column on and one off. Otherwise the dash is at least 1 and the gap at
    // least 0, so the period on + off is never 0 in the modulo below.
    const std::int64_t on = style == LineStyle::dotted ? 1 : std::max<std::int64_t>(dash, 1);
    const std::int64_t off = style == LineStyle::dotted ? 1 : std::max<std::int64_t>(gap, 0);
    for (std::int64_t x = minX; x < maxX; ++x) {
        // The pattern restarts at minX. With dash 6 and gap 4, offsets 0..5 of every 10 columns
        // are drawn and 6..9 skipped, inking 60 %.
        if (style != LineStyle::solid && (x - minX) % (on + off) >= on) continue;
        // Rows grow downward from `row`; a thickness of 0 or less draws nothing.
        for (std::int64_t y = row; y < row + thickness; ++y) setPixel(x, y, color);
    }
}

void PixelPainter::textNoise(const PixelRect& bounds, Color ink, std::uint32_t seed, double density) {
    if (!bounds.hasArea()) return;
    StrokeRandom random(seed);
    const std::int64_t glyphHeight = bounds.height();
    // Glyph cells are 60 % of the height wide, at least 3 columns: 16 rows give 9.
    const std::int64_t glyphWidth = std::max<std::int64_t>(3, glyphHeight * 6 / 10);
    const double share = std::clamp(density, 0.0, 1.0);
    // Cells step by their width plus one blank column, and the loop stops when fewer than 2
    // columns remain.
    for (std::int64_t glyphX = bounds.minX; glyphX + 2 <= bounds.maxX; glyphX += glyphWidth + 1) {
        const std::int64_t glyphMaxX = std::min(glyphX + glyphWidth, bounds.maxX);
        // The stroke count grows with density and cell width: density 0.3 and a 9-column cell give
        // 4.05, truncated to 4, plus 1, which is 5.
        const auto strokes = static_cast<std::int64_t>(share * static_cast<double>(glyphMaxX - glyphX) * 1.5) + 1;
        for (std::int64_t s = 0; s < strokes; ++s) {
            // Each stroke is upright or a crossbar with even odds, so the seed alone fixes the
            // sequence of generator calls and hence the picture.
            if (random.below(2) == 0) {
                // An upright stroke of a glyph.
                const std::int64_t x = glyphX + random.below(glyphMaxX - glyphX);
                // Tops and bottoms each fall within a third of the height from their edge, so
                // uprights vary in length.
                const std::int64_t top = bounds.minY + random.below(std::max<std::int64_t>(1, glyphHeight / 3));
                const std::int64_t bottom = bounds.maxY - random.below(std::max<std::int64_t>(1, glyphHeight / 3));
                for (std::int64_t y = top; y < bottom; ++y) setPixel(x, y, ink);
            } else {
                // A crossbar.
                const std::int64_t y = bounds.minY + random.below(glyphHeight);
                for (std::int64_t x = glyphX; x < glyphMaxX; ++x) setPixel(x, y, ink);
            }
        }
    }
}

void PixelPainter::badge(const PixelRect& bounds, Color fill, Color ink, std::uint32_t seed) {
    fillRect(bounds, fill);
    // Digits sit in the middle of the badge, drawn sparsely so the fill stays the dominant colour.
    const std::int64_t insetX = std::max<std::int64_t>(1, bounds.width() / 4);
    const std::int64_t insetY = std::max<std::int64_t>(1, bounds.height() * 3 / 8);
    textNoise({bounds.minX + insetX, bounds.minY + insetY, bounds.maxX - insetX, bounds.maxY - insetY}, ink, seed, 0.15);
}

}  // namespace halvex
