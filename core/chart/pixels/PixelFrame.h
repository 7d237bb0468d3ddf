#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/chart/pixels/GreyImageScaler.h"
#include "core/chart/records/ChartGeometry.h"
#include "core/chart/records/ChartVisualRole.h"
#include "core/media/GreyImage.h"
#include "core/media/ImageView.h"
#include "core/media/PixelBuffer.h"
#include "core/media/PixelRect.h"

namespace halvex {

// A frame's pixels (4 bytes each, rows top to bottom, each row `bytesPerRow()` apart) with the
// pixel analyses the chart readers use where recognised text is not enough: pane splitting at
// dividers, the coloured quantity badge and its side, the position line beside it, and label crops
// for rereading. Every analysis is a pure function of the frame and its arguments; missing pixels
// read as uncoloured, so bytes shorter than the frame's size are safe.
//
// The pixels are immutable and shared between copies: a frame over a captured buffer reads it in
// place and keeps it alive, so a scan never copies a capture it only reads.
struct PixelFrame {
    // Order of the colour bytes in a pixel; the fourth byte is never read.
    enum class ChannelOrder { rgba, bgra };

    // The pixel columns [minX, maxX) of one chart pane.
    struct PaneBounds {
        std::int64_t minX = 0;
        std::int64_t maxX = 0;

        bool operator==(const PaneBounds&) const = default;
    };

    // A colour with channels 0…1.
    struct RGB {
        double red = 0;
        double green = 0;
        double blue = 0;

        bool operator==(const RGB&) const = default;
        // Hue in degrees [0, 360); 0 for a grey.
        double hue() const;
        double value() const;
        // (max − min) / max; 0 for black.
        double saturation() const;
    };

    enum class ColorClass { none, blue, red, orange, other };

    // What the pixels beside a text show: a filled long or short position badge, an unfilled order
    // badge, a coloured label that is neither, or no badge.
    struct BadgeProbe {
        ChartVisualKind role = ChartVisualKind::noBadge;
        // Share of the stretch left of the badge covered by a line of the badge's colour, 0…1.
        double lineCoverage = 0;
        std::optional<PixelRect> bounds;

        bool operator==(const BadgeProbe&) const = default;
    };

    // A magnified grey crop of a label: `origin` is the crop in this frame, the scales are the
    // magnified size divided by the crop size.
    struct LabelCrop {
        GreyImage image;
        PixelRect origin;
        double scaleX = 0;
        double scaleY = 0;

        bool operator==(const LabelCrop&) const = default;
    };

    // A stretch [start, end) of equal classes in a list of per-column classes.
    struct ClassRun {
        ColorClass klass = ColorClass::none;
        std::int64_t start = 0;
        std::int64_t end = 0;

        bool operator==(const ClassRun&) const = default;
        std::int64_t length() const { return end - start; }
    };

    // A half-open range [lower, upper) of columns or rows.
    struct Span {
        std::int64_t lower = 0;
        std::int64_t upper = 0;

        bool operator==(const Span&) const = default;
    };

    std::int64_t width = 0;
    std::int64_t height = 0;
    ChannelOrder channelOrder = ChannelOrder::rgba;

    // Frames of equal size and channel order whose pixel bytes (padding aside) are equal.
    bool operator==(const PixelFrame& other) const;

    // A frame over `bytes`, rows without padding; fewer bytes than the size needs are allowed.
    static PixelFrame fromBytes(std::int64_t width, std::int64_t height, std::vector<std::uint8_t> bytes,
                                ChannelOrder order = ChannelOrder::rgba);
    // A frame reading a BGRA or RGBA buffer in place, keeping it alive; an empty frame for a
    // buffer of any other format.
    static PixelFrame sharing(std::shared_ptr<const PixelBuffer> buffer);
    // The pixels of a BGRA or RGBA view, copied without row padding, in the view's channel order;
    // an empty frame for any other view.
    static PixelFrame copyOf(const ImageView& image);

    // The first byte of row `y`, or null when the row is outside the frame or its bytes.
    const std::uint8_t* row(std::int64_t y) const;
    std::int64_t bytesPerRow() const { return bytesPerRow_; }
    std::size_t byteCount() const { return byteCount_; }
    // Whether every pixel of the frame has its bytes.
    bool isComplete() const;
    // The frame as an image in its channel order; an empty view unless complete.
    ImageView view() const;
    // Bytes to draw into (test pictures): the frame's own, made private to it first when shared.
    std::uint8_t* mutableBytes();

    // Colour of one pixel; nothing outside the frame or past the end of the bytes.
    std::optional<RGB> color(std::int64_t x, std::int64_t y) const;
    // Class of one pixel: coloured (value ≥ 0.28, saturation ≥ 0.42) pixels by hue, else `none`.
    static ColorClass classify(const RGB& rgb);
    ColorClass classAt(std::int64_t x, std::int64_t y) const;
    bool matches(std::int64_t x, std::int64_t y, ColorClass klass) const;

    // Geometry: normalised rectangles (origin bottom left) ↔ pixel bounds (origin top left).
    PixelRect pixelBounds(const ChartNormalizedRect& rect) const;
    ChartNormalizedRect normalizedRect(const PixelRect& bounds) const;

    // The chart panes of a multi-chart layout, split at thin flat dividers; at least one pane.
    std::vector<PaneBounds> detectChartPanes() const;

    // The filled quantity badge beside (or inside) a recognised text box, with its side and line.
    BadgeProbe probeBadge(const ChartNormalizedRect& textRect, bool containsQuantity) const;
    // A remembered badge of the given side (≥ 1 long, else short) found again near `rect`.
    std::optional<BadgeProbe> relocateBadge(const ChartNormalizedRect& rect, int side, double verticalRadiusInBadgeHeights,
                                            double horizontalRadiusInBadgeHeights) const;
    // The luminance of the pixels of `rect` (GreyImaging's conversion, the one the recogniser's
    // input goes through); pixels outside the frame or its bytes read as black.
    GreyImage greyCrop(const PixelRect& rect) const;
    // A grey crop around badge and label, magnified by `scaler` so the label row is about
    // `targetLabelHeight` pixels high; nothing when the crop or its magnified size is out of bounds.
    std::optional<LabelCrop> labelCrop(const PixelRect& badge, const PixelRect& label, double targetLabelHeight,
                                       const GreyImageScaler& scaler) const;

    // Building blocks.
    ColorClass dominantClass(std::int64_t x, std::int64_t minY, std::int64_t maxY) const;
    static std::optional<ClassRun> longestRun(const std::vector<ColorClass>& classes,
                                              const std::vector<ColorClass>& allowed, std::int64_t minimumLength);
    Span badgeSpan(std::int64_t runMinX, std::int64_t runMaxX, std::int64_t bandMinY, std::int64_t bandMaxY,
                   ColorClass klass, std::int64_t limit) const;
    Span verticalExtent(std::int64_t x, std::int64_t centerY, ColorClass klass) const;
    Span verticalExtent(Span columns, std::int64_t centerY, ColorClass klass) const;
    // The columns of `klass` along row `y` that touch column `x`; empty when (x, y) is not of it.
    Span horizontalExtent(std::int64_t x, std::int64_t y, ColorClass klass) const;
    // The longest stretch of `run`'s class along any of `rows` but `skipped`, starting from the
    // run's columns (counted from `offsetX`).
    std::int64_t widestRow(const ClassRun& run, std::int64_t offsetX, Span rows, Span skipped) const;
    // The smallest extent through `centerY` among a few columns of `run` (counted from `offsetX`).
    std::int64_t lowestColumnHeight(const ClassRun& run, std::int64_t offsetX, std::int64_t centerY) const;
    std::optional<RGB> referenceColor(const PixelRect& bounds, ColorClass klass) const;
    static bool matchesLine(const RGB& pixel, const RGB& reference);
    std::optional<double> lineCoverage(std::int64_t row, std::int64_t startX, std::int64_t endX,
                                       const RGB& reference) const;
    double positionLineCoverage(std::int64_t leftOf, std::int64_t centerY, const RGB& reference, std::int64_t searchRows,
                                std::optional<std::int64_t> badgeHeight) const;

private:
    // What holds `bytes_`: the frame's own bytes, or a captured buffer it reads in place.
    std::shared_ptr<std::vector<std::uint8_t>> owned_;
    std::shared_ptr<const PixelBuffer> buffer_;
    const std::uint8_t* bytes_ = nullptr;
    std::size_t byteCount_ = 0;
    std::int64_t bytesPerRow_ = 0;

    // How many of row `y`'s width × 4 bytes the frame holds.
    std::size_t bytesInRow(std::int64_t y) const;
    // Offset of the pixel's first byte, or nothing when the pixel or its colour bytes are missing.
    std::optional<std::size_t> byteOffset(std::int64_t x, std::int64_t y) const;
    // The badge grown from a run of `klass` columns: its columns by badge span, its rows by vertical extent.
    PixelRect badgeBounds(std::int64_t runMinX, std::int64_t runMaxX, std::int64_t bandMinY, std::int64_t bandMaxY,
                            std::int64_t centerY, ColorClass klass, std::int64_t limit) const;
    // Position line coverage left of a badge, in the badge's own colour (`fallbackRow` locates the
    // colour when the badge has no pixel of its class).
    double badgeLineCoverage(const PixelRect& badge, ColorClass klass, std::int64_t fallbackRow) const;
};

}  // namespace halvex
