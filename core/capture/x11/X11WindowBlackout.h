#pragma once

#include <cstdint>
#include <vector>

#include "core/media/ImageView.h"
#include "core/support/x11/X11Connection.h"

namespace halvex::x11 {

// Paints `windows` (the product's own) black where they lie, viewable, on a captured display area
// whose top left is (left, top) in root coordinates. Windows the server no longer knows are left
// alone. Asks for all of them at once, so the cost is one round trip.
void blackOutWindows(X11Connection& connection, const std::vector<std::uint32_t>& windows,
                     const MutableImageView& view, int left, int top);

}  // namespace halvex::x11
