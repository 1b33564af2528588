// Time for the adapter's timeline. The live machine runs on the monotonic clock, or with
// PINCEL_CLOCK=virtual on a manual one that starts at 0 and moves only when the program
// waits; tests drive a manual one too. On a manual clock sleeping jumps straight to the
// deadline.
#pragma once

#include <chrono>
#include <optional>

namespace pc {

using Nanoseconds = std::chrono::nanoseconds;

class Clock {
  public:
    virtual ~Clock() = default;
    virtual Nanoseconds now() = 0;
    // Returns at `deadline` (or at once if it has passed).
    virtual void sleep_until(Nanoseconds deadline) = 0;
    // The same, or earlier once descriptor `fd` is readable (without a deadline, only
    // then), where the clock can watch one; else as sleep_until.
    virtual void sleep_until_readable(std::optional<Nanoseconds> deadline, int fd) {
        (void)fd;
        if (deadline) sleep_until(*deadline);
    }
    // Whether sleeping takes real time.
    virtual bool real() const = 0;
};

class SteadyClock final : public Clock {
  public:
    Nanoseconds now() override;
    void sleep_until(Nanoseconds deadline) override;
    void sleep_until_readable(std::optional<Nanoseconds> deadline, int fd) override;
    bool real() const override { return true; }
};

class ManualClock final : public Clock {
  public:
    explicit ManualClock(Nanoseconds start = Nanoseconds{0}) : now_(start) {}
    Nanoseconds now() override { return now_; }
    void sleep_until(Nanoseconds deadline) override {
        if (deadline > now_) now_ = deadline;
        sleeps_++;
    }
    bool real() const override { return false; }
    void advance(Nanoseconds by) { now_ += by; }
    int sleeps() const { return sleeps_; }

  private:
    Nanoseconds now_;
    int sleeps_ = 0;
};

}  // namespace pc
