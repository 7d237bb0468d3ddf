#pragma once

#include <mutex>
#include <thread>

#include "core/chart/tradingview/TextRecognizer.h"

namespace halvex {

// Warms the text recogniser once per process, in the background, so the first chart scan does not
// pay for loading the engine. The helper's entry starts it; `finish` (also run by the destructor)
// waits for a warm-up still running, so nothing outlives the objects it uses.
class VisionPrewarmer {
public:
    explicit VisionPrewarmer(TextRecognizer& recognizer);
    ~VisionPrewarmer();
    VisionPrewarmer(const VisionPrewarmer&) = delete;
    VisionPrewarmer& operator=(const VisionPrewarmer&) = delete;

    // Starts the warm-up on first call and returns at once; later calls do nothing.
    void schedule();
    void finish();

private:
    TextRecognizer& recognizer_;
    std::mutex mutex_;
    bool scheduled_ = false;
    std::thread worker_;
};

}  // namespace halvex
