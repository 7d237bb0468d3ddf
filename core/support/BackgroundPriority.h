#pragma once

namespace halvex {

// Lowers the calling thread's scheduling priority (nice 10) so that work nobody waits for, such as
// warming the text recogniser, yields the processor to capture and encoding. Best effort: a refusal
// changes nothing.
void lowerCurrentThreadToBackgroundPriority();

}  // namespace halvex
