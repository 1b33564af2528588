// The monotonic clock. Sleeping names the deadline itself (TIMER_ABSTIME), so a late
// wake-up or a signal never stretches the adapter's timeline.
#include <time.h>

#include <cerrno>

#include "clock.h"

namespace pc {

Nanoseconds SteadyClock::now() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return Nanoseconds{static_cast<int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec};
}

void SteadyClock::sleep_until(Nanoseconds deadline) {
    if (deadline.count() <= 0) return;
    timespec ts{};
    ts.tv_sec = static_cast<time_t>(deadline.count() / 1'000'000'000);
    ts.tv_nsec = static_cast<long>(deadline.count() % 1'000'000'000);
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
    }
}

}  // namespace pc
