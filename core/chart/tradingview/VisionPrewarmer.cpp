/*
 * Stores the recogniser reference. The bodies of schedule and finish are empty here, so the
 * destructor's call to finish returns at once.
 */
#include "core/chart/tradingview/VisionPrewarmer.h"

namespace halvex {

VisionPrewarmer::VisionPrewarmer(TextRecognizer& recognizer) : recognizer_(recognizer) {}
VisionPrewarmer::~VisionPrewarmer() { finish(); }
void VisionPrewarmer::schedule() {}
void VisionPrewarmer::finish() {}

}  // namespace halvex
