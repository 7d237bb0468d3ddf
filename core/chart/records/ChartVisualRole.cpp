/*
 * Converts a ChartVisualRole (a kind plus a lined flag) to and from its raw string, and answers
 * classification questions about it. rawValue looks the kind up in a table and appends "-unlined"
 * for unlined roles. Parsing strips that suffix first and then looks up the remainder in the same
 * table. The free functions take an optional role and return false or empty when it is absent.
 */
#include "core/chart/records/ChartVisualRole.h"

#include <array>
#include <utility>

namespace halvex {
namespace {

constexpr std::string_view unlinedSuffix = "-unlined";

// The one table both directions search linearly, so adding a kind here is enough for it to encode
// and parse.
constexpr std::array<std::pair<ChartVisualKind, std::string_view>, 10> kindNames{{
    {ChartVisualKind::activeLong, "active-long"},
    {ChartVisualKind::activeShort, "active-short"},
    {ChartVisualKind::unfilledOrder, "unfilled-order"},
    {ChartVisualKind::ambiguousColoredLabel, "ambiguous-colored-label"},
    {ChartVisualKind::noBadge, "no-badge"},
    {ChartVisualKind::boxPosition, "wc-position"},
    {ChartVisualKind::boxLimit, "wc-limit"},
    {ChartVisualKind::boxStop, "wc-stop"},
    {ChartVisualKind::boxAmbiguous, "wc-ambiguous"},
    {ChartVisualKind::noBox, "wc-no-box"},
}};

}  // namespace

// Gives the same +1 long and -1 short convention as the observation's badgeSide field; every other
// kind has no side.
std::optional<std::int64_t> ChartVisualRole::badgeSide() const {
    if (kind == ChartVisualKind::activeLong) return 1;
    if (kind == ChartVisualKind::activeShort) return -1;
    return std::nullopt;
}

// Ambiguous boxes are still outlined boxes, but hasBoxColour excludes them.
bool ChartVisualRole::isOutlinedBox() const { return hasBoxColour() || kind == ChartVisualKind::boxAmbiguous; }

bool ChartVisualRole::hasBoxColour() const {
    return kind == ChartVisualKind::boxPosition || kind == ChartVisualKind::boxLimit || kind == ChartVisualKind::boxStop;
}

// For example, boxLimit with lined false gives "wc-limit-unlined".
std::string rawValue(const ChartVisualRole& role) {
    std::string text;
    for (const auto& [kind, name] : kindNames) {
        if (kind == role.kind) text = name;
    }
    if (!role.lined) text += unlinedSuffix;
    return text;
}

// The suffix is removed before lookup, so "no-badge-unlined" yields noBadge with lined false. A
// bare "-unlined" leaves an empty name that matches nothing, so it returns nullopt.
std::optional<ChartVisualRole> parseChartVisualRole(std::string_view text) {
    ChartVisualRole role;
    if (text.ends_with(unlinedSuffix)) {
        text.remove_suffix(unlinedSuffix.size());
        role.lined = false;
    }
    for (const auto& [kind, name] : kindNames) {
        if (name == text) {
            role.kind = kind;
            return role;
        }
    }
    return std::nullopt;
}

// An absent role is never an active badge; the lined variant additionally requires the line.
bool isActiveBadge(const std::optional<ChartVisualRole>& role) { return role && role->isActiveBadge(); }

bool isLinedActiveBadge(const std::optional<ChartVisualRole>& role) { return isActiveBadge(role) && role->lined; }

std::optional<std::int64_t> badgeSide(const std::optional<ChartVisualRole>& role) {
    return role ? role->badgeSide() : std::nullopt;
}

bool isOutlinedBox(const std::optional<ChartVisualRole>& role) { return role && role->isOutlinedBox(); }

bool isLinedOutlinedBox(const std::optional<ChartVisualRole>& role) { return isOutlinedBox(role) && role->lined; }

bool hasBoxColour(const std::optional<ChartVisualRole>& role) { return role && role->hasBoxColour(); }

bool hasKind(const std::optional<ChartVisualRole>& role, ChartVisualKind kind) { return role && role->kind == kind; }

}  // namespace halvex
