// The monotonic clock. Sleeping names the deadline itself (TIMER_ABSTIME), so a late
// wake-up or a signal never stretches the adapter's timeline.
#include <poll.h>
#include <time.h>

#include <algorithm>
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

void SteadyClock::sleep_until_readable(std::optional<Nanoseconds> deadline, int fd) {
    timespec timeout{};
    timespec *timeout_at = nullptr;
    if (deadline) {
        Nanoseconds left = std::max(*deadline - now(), Nanoseconds{0});
        timeout.tv_sec = static_cast<time_t>(left.count() / 1'000'000'000);
        timeout.tv_nsec = static_cast<long>(left.count() % 1'000'000'000);
        timeout_at = &timeout;
    }
    pollfd p{fd, POLLIN, 0};
    ppoll(&p, 1, timeout_at, nullptr);
}

}  // namespace pc
