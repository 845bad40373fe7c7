// The host time seam on a desktop host: the monotonic clock and a sleeping thread.
#include "host_time.h"

#include <chrono>
#include <thread>

namespace pc {

int64_t HostNowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void HostSleepNs(int64_t ns) {
    if (ns > 0) std::this_thread::sleep_for(std::chrono::nanoseconds(ns));
}

// A sleeping thread wakes within tens of microseconds of its time; a millisecond covers a busy
// host.
int64_t HostWakeMarginNs() { return 1000000; }

// The thread cannot see the window's input: it sleeps to the next retrace at the most, and the
// frontend takes the input there.
void HostIdleNs(int64_t ns) { HostSleepNs(ns); }
int64_t HostIdleLimitNs() { return 0; }

}  // namespace pc
