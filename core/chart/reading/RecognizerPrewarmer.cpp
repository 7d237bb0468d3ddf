/*
 * Runs the recogniser's prewarm once on a worker thread and reports the outcome through the native
 * log. schedule and finish share mutex_: schedule sets scheduled_ and starts worker_ only on its
 * first call. finish moves the thread out under the lock and joins it outside, so the destructor's
 * call waits for a warm-up still running.
 */
#include "core/chart/reading/RecognizerPrewarmer.h"

#include <fmt/format.h>

#include <chrono>
#include <exception>
#include <string>
#include <utility>

#include "core/support/BackgroundPriority.h"
#include "core/support/NativeLog.h"

namespace halvex {

namespace {

constexpr const char* kPrewarmCompleted = "Text recogniser prewarm completed in {:.0f} ms.";
constexpr const char* kPrewarmFailed = "Text recogniser prewarm failed: ";

}  // namespace

RecognizerPrewarmer::RecognizerPrewarmer(TextRecognizer& recognizer) : recognizer_(recognizer) {}

RecognizerPrewarmer::~RecognizerPrewarmer() { finish(); }

void RecognizerPrewarmer::schedule() {
    std::lock_guard lock(mutex_);
    if (scheduled_) return;
    scheduled_ = true;
    // The lambda captures only the recogniser reference, not this, so the running worker touches
    // none of the prewarmer's members.
    worker_ = std::thread([&recognizer = recognizer_] {
        // Nobody waits for the warm-up; a recording starting at the same moment must not.
        lowerCurrentThreadToBackgroundPriority();
        const auto started = std::chrono::steady_clock::now();
        try {
            recognizer.prewarm();
            const double milliseconds =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
            halvexNativeLog(fmt::format(kPrewarmCompleted, milliseconds));
        } catch (const std::exception& error) {
            halvexNativeLog(std::string(kPrewarmFailed) + error.what());
        }
    });
}

void RecognizerPrewarmer::finish() {
    std::thread worker;
    {
        std::lock_guard lock(mutex_);
        // Moving the thread out leaves worker_ empty, so a second finish finds nothing joinable.
        // Joining outside the lock keeps other callers from blocking behind it while the warm-up
        // runs.
        worker = std::move(worker_);
    }
    if (worker.joinable()) worker.join();
}

}  // namespace halvex
