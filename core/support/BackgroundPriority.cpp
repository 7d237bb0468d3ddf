#include "core/support/BackgroundPriority.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace halvex {

void lowerCurrentThreadToBackgroundPriority() {
    // On Linux a thread's nice value is its own: PRIO_PROCESS with a thread id sets only that thread.
    const auto thread = static_cast<id_t>(::syscall(SYS_gettid));
    (void)::setpriority(PRIO_PROCESS, thread, 10);
}

}  // namespace halvex
