#pragma once

#include <memory>

#include "core/chart/reading/TextRecognizer.h"

namespace halvex {

// The helper's one text recogniser, created on first use: the start-up warm-up and every chart
// reading of the process share it, so they share its warmed engines and its region cache. Safe to
// call and to use from any thread; it lives until the process exits.
std::shared_ptr<TextRecognizer> halvexHelperTextRecognizer();

}  // namespace halvex
