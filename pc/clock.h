// Time for the adapter's timeline. The live machine runs on the monotonic clock; tests
// drive a manual one, where sleeping jumps straight to the deadline.
#pragma once

#include <chrono>

namespace pc {

using Nanoseconds = std::chrono::nanoseconds;

class Clock {
  public:
    virtual ~Clock() = default;
    virtual Nanoseconds now() = 0;
    // Returns at `deadline` (or at once if it has passed).
    virtual void sleep_until(Nanoseconds deadline) = 0;
};

class SteadyClock final : public Clock {
  public:
    Nanoseconds now() override;
    void sleep_until(Nanoseconds deadline) override;
};

class ManualClock final : public Clock {
  public:
    explicit ManualClock(Nanoseconds start = Nanoseconds{0}) : now_(start) {}
    Nanoseconds now() override { return now_; }
    void sleep_until(Nanoseconds deadline) override {
        if (deadline > now_) now_ = deadline;
        sleeps_++;
    }
    void advance(Nanoseconds by) { now_ += by; }
    int sleeps() const { return sleeps_; }

  private:
    Nanoseconds now_;
    int sleeps_ = 0;
};

}  // namespace pc
