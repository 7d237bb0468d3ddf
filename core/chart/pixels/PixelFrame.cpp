/*
 * Gives chart readers pixel-level evidence from a frame of 4-byte pixels that are either owned by
 * the frame or read in place from a captured buffer. Every pixel read goes through row() or
 * byteOffset(), which check against byteCount_, so a short buffer yields missing pixels rather
 * than reads past its end. Pixels are classified by brightness, saturation and hue. probeBadge
 * turns a text box into a band of rows, gives each column of that band its majority class, picks
 * the longest blue or red run shaped like a badge, grows it into bounds and measures the position
 * line to its left. relocateBadge repeats the search over several rows near a remembered badge,
 * and labelCrop magnifies a grey crop of badge and label for rereading.
 */
#include "core/chart/pixels/PixelFrame.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "core/chart/pixels/PixelFrameRules.h"
#include "core/imaging/GreyImaging.h"

namespace halvex {

namespace {

using namespace PixelFramePalette;
using namespace PixelFrameSizes;

// Distance around the hue circle, at most 180 for hues in [0, 360): for 350 and 10, d is 340 and
// the result is 20.
double hueDistance(double a, double b) {
    const double d = std::fabs(a - b);
    return std::min(d, 360.0 - d);
}

// floor(value × scale) for sizes derived from caller-supplied factors, kept finite and bounded so a
// wild factor cannot overflow the integer conversion.
std::int64_t flooredProduct(double value, std::int64_t scale) {
    const double product = std::floor(value * static_cast<double>(scale));
    // A NaN factor fails isfinite and yields 0, like a negative one; the 1e12 cap keeps the cast
    // inside int64. For value 2.5 and scale 10 the result is 25.
    if (!std::isfinite(product) || product < 0) return 0;
    return static_cast<std::int64_t>(std::min(product, 1e12));
}

}  // namespace

// MARK: storage

PixelFrame PixelFrame::fromBytes(std::int64_t width, std::int64_t height, std::vector<std::uint8_t> bytes,
                                 ChannelOrder order) {
    PixelFrame frame;
    // Negative sizes become 0, which gives an empty frame that row(), color() and isComplete() all
    // treat as having no pixels.
    frame.width = std::max<std::int64_t>(width, 0);
    frame.height = std::max<std::int64_t>(height, 0);
    frame.channelOrder = order;
    // byteCount_ comes from the vector's real size, so a vector shorter than width × height × 4
    // leaves its tail pixels missing instead of read out of range.
    frame.owned_ = std::make_shared<std::vector<std::uint8_t>>(std::move(bytes));
    // The vector lives behind a shared_ptr, so bytes_ stays valid when the frame is copied or
    // moved; copies share the same bytes.
    frame.bytes_ = frame.owned_->data();
    frame.byteCount_ = frame.owned_->size();
    // Rows are unpadded here: row y starts at y × width × 4.
    frame.bytesPerRow_ = frame.width * 4;
    return frame;
}

PixelFrame PixelFrame::sharing(std::shared_ptr<const PixelBuffer> buffer) {
    PixelFrame frame;
    // A null buffer, or a view that is unusable or not 4 bytes per pixel, gives a default frame of
    // size 0 × 0 with no bytes.
    if (!buffer) return frame;
    const ImageView view = buffer->view();
    if (!view.isUsable() || view.bytesPerPixel() != 4) return frame;
    frame.width = view.width;
    frame.height = view.height;
    frame.channelOrder = view.format == PixelFormat::bgra ? ChannelOrder::bgra : ChannelOrder::rgba;
    frame.bytes_ = view.bytes;
    frame.bytesPerRow_ = view.bytesPerRow;
    // The last row needs no padding after it.
    frame.byteCount_ = static_cast<std::size_t>(view.bytesPerRow * (view.height - 1) + view.width * 4);
    // Holding the buffer keeps view.bytes alive for as long as any copy of this frame exists.
    frame.buffer_ = std::move(buffer);
    return frame;
}

PixelFrame PixelFrame::copyOf(const ImageView& image) {
    // Copies only width × 4 bytes of each row, dropping the source's padding, so the result is
    // independent of the view's storage.
    if (!image.isUsable() || image.bytesPerPixel() != 4) return {};
    const auto rowBytes = static_cast<std::size_t>(image.width) * 4;
    std::vector<std::uint8_t> bytes(rowBytes * static_cast<std::size_t>(image.height));
    for (std::int64_t y = 0; y < image.height; ++y) {
        std::copy_n(image.row(y), rowBytes, bytes.begin() + static_cast<std::ptrdiff_t>(rowBytes * static_cast<std::size_t>(y)));
    }
    return fromBytes(image.width, image.height, std::move(bytes),
                     image.format == PixelFormat::bgra ? ChannelOrder::bgra : ChannelOrder::rgba);
}

const std::uint8_t* PixelFrame::row(std::int64_t y) const {
    // Rows outside the frame, and frames without bytes, give null.
    if (y < 0 || y >= height || bytes_ == nullptr) return nullptr;
    const auto offset = static_cast<std::size_t>(y) * static_cast<std::size_t>(bytesPerRow_);
    // A row whose first byte lies past byteCount_ is missing; a row that starts in range may still
    // be cut short, and bytesInRow reports how much of it is held.
    return offset < byteCount_ ? bytes_ + offset : nullptr;
}

bool PixelFrame::isComplete() const {
    if (width <= 0 || height <= 0 || bytes_ == nullptr) return false;
    // Needs bytes up to the last pixel of the last row, not the padding after it; this is the same
    // count sharing() computes. Width 10, height 2 and bytesPerRow 40 need 80 bytes.
    return byteCount_ >= static_cast<std::size_t>(bytesPerRow_ * (height - 1) + width * 4);
}

ImageView PixelFrame::view() const {
    // A view is handed out only when complete, so its consumers may read every pixel without
    // bounds checks.
    if (!isComplete()) return {};
    return {bytes_, width, height, bytesPerRow_,
            channelOrder == ChannelOrder::bgra ? PixelFormat::bgra : PixelFormat::rgba};
}

std::uint8_t* PixelFrame::mutableBytes() {
    // Copy-on-write: a frame reading a captured buffer, or whose vector another copy also holds,
    // first gets a private unpadded copy so that writes never reach other frames.
    if (!owned_ || owned_.use_count() > 1) {
        std::vector<std::uint8_t> own(static_cast<std::size_t>(width * height * 4));
        // Rows are copied until the first missing one; bytes for missing pixels stay zero in the
        // new vector.
        for (std::int64_t y = 0; y < height && row(y) != nullptr; ++y) {
            std::copy_n(row(y), bytesInRow(y), own.begin() + static_cast<std::ptrdiff_t>(y * width * 4));
        }
        *this = fromBytes(width, height, std::move(own), channelOrder);
    }
    return owned_->data();
}

bool PixelFrame::operator==(const PixelFrame& other) const {
    // Frames differing in size or channel order are unequal even when their bytes agree.
    if (width != other.width || height != other.height || channelOrder != other.channelOrder) return false;
    for (std::int64_t y = 0; y < height; ++y) {
        const std::size_t count = bytesInRow(y);
        // Compares only the bytes each row holds, so row padding and stride are ignored, while
        // frames cut short at different points differ.
        if (count != other.bytesInRow(y) || !std::equal(row(y), row(y) + count, other.row(y))) return false;
    }
    return true;
}

std::size_t PixelFrame::bytesInRow(std::int64_t y) const {
    const std::uint8_t* first = row(y);
    if (first == nullptr) return 0;
    // Bytes from the row's start to the end of the held bytes. With width 10, bytesPerRow 40 and
    // byteCount_ 100, row 2 starts at 80, holds 20 bytes and returns 20.
    const auto held = byteCount_ - static_cast<std::size_t>(first - bytes_);
    return std::min(static_cast<std::size_t>(width * 4), held);
}

// MARK: colour

double PixelFrame::RGB::value() const { return std::max({red, green, blue}); }

double PixelFrame::RGB::saturation() const {
    const double v = value();
    if (v <= 0) return 0;
    // HSV saturation: for red 0.8, green 0.4 and blue 0.2 it is (0.8 − 0.2) / 0.8 = 0.75.
    return (v - std::min({red, green, blue})) / v;
}

double PixelFrame::RGB::hue() const {
    const double maximum = value();
    const double d = maximum - std::min({red, green, blue});
    // Greys (all channels equal) have no defined hue and return 0.
    if (d == 0) return 0;
    double h;
    // On ties red is checked first, then green, so equal maxima take the earlier branch.
    if (maximum == red) {
        // fmod keeps the sign, so for red 1, green 0 and blue 0.5 this gives 60 × −0.5 = −30,
        // which the wrap below turns into 330.
        h = 60.0 * std::fmod((green - blue) / d, 6.0);
    } else if (maximum == green) {
        h = 60.0 * ((blue - red) / d + 2.0);
    } else {
        h = 60.0 * ((red - green) / d + 4.0);
    }
    if (h < 0) h += 360.0;
    return h;
}

std::optional<std::size_t> PixelFrame::byteOffset(std::int64_t x, std::int64_t y) const {
    if (x < 0 || y < 0 || x >= width || y >= height) return std::nullopt;
    const auto offset = static_cast<std::size_t>(y) * static_cast<std::size_t>(bytesPerRow_) + static_cast<std::size_t>(x) * 4;
    // Only the three colour bytes must be present; a pixel missing just its fourth byte still
    // reads.
    if (offset + 3 > byteCount_) return std::nullopt;
    return offset;
}

std::optional<PixelFrame::RGB> PixelFrame::color(std::int64_t x, std::int64_t y) const {
    const auto offset = byteOffset(x, y);
    if (!offset) return std::nullopt;
    const std::uint8_t* p = bytes_ + *offset;
    const double first = p[0] / 255.0;
    const double second = p[1] / 255.0;
    const double third = p[2] / 255.0;
    // In BGRA the first byte is blue, so the first and third bytes swap places.
    if (channelOrder == ChannelOrder::bgra) return RGB{third, second, first};
    return RGB{first, second, third};
}

PixelFrame::ColorClass PixelFrame::classify(const RGB& rgb) {
    // Dim or washed-out pixels are none, whatever their hue.
    if (rgb.value() < colouredMinimumValue || rgb.saturation() < colouredMinimumSaturation) return ColorClass::none;
    const double h = rgb.hue();
    // The first band containing the hue wins, so the order of hueBands decides overlaps; a
    // coloured hue in no band is other.
    for (const HueBand& band : hueBands) {
        if (band.contains(h)) return band.klass;
    }
    return ColorClass::other;
}

PixelFrame::ColorClass PixelFrame::classAt(std::int64_t x, std::int64_t y) const {
    const auto rgb = color(x, y);
    // Pixels outside the frame or past its bytes count as none.
    return rgb ? classify(*rgb) : ColorClass::none;
}

bool PixelFrame::matches(std::int64_t x, std::int64_t y, ColorClass klass) const {
    // Asking for none is always false, so missing or uncoloured pixels never match a class.
    return klass != ColorClass::none && classAt(x, y) == klass;
}

// MARK: geometry

PixelRect PixelFrame::pixelBounds(const ChartNormalizedRect& rect) const {
    // A frame without area has no pixel to clamp to; non-finite rectangles have no intersection.
    if (width <= 0 || height <= 0) return {};
    // Clamping to the unit square first; a NaN edge survives max and min and is caught by the
    // finiteness check below.
    const double minX = std::max(rect.x, 0.0);
    const double maxX = std::min(rect.maxX(), 1.0);
    const double minY = std::max(rect.y, 0.0);
    const double maxY = std::min(rect.maxY(), 1.0);
    if (!(std::isfinite(minX) && std::isfinite(maxX) && std::isfinite(minY) && std::isfinite(maxY))) return {};
    if (!(maxX > minX && maxY > minY)) return {};
    const auto w = static_cast<double>(width);
    const auto h = static_cast<double>(height);
    PixelRect bounds;
    // Normalised y grows upwards, so the top pixel row comes from maxY. For width 100, height 40
    // and rect x 0.25, y 0.25, w 0.5, h 0.5, the result is columns 25..75 and rows 10..30.
    bounds.minX = std::clamp(static_cast<std::int64_t>(std::floor(minX * w)), std::int64_t{0}, width - 1);
    // At least one column even for a sliver thinner than a pixel; ceil makes a partly covered
    // pixel count.
    bounds.maxX = std::max(bounds.minX + 1, std::min(width, static_cast<std::int64_t>(std::ceil(maxX * w))));
    bounds.minY = std::clamp(static_cast<std::int64_t>(std::floor((1.0 - maxY) * h)), std::int64_t{0}, height - 1);
    bounds.maxY = std::max(bounds.minY + 1, std::min(height, static_cast<std::int64_t>(std::ceil((1.0 - minY) * h))));
    return bounds;
}

ChartNormalizedRect PixelFrame::normalizedRect(const PixelRect& bounds) const {
    if (width <= 0 || height <= 0) return {};
    const auto w = static_cast<double>(width);
    const auto h = static_cast<double>(height);
    // The inverse of pixelBounds for whole-pixel bounds: columns 25..75 and rows 10..30 in a 100 ×
    // 40 frame give x 0.25, y 1 − 30/40 = 0.25, and width and height 0.5.
    const double x = static_cast<double>(bounds.minX) / w;
    const double y = 1.0 - static_cast<double>(bounds.maxY) / h;
    // Inverted bounds give width or height 0 rather than a negative size.
    return {x, y, std::max(0.0, static_cast<double>(bounds.maxX) / w - x),
            std::max(0.0, (1.0 - static_cast<double>(bounds.minY) / h) - y)};
}

// MARK: building blocks

PixelFrame::ColorClass PixelFrame::dominantClass(std::int64_t x, std::int64_t minY, std::int64_t maxY) const {
    // The majority class of column x over rows [minY, maxY), with the rows clipped to the frame.
    if (minY >= maxY || x < 0 || x >= width) return ColorClass::none;
    // Indexed by the enum's value; the five entries match ColorClass's five members.
    std::array<std::int64_t, 5> counts{};
    std::int64_t sampled = 0;
    for (std::int64_t y = std::max<std::int64_t>(minY, 0); y < std::min(maxY, height); ++y) {
        ++sampled;
        ++counts[static_cast<std::size_t>(classAt(x, y))];
    }
    if (sampled == 0) return ColorClass::none;
    // A class wins only with more than half the sampled rows. With 7 rows, 4 blue pixels win (8 >
    // 7); 3 blue, 3 red and 1 none give none, as does a column that is mostly uncoloured, since
    // none is never a winner.
    for (const ColorClass klass : {ColorClass::blue, ColorClass::red, ColorClass::orange, ColorClass::other}) {
        if (counts[static_cast<std::size_t>(klass)] * 2 > sampled) return klass;
    }
    return ColorClass::none;
}

std::optional<PixelFrame::ClassRun> PixelFrame::longestRun(const std::vector<ColorClass>& classes,
                                                           const std::vector<ColorClass>& allowed,
                                                           std::int64_t minimumLength) {
    std::optional<ClassRun> best;
    const auto count = static_cast<std::int64_t>(classes.size());
    std::int64_t start = 0;
    // Walks maximal runs of equal classes. For [none, blue, blue, blue, red, red] with blue
    // allowed and minimum 2, the result is blue, start 1, end 4.
    while (start < count) {
        const ColorClass klass = classes[static_cast<std::size_t>(start)];
        std::int64_t end = start + 1;
        while (end < count && classes[static_cast<std::size_t>(end)] == klass) ++end;
        const bool isAllowed = std::find(allowed.begin(), allowed.end(), klass) != allowed.end();
        // Strictly longer replaces, so among equal lengths the leftmost run is kept; an empty list
        // or no qualifying run gives nothing.
        if (isAllowed && end - start >= minimumLength && (!best || end - start > best->length())) {
            best = ClassRun{klass, start, end};
        }
        start = end;
    }
    return best;
}

PixelFrame::Span PixelFrame::badgeSpan(std::int64_t runMinX, std::int64_t runMaxX, std::int64_t bandMinY,
                                       std::int64_t bandMaxY, ColorClass klass, std::int64_t limit) const {
    const std::int64_t rowLower = std::max<std::int64_t>(bandMinY, 0);
    const std::int64_t rowUpper = std::min(bandMaxY, height);
    // A column counts as badge when enough of the band's in-frame rows match klass; a band
    // entirely outside the frame never counts.
    auto columnTaken = [&](std::int64_t x) {
        const std::int64_t inFrame = rowUpper - rowLower;
        if (inFrame <= 0) return false;
        std::int64_t matching = 0;
        for (std::int64_t y = rowLower; y < rowUpper; ++y) {
            if (matches(x, y, klass)) ++matching;
        }
        return static_cast<double>(matching) >= badgeSpanMinimumShare * static_cast<double>(inFrame);
    };
    Span span{runMinX, runMaxX};
    // Grows left one column at a time, at most `limit` columns and never past column 0; the run's
    // own columns are taken as given.
    for (std::int64_t step = 0; step < limit && span.lower - 1 >= 0 && span.lower - 1 < width; ++step) {
        if (!columnTaken(span.lower - 1)) break;
        --span.lower;
    }
    // The same growth to the right, stopping at the frame's width.
    for (std::int64_t step = 0; step < limit && span.upper < width && span.upper >= 0; ++step) {
        if (!columnTaken(span.upper)) break;
        ++span.upper;
    }
    return span;
}

PixelFrame::Span PixelFrame::verticalExtent(std::int64_t x, std::int64_t centerY, ColorClass klass) const {
    std::int64_t top = centerY;
    // Climbs from the row above centerY while pixels match; top reaches 0 only when every row
    // above matched.
    for (std::int64_t y = centerY - 1;; --y) {
        if (y < 0) {
            top = 0;
            break;
        }
        if (!matches(x, y, klass)) break;
        top = y;
    }
    std::int64_t bottom = centerY + 1;
    // Descends until the first non-matching row, which becomes the exclusive bottom, or until the
    // frame ends. Matching rows 3..7 around centerY 5 give {3, 8}.
    for (std::int64_t y = centerY + 1;; ++y) {
        if (y >= height) {
            bottom = height;
            break;
        }
        if (!matches(x, y, klass)) {
            bottom = y;
            break;
        }
    }
    // centerY itself is not tested, so the span always contains it even when that pixel does not
    // match.
    return {std::min(top, centerY), std::max(bottom, centerY + 1)};
}

PixelFrame::Span PixelFrame::horizontalExtent(std::int64_t x, std::int64_t y, ColorClass klass) const {
    // A non-matching start pixel gives the empty span {x, x}.
    if (!matches(x, y, klass)) return {x, x};
    std::int64_t left = x;
    while (left - 1 >= 0 && matches(left - 1, y, klass)) --left;
    std::int64_t right = x + 1;
    while (right < width && matches(right, y, klass)) ++right;
    return {left, right};
}

PixelFrame::Span PixelFrame::verticalExtent(Span columns, std::int64_t centerY, ColorClass klass) const {
    Span extent{centerY, centerY + 1};
    auto include = [&](std::int64_t x) {
        const Span column = verticalExtent(x, centerY, klass);
        extent.lower = std::min(extent.lower, column.lower);
        extent.upper = std::max(extent.upper, column.upper);
    };
    if (columns.upper <= columns.lower) {
        include(columns.lower);
        return extent;
    }
    // Samples about six columns and unions their extents: columns 10..40 give step 5 and x = 10,
    // 15, …, 35.
    const std::int64_t step = std::max<std::int64_t>(1, (columns.upper - columns.lower) / 6);
    for (std::int64_t x = columns.lower; x < columns.upper; x += step) include(x);
    return extent;
}

std::optional<PixelFrame::RGB> PixelFrame::referenceColor(const PixelRect& bounds, ColorClass klass) const {
    if (!bounds.hasArea()) return std::nullopt;
    // Coarse grid of about referenceGridSteps points per axis, which keeps the cost independent of
    // badge size.
    const std::int64_t stepX = std::max<std::int64_t>(1, bounds.width() / referenceGridSteps);
    const std::int64_t stepY = std::max<std::int64_t>(1, bounds.height() / referenceGridSteps);
    RGB sum;
    std::int64_t matching = 0;
    for (std::int64_t y = bounds.minY; y < bounds.maxY; y += stepY) {
        for (std::int64_t x = bounds.minX; x < bounds.maxX; x += stepX) {
            const auto rgb = color(x, y);
            // Averages only pixels of the badge's own class, so digits and edges inside the badge
            // do not shift the colour; class none never contributes.
            if (!rgb || classify(*rgb) != klass || klass == ColorClass::none) continue;
            sum.red += rgb->red;
            sum.green += rgb->green;
            sum.blue += rgb->blue;
            ++matching;
        }
    }
    if (matching == 0) return std::nullopt;
    const auto n = static_cast<double>(matching);
    return RGB{sum.red / n, sum.green / n, sum.blue / n};
}

bool PixelFrame::matchesLine(const RGB& pixel, const RGB& reference) {
    const double referenceValue = reference.value();
    // A line pixel must be at least as bright as a fixed floor and as a share of the badge's
    // brightness.
    if (pixel.value() < std::max(lineValueFloor, lineValueShareOfBadge * referenceValue)) return false;
    const double minimumSaturation =
        referenceValue == 0 ? lineSaturationFloor
                            : std::max(lineSaturationFloor, lineSaturationShareOfBadge * reference.saturation());
    if (pixel.saturation() < minimumSaturation) return false;
    return hueDistance(pixel.hue(), reference.hue()) <= lineHueTolerance;
}

std::optional<double> PixelFrame::lineCoverage(std::int64_t row, std::int64_t startX, std::int64_t endX,
                                               const RGB& reference) const {
    // Requires endX < startX because the scan runs leftwards; rows outside the frame give nothing.
    if (row < 0 || row >= height || endX >= startX) return std::nullopt;
    std::int64_t matching = 0;
    // Covers x = startX down to endX + 1. For start 99 and end 89, ten pixels are checked; 7
    // matches give 0.7. Missing pixels still count in the denominator.
    for (std::int64_t x = startX; x > endX; --x) {
        const auto rgb = color(x, row);
        if (rgb && matchesLine(*rgb, reference)) ++matching;
    }
    return static_cast<double>(matching) / static_cast<double>(startX - endX);
}

double PixelFrame::positionLineCoverage(std::int64_t leftOf, std::int64_t centerY, const RGB& reference,
                                        std::int64_t searchRows, std::optional<std::int64_t> badgeHeight) const {
    // Default stretch: the larger of a pixel minimum and a share of the frame's width.
    std::int64_t length = std::max(lineStretchMinimumPixels, lineStretchPercentOfFrameWidth * width / 100);
    // Beside a badge the stretch is six badge heights: far longer than a candle body, yet within a
    // narrow chart of a multi-chart window, or for a label near its chart's left edge.
    if (badgeHeight && *badgeHeight > 0) length = std::min(length, lineStretchInBadgeHeights * *badgeHeight);
    const std::int64_t start = leftOf - 1;
    // Never past column 0, since start − length must stay ≥ 0; a badge near the left edge gets a
    // shorter stretch.
    length = std::min(length, start);
    // A stretch this short gives no reliable share, so the coverage is 0.
    if (length < lineStretchShortest) return 0;
    const std::int64_t end = start - length;

    const std::int64_t radius = std::max<std::int64_t>(1, searchRows);
    double best = 0;
    // Best coverage over rows within `radius` of centerY, clipped to the frame, so a line a few
    // rows off centre is still found.
    for (std::int64_t row = std::max(centerY - radius, std::int64_t{0}); row <= centerY + radius && row < height; ++row) {
        best = std::max(best, lineCoverage(row, start, end, reference).value_or(0));
    }

    // A colour that also covers the rows above and below is a filled area, not a thin line.
    if (best > 0 && badgeHeight) {
        const std::int64_t offset = std::max(filledAreaMinimumOffset, *badgeHeight / lineSearchDivisorOfBadgeHeight);
        const double above = lineCoverage(centerY - offset, start, end, reference).value_or(0);
        // A missing row above counts as coverage 0, which keeps the line; a missing row below
        // skips the filled-area test.
        const auto below = lineCoverage(centerY + offset, start, end, reference);
        // Rejects only when both neighbouring rows are covered at least as well, up to the ratio,
        // as the best row.
        if (below && best <= lineOverFilledAreaRatio * std::min(above, *below)) return 0;
    }
    return best;
}

// MARK: badges

PixelRect PixelFrame::badgeBounds(std::int64_t runMinX, std::int64_t runMaxX, std::int64_t bandMinY,
                                                std::int64_t bandMaxY, std::int64_t centerY, ColorClass klass,
                                                std::int64_t limit) const {
    const Span columns = badgeSpan(runMinX, runMaxX, bandMinY, bandMaxY, klass, limit);
    const Span rows = verticalExtent(columns, centerY, klass);
    // Columns come from the grown span and rows from the extent across sampled columns of it, in
    // minX, minY, maxX, maxY order.
    return {columns.lower, rows.lower, columns.upper, rows.upper};
}

double PixelFrame::badgeLineCoverage(const PixelRect& badge, ColorClass klass, std::int64_t fallbackRow) const {
    const std::int64_t centerX = (badge.minX + badge.maxX) / 2;
    const std::int64_t centerY = (badge.minY + badge.maxY) / 2;
    // Reference colour: the badge's average class colour, else its centre pixel, else the pixel at
    // fallbackRow in the centre column; 0 when none of them is readable.
    std::optional<RGB> reference = referenceColor(badge, klass);
    if (!reference) reference = color(centerX, centerY);
    if (!reference) reference = color(centerX, fallbackRow);
    if (!reference) return 0;
    const std::int64_t badgeHeight = badge.height();
    const std::int64_t searchRows = std::max<std::int64_t>(1, badgeHeight / lineSearchDivisorOfBadgeHeight);
    // The line is measured left of the badge's first column, at the badge's vertical centre.
    return positionLineCoverage(badge.minX, centerY, *reference, searchRows, badgeHeight);
}

std::int64_t PixelFrame::lowestColumnHeight(const ClassRun& run, std::int64_t offsetX, std::int64_t centerY) const {
    std::optional<std::int64_t> lowest;
    // Samples about five columns of the run; run indices are made frame columns by adding offsetX.
    const std::int64_t step = std::max<std::int64_t>(1, run.length() / 5);
    for (std::int64_t x = offsetX + run.start; x < offsetX + run.end; x += step) {
        const Span rows = verticalExtent(x, centerY, run.klass);
        if (!lowest || rows.upper - rows.lower < *lowest) lowest = rows.upper - rows.lower;
    }
    // An empty run samples nothing and gives 0.
    return lowest.value_or(0);
}

std::int64_t PixelFrame::widestRow(const ClassRun& run, std::int64_t offsetX, Span rows, Span skipped) const {
    std::int64_t widest = 0;
    for (std::int64_t row = rows.lower; row < rows.upper; ++row) {
        if (row >= skipped.lower && row < skipped.upper) continue;
        // Uses the first matching column of each row, then measures that row's stretch, which may
        // reach beyond the run.
        for (std::int64_t x = offsetX + run.start; x < offsetX + run.end; ++x) {
            if (!matches(x, row, run.klass)) continue;
            const Span along = horizontalExtent(x, row, run.klass);
            widest = std::max(widest, along.upper - along.lower);
            break;
        }
    }
    return widest;
}

PixelFrame::BadgeProbe PixelFrame::probeBadge(const ChartNormalizedRect& textRect, bool containsQuantity) const {
    const BadgeProbe noBadge{ChartVisualKind::noBadge, 0, std::nullopt};
    const PixelRect text = pixelBounds(textRect);
    if (!text.hasArea()) return noBadge;
    const std::int64_t w = text.width();
    const std::int64_t h = text.height();

    // Tiny text boxes are raised to a minimum height so the band and reaches keep a usable size.
    const std::int64_t g = std::max(h, minimumTextHeight);
    const std::int64_t centerY = (text.minY + text.maxY) / 2;
    // The band is 2 × halfBand + 1 rows around the text's centre row, clipped to the frame.
    const std::int64_t halfBand = bandHalfHeightPercentOfText * g / 100;
    const std::int64_t bandMinY = std::max<std::int64_t>(0, centerY - halfBand);
    const std::int64_t bandMaxY = std::min(height, centerY + halfBand + 1);
    if (bandMinY >= bandMaxY) return noBadge;

    // The badge stands left of the amount; when the box also holds the badge's digits the scan
    // reaches into the box.
    const std::int64_t reach = std::max(minimumReachPixels,
                                        containsQuantity ? quantityReachPercentOfTextWidth * w / 100 : g / 2);
    // The scan starts a few text heights left of the text, where the badge stands.
    const std::int64_t scanMinX = std::max<std::int64_t>(0, text.minX - badgeSearchLeftInTextHeights * g);
    std::int64_t scanMaxX = std::min(width, text.minX + reach);
    // Fewer than two columns leave no room for a run.
    if (scanMaxX - scanMinX < 2) return noBadge;

    std::vector<ColorClass> classes;
    // Twice the room so the wider scan below can append columns without reallocating.
    classes.reserve(static_cast<std::size_t>(2 * (scanMaxX - scanMinX)));
    for (std::int64_t x = scanMinX; x < scanMaxX; ++x) classes.push_back(dominantClass(x, bandMinY, bandMaxY));

    const std::vector<ColorClass> badgeClasses{ColorClass::blue, ColorClass::red};
    const std::int64_t minimumRun = std::max(minimumRunPixels, g / 2);
    const std::int64_t spanLimit = badgeSpanLimitInTextHeights * g;
    const auto badgeShaped = [&](const ClassRun& found) {
        // The lowest column, as a candle of the badge's colour may touch some of its columns.
        if (lowestColumnHeight(found, scanMinX, centerY) > badgeMaximumHeightInTextHeights * g) return false;
        // Somewhere above or below its digits a badge is filled across its whole width, while a
        // candle body is as narrow there as anywhere. Rows through the middle are left out: the
        // position line of the badge's colour runs there.
        const Span rows{std::max<std::int64_t>(0, bandMinY - g / 2), std::min(height, bandMaxY + g / 2)};
        // The position line's rows around centerY are skipped, so a long line cannot pass for a
        // full-width badge row.
        const std::int64_t lineHalf = std::max<std::int64_t>(1, g / lineRowsDivisorOfTextHeight);
        const Span lineRows{centerY - lineHalf, centerY + lineHalf + 1};
        const std::int64_t wide = widestRow(found, scanMinX, rows, lineRows);
        return static_cast<double>(wide) >= badgeMinimumWidthInTextHeights * static_cast<double>(g);
    };
    // The longest run of badge colours shaped like a badge; any other is set aside as something
    // else of that colour.
    const auto badgeRun = [&] {
        auto found = longestRun(classes, badgeClasses, minimumRun);
        // Rejected runs become other, so the next call finds the next-longest run; the loop ends
        // because each pass removes one allowed run.
        while (found && !badgeShaped(*found)) {
            std::fill(classes.begin() + static_cast<std::ptrdiff_t>(found->start),
                      classes.begin() + static_cast<std::ptrdiff_t>(found->end), ColorClass::other);
            found = longestRun(classes, badgeClasses, minimumRun);
        }
        return found;
    };
    auto run = badgeRun();
    // Only a box holding the quantity retries with a wider reach; appended columns keep their
    // indices relative to scanMinX, and earlier rejections stay as other.
    if (!run && containsQuantity) {
        const std::int64_t widerReach = std::max(minimumReachPixels, widerQuantityReachPercentOfTextWidth * w / 100);
        const std::int64_t widerMaxX = std::min(width, text.minX + widerReach);
        for (std::int64_t x = scanMaxX; x < widerMaxX; ++x) classes.push_back(dominantClass(x, bandMinY, bandMaxY));
        scanMaxX = std::max(scanMaxX, widerMaxX);
        run = badgeRun();
    }
    if (run) {
        // An order's or a protective level's orange badge between that run and the text is the
        // text's own badge; the blue or red further left is a candle or another label.
        const auto orange = std::vector<ColorClass>{ColorClass::orange};
        // Only columns right of the chosen run, between it and the text, are searched for orange.
        const std::vector<ColorClass> rightOfRun(classes.begin() + static_cast<std::ptrdiff_t>(run->end), classes.end());
        if (longestRun(rightOfRun, orange, minimumRun)) return {ChartVisualKind::unfilledOrder, 0, std::nullopt};
    }
    if (!run) {
        auto any = [&](std::initializer_list<ColorClass> wanted) {
            return std::any_of(classes.begin(), classes.end(), [&](ColorClass c) {
                return std::find(wanted.begin(), wanted.end(), c) != wanted.end();
            });
        };
        // Without a badge run, any orange column marks an unfilled order.
        if (any({ColorClass::orange})) return {ChartVisualKind::unfilledOrder, 0, std::nullopt};
        // Rejected runs, now other, and blue or red runs shorter than the minimum make the label
        // coloured but ambiguous.
        if (any({ColorClass::blue, ColorClass::red, ColorClass::other})) {
            return {ChartVisualKind::ambiguousColoredLabel, 0, std::nullopt};
        }
        return noBadge;
    }

    const PixelRect bounds =
        badgeBounds(scanMinX + run->start, scanMinX + run->end, bandMinY, bandMaxY, centerY, run->klass, spanLimit);
    const double coverage = badgeLineCoverage(bounds, run->klass, centerY);
    // A blue run is a long position and a red one a short position.
    return {run->klass == ColorClass::blue ? ChartVisualKind::activeLong : ChartVisualKind::activeShort, coverage,
            bounds};
}

GreyImage PixelFrame::greyCrop(const PixelRect& rect) const {
    // An empty rect gives a grey image with its non-negative size and no pixels.
    if (!rect.hasArea()) return GreyImage{std::max<std::int64_t>(rect.width(), 0), std::max<std::int64_t>(rect.height(), 0), {}};
    const PixelFormat format = channelOrder == ChannelOrder::bgra ? PixelFormat::bgra : PixelFormat::rgba;
    const bool inside = rect.minX >= 0 && rect.minY >= 0 && rect.maxX <= width && rect.maxY <= height;
    if (inside && isComplete()) {
        // Fast path: a rect inside a complete frame is converted in place, using the frame's own
        // row stride.
        return GreyImaging::luminance({row(rect.minY) + rect.minX * 4, rect.width(), rect.height(), bytesPerRow_, format});
    }
    // Pixels past the end of the bytes read as black, through the same conversion.
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(rect.width() * rect.height() * 4));
    for (std::int64_t y = rect.minY; y < rect.maxY; ++y) {
        for (std::int64_t x = rect.minX; x < rect.maxX; ++x) {
            if (const auto offset = byteOffset(x, y)) {
                const auto target = static_cast<std::size_t>(((y - rect.minY) * rect.width() + (x - rect.minX)) * 4);
                std::copy_n(bytes_ + *offset, 3, pixels.begin() + static_cast<std::ptrdiff_t>(target));
            }
        }
    }
    // The copy is unpadded, so its stride is width × 4.
    return GreyImaging::luminance({pixels.data(), rect.width(), rect.height(), rect.width() * 4, format});
}

std::optional<PixelFrame::BadgeProbe> PixelFrame::relocateBadge(const ChartNormalizedRect& rect, int side,
                                                                double verticalRadiusInBadgeHeights,
                                                                double horizontalRadiusInBadgeHeights) const {
    const PixelRect remembered = pixelBounds(rect);
    if (!remembered.hasArea()) return std::nullopt;
    // The remembered badge height, raised to a minimum, sets every distance of the search.
    const std::int64_t j = std::max(minimumRememberedBadgeHeight, remembered.height());
    const std::int64_t verticalRadius =
        std::max(minimumRememberedBadgeHeight, flooredProduct(verticalRadiusInBadgeHeights, j));
    const std::int64_t horizontalRadius =
        std::max(minimumRememberedBadgeHeight, flooredProduct(horizontalRadiusInBadgeHeights, j));

    const std::int64_t columnMin = std::max<std::int64_t>(0, remembered.minX - horizontalRadius);
    const std::int64_t columnMax = std::min(width, remembered.maxX + horizontalRadius);
    // Three columns or fewer leave no room for a run.
    if (columnMax - columnMin <= 2) return std::nullopt;
    const std::int64_t center = (remembered.minY + remembered.maxY) / 2;
    // Rows are sampled every quarter badge height around the remembered centre, within the
    // vertical radius.
    const std::int64_t rowStep = std::max<std::int64_t>(1, j / 4);
    const std::int64_t rowEnd = std::min(height, center + verticalRadius + 1);
    const std::int64_t halfBand = bandHalfHeightPercentOfText * j / 100;
    // Only the remembered side's colour is searched: side ≥ 1 is blue, any other value red.
    const ColorClass klass = side >= 1 ? ColorClass::blue : ColorClass::red;
    const std::int64_t minimumRun = std::max(minimumRunPixels, j / 2);
    const std::vector<ColorClass> wanted{klass};

    // Reused for each sampled row; every entry is overwritten before longestRun reads it.
    std::vector<ColorClass> classes(static_cast<std::size_t>(columnMax - columnMin));
    std::optional<ClassRun> bestRun;
    std::int64_t bestRow = 0;
    for (std::int64_t row = std::max<std::int64_t>(0, center - verticalRadius); row < rowEnd; row += rowStep) {
        const std::int64_t bandMinY = std::max<std::int64_t>(0, row - halfBand);
        const std::int64_t bandMaxY = std::min(height, row + halfBand + 1);
        for (std::int64_t x = columnMin; x < columnMax; ++x) {
            classes[static_cast<std::size_t>(x - columnMin)] = dominantClass(x, bandMinY, bandMaxY);
        }
        const auto run = longestRun(classes, wanted, minimumRun);
        // Strictly longer replaces, so on equal lengths the topmost sampled row is kept.
        if (run && (!bestRun || run->length() > bestRun->length())) {
            bestRun = run;
            bestRow = row;
        }
    }
    if (!bestRun) return std::nullopt;

    const PixelRect bounds = badgeBounds(columnMin + bestRun->start, columnMin + bestRun->end,
                                           std::max<std::int64_t>(0, bestRow - halfBand),
                                           std::min(height, bestRow + halfBand + 1), bestRow, klass,
                                           badgeSpanLimitInTextHeights * j);
    const auto badgeHeight = static_cast<double>(bounds.height());
    // A grown badge must exceed two pixels each way and keep a height within the allowed shares of
    // the remembered one.
    if (bounds.width() <= 2 || bounds.height() <= 2) return std::nullopt;
    if (badgeHeight < relocatedMinimumHeightShare * static_cast<double>(j) ||
        badgeHeight > relocatedMaximumHeightShare * static_cast<double>(j)) {
        return std::nullopt;
    }
    // The best row is the fallback for the line's reference colour.
    const double coverage = badgeLineCoverage(bounds, klass, bestRow);
    return BadgeProbe{side >= 1 ? ChartVisualKind::activeLong : ChartVisualKind::activeShort, coverage, bounds};
}

// MARK: label crops

std::optional<PixelFrame::LabelCrop> PixelFrame::labelCrop(const PixelRect& badge, const PixelRect& label,
                                                           double targetLabelHeight,
                                                           const GreyImageScaler& scaler) const {
    // Rejects non-finite and sub-pixel targets before any scale is derived from them.
    if (!std::isfinite(targetLabelHeight) || targetLabelHeight < 1) return std::nullopt;
    // The label row is the taller of badge and label, at least 4 pixels.
    const std::int64_t rowHeight = std::max<std::int64_t>({badge.height(), label.height(), 4});
    const std::int64_t margin = rowHeight / 2;
    // Half a row of margin left, above and below, a whole row right of the label, all clipped to
    // the frame.
    const PixelRect crop{std::max<std::int64_t>(0, badge.minX - margin),
                           std::max<std::int64_t>(0, std::min(badge.minY, label.minY) - margin),
                           std::min(width, std::max(badge.maxX, label.maxX) + rowHeight),
                           std::min(height, std::max(badge.maxY, label.maxY) + margin)};
    if (crop.width() < 8 || crop.height() < 6) return std::nullopt;

    // For rowHeight 20 and target 40 the scale is 2, so a 120 × 30 crop becomes 240 × 60.
    const double scale = targetLabelHeight / static_cast<double>(rowHeight);
    const double scaledWidth = std::round(scale * static_cast<double>(crop.width()));
    const double scaledHeight = std::round(scale * static_cast<double>(crop.height()));
    // Caps the magnified size at both ends: too small to read, or too large to scale.
    if (scaledWidth < 16 || scaledHeight < 12 || scaledWidth > 6000 || scaledHeight > 6000) return std::nullopt;

    const GreyImage grey = greyCrop(crop);
    const auto magnifiedWidth = static_cast<std::int64_t>(scaledWidth);
    const auto magnifiedHeight = static_cast<std::int64_t>(scaledHeight);
    auto magnified = scaler.scaled(grey, magnifiedWidth, magnifiedHeight);
    // A scaler that fails, or returns a size other than the one requested, gives nothing.
    if (!magnified || magnified->width != magnifiedWidth || magnified->height != magnifiedHeight) return std::nullopt;
    // The scales are the realised ratios after rounding, for example 240 / 120 = 2, so crop
    // coordinates can be mapped both ways.
    return LabelCrop{std::move(*magnified), crop, scaledWidth / static_cast<double>(crop.width()),
                     scaledHeight / static_cast<double>(crop.height())};
}

}  // namespace halvex
