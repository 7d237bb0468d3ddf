#pragma once

#include <mutex>
#include <thread>

#include "core/chart/reading/TextRecognizer.h"

namespace halvex {

// Warms the text recogniser once, on a thread of its own, so the first chart scan does not pay for
// loading the engine. The helper's entry schedules it at start-up; `finish` (also run by the
// destructor) waits for a warm-up still running, so the thread never outlives the recogniser or
// the process's static objects. The outcome only shows in the log.
class RecognizerPrewarmer {
public:
    // `recognizer` must outlive this object.
    explicit RecognizerPrewarmer(TextRecognizer& recognizer);
    ~RecognizerPrewarmer();
    RecognizerPrewarmer(const RecognizerPrewarmer&) = delete;
    RecognizerPrewarmer& operator=(const RecognizerPrewarmer&) = delete;

    // Starts the warm-up on the first call and returns at once; later calls do nothing. Any thread.
    void schedule();
    // Returns when no warm-up is running (at once when none was scheduled). Any thread but the
    // warm-up's own.
    void finish();

private:
    TextRecognizer& recognizer_;
    std::mutex mutex_;
    bool scheduled_ = false;
    std::thread worker_;
};

}  // namespace halvex
