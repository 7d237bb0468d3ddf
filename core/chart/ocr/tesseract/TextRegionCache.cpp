/*
 * Remembers recognised lines per text region under a 64-bit key hashed from the region's pixels,
 * size and a settings key. A caller computes the key with keyOf, calls find, and on a miss
 * recognises the region and calls store. One mutex guards the map, the use clock and the hit and
 * miss counters. Each find hit and each store stamps the entry with a fresh clock value, and
 * eviction uses those stamps.
 */
#include "core/chart/ocr/tesseract/TextRegionCache.h"

#include <algorithm>

namespace halvex::tesseract {

namespace {

constexpr std::uint64_t kOffset = 1469598103934665603ull;
constexpr std::uint64_t kPrime = 1099511628211ull;

// Folds `value` into the hash one byte at a time, lowest byte first.
std::uint64_t mix(std::uint64_t hash, std::uint64_t value) {
    for (int i = 0; i < 8; ++i) {
        hash ^= (value >> (i * 8)) & 0xFF;
        hash *= kPrime;
    }
    return hash;
}

}  // namespace

std::uint64_t TextRegionCache::keyOf(const GreyImage& grey, const PixelRect& region, std::uint64_t settingsKey) {
    // Size goes into the hash before the pixels, so the same bytes laid out as 4×2 and as 2×4 get
    // different keys.
    std::uint64_t hash = mix(mix(mix(kOffset, settingsKey), static_cast<std::uint64_t>(region.width())),
                             static_cast<std::uint64_t>(region.height()));
    for (std::int64_t y = region.minY; y < region.maxY; ++y) {
        const std::uint8_t* row = grey.row(y) + region.minX;
        // Eight pixels per step: FNV over whole words keeps hashing far below recognition cost.
        std::int64_t x = 0;
        for (; x + 8 <= region.width(); x += 8) {
            std::uint64_t word = 0;
            for (int i = 0; i < 8; ++i) word |= static_cast<std::uint64_t>(row[x + i]) << (i * 8);
            hash = (hash ^ word) * kPrime;
            hash ^= hash >> 29;
        }
        // Pixels left over when the width is not a multiple of eight go in one at a time; a width
        // of 13 takes one word, then five bytes.
        for (; x < region.width(); ++x) hash = (hash ^ row[x]) * kPrime;
    }
    return hash;
}

std::optional<std::vector<TextRegionCache::Line>> TextRegionCache::find(std::uint64_t key) {
    std::lock_guard lock(mutex_);
    auto it = entries_.find(key);
    if (it == entries_.end()) {
        ++misses_;
        return std::nullopt;
    }
    ++hits_;
    it->second.lastUse = ++clock_;
    return it->second.lines;
}

void TextRegionCache::store(std::uint64_t key, std::vector<Line> lines) {
    std::lock_guard lock(mutex_);
    // A key that is already present is overwritten, and its stamp is refreshed.
    entries_[key] = {std::move(lines), ++clock_};
    if (entries_.size() > capacity_) evictLocked();
}

void TextRegionCache::evictLocked() {
    // Drop the least recently used half at once, so eviction cost is paid rarely.
    std::vector<std::uint64_t> uses;
    uses.reserve(entries_.size());
    for (const auto& [key, entry] : entries_) uses.push_back(entry.lastUse);
    auto middle = uses.begin() + static_cast<std::ptrdiff_t>(uses.size() / 2);
    std::nth_element(uses.begin(), middle, uses.end());
    const std::uint64_t cutoff = *middle;
    // Stamps are unique, so with 4097 entries the cutoff is the 2049th smallest stamp and exactly
    // 2048 entries go.
    std::erase_if(entries_, [&](const auto& item) { return item.second.lastUse < cutoff; });
}

std::int64_t TextRegionCache::hits() const {
    std::lock_guard lock(mutex_);
    return hits_;
}

std::int64_t TextRegionCache::misses() const {
    std::lock_guard lock(mutex_);
    return misses_;
}

std::size_t TextRegionCache::size() const {
    std::lock_guard lock(mutex_);
    return entries_.size();
}

}  // namespace halvex::tesseract
