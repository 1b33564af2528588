// The key wait, the keyboard's and mouse's state as the program looks at it, and the
// BIOS timer.
#include "key_wait.h"

namespace pc {

namespace {

constexpr uint64_t pit_hz = 1'193'182;
constexpr uint64_t pit_divisor = 65'536;
constexpr uint64_t ns_per_s = 1'000'000'000;

// A call that comes this soon after the last one returned, with the same answer, follows
// a loop that does next to nothing else; after this long of such calls it is a poll loop.
constexpr Nanoseconds poll_gap_ns{250};
constexpr Nanoseconds poll_streak_ns{20'000};

// Input taken this often at most while the program only looks: well inside a frame.
constexpr Nanoseconds refresh_interval_ns{1'000'000};

}  // namespace

uint32_t ticks_at(Nanoseconds since_start) {
    if (since_start.count() <= 0) return 0;
    auto ns = static_cast<unsigned __int128>(since_start.count());
    return static_cast<uint32_t>(ns * pit_hz / (pit_divisor * ns_per_s));
}

Nanoseconds tick_start(uint64_t n) {
    // The first nanosecond at which ticks_at gives n: ceil(n * 65536e9 / 1193182).
    auto scaled = static_cast<unsigned __int128>(n) * pit_divisor * ns_per_s;
    return Nanoseconds{static_cast<int64_t>((scaled + pit_hz - 1) / pit_hz)};
}

KeyWait::KeyWait(Clock &clock, Vga &vga, Display &display, InputSource &source, Input &input,
                 Nanoseconds start, bool front_end_input)
    : clock_(clock),
      vga_(vga),
      display_(display),
      source_(source),
      input_(input),
      start_(start),
      front_end_input_(front_end_input) {
    if (front_end_input_) source_.wake_on(display_.input_fd());
}

Frame KeyWait::frame() const {
    Frame f = vga_.frame();
    f.pointer = input_.mouse.pointer();
    return f;
}

void KeyWait::pump_front_end() {
    if (front_end_input_) {
        display_.pump(input_);
    } else {
        Input ignored;
        display_.pump(ignored);
    }
}

bool KeyWait::front_end_keys() const {
    return front_end_input_ && display_.has_keyboard();
}

bool KeyWait::no_more_keys() const {
    return input_.keyboard.closed() || (source_.ended() && !front_end_keys());
}

bool KeyWait::key_ready() const {
    return !input_.keyboard.empty() || no_more_keys();
}

void KeyWait::wait(std::optional<Nanoseconds> until, bool for_key) {
    bool graphics = vga_.mode() == mode_graphics;
    Nanoseconds next = Vga::next_frame(clock_.now());
    for (;;) {
        if (for_key && key_ready()) return;
        if (until && clock_.now() >= *until) return;
        // Frames to show, or a front end to look at for keys, set the pace; a person's
        // input on a virtual clock has no frames to run through.
        bool paced = clock_.real() || source_.timed() || source_.ended();
        bool by_frames = (graphics || (source_.ended() && front_end_keys())) && paced;
        std::optional<Nanoseconds> deadline = until;
        if (by_frames && (!deadline || next < *deadline)) deadline = next;
        if (source_.ended()) {
            sleep_until(deadline);
        } else {
            source_.wait(deadline, input_);
        }
        if (clock_.now() >= next) {
            if (graphics) display_.show(frame());
            next = Vga::next_frame(clock_.now());
        }
        pump_front_end();
    }
}

// Until the deadline, or earlier once the front end has input for a pump.
void KeyWait::sleep_until(std::optional<Nanoseconds> deadline) {
    int fd = front_end_input_ ? display_.input_fd() : -1;
    if (fd >= 0) {
        clock_.sleep_until_readable(deadline, fd);
    } else if (deadline) {
        clock_.sleep_until(*deadline);
    }
}

void KeyWait::refresh() {
    Nanoseconds now = clock_.now();
    if (refreshed_ &&
        (clock_.real() ? now - last_refresh_ < refresh_interval_ns : now == last_refresh_))
        return;
    refreshed_ = true;
    last_refresh_ = now;
    if (!source_.ended()) source_.wait(now, input_);
    pump_front_end();
}

bool KeyWait::tight(Poll &poll, uint32_t answer) {
    Nanoseconds now = clock_.now();
    bool again = poll.before && poll.answer == answer && now - poll.returned < poll_gap_ns;
    poll.before = true;
    poll.answer = answer;
    if (!again) {
        poll.streak.reset();
        return false;
    }
    if (!clock_.real()) return true;
    if (!poll.streak) poll.streak = now;
    return now - *poll.streak >= poll_streak_ns;
}

void KeyWait::slept(Poll &poll, uint32_t answer) {
    poll.answer = answer;
    poll.streak = clock_.now();
}

int KeyWait::getch() {
    source_.begin_key_wait();
    if (vga_.mode() == mode_graphics) {
        display_.show(frame());
        pump_front_end();
    }
    wait(std::nullopt, true);
    source_.end_key_wait();
    // Calls on either side of a key wait are no poll loop.
    refreshed_ = false;
    kbhit_poll_.before = ticks_poll_.before = false;
    return input_.keyboard.empty() ? end_of_input_key : input_.keyboard.pop();
}

bool KeyWait::kbhit() {
    refresh();
    bool hit = key_ready();
    if (tight(kbhit_poll_, hit)) {
        wait(Vga::next_frame(clock_.now()), true);
        hit = key_ready();
        slept(kbhit_poll_, hit);
    }
    kbhit_poll_.returned = clock_.now();
    return hit;
}

bool KeyWait::keydown(uint8_t scan) {
    refresh();
    return input_.keyboard.down(scan);
}

uint8_t KeyWait::last_key_event() {
    refresh();
    return input_.keyboard.last_event();
}

uint32_t KeyWait::ticks() {
    uint32_t t = ticks_at(clock_.now() - start_);
    if (tight(ticks_poll_, t)) {
        wait(start_ + tick_start(uint64_t{t} + 1), false);
        t = ticks_at(clock_.now() - start_);
        slept(ticks_poll_, t);
    }
    ticks_poll_.returned = clock_.now();
    return t;
}

void KeyWait::retrace() {
    display_.show(frame());
    pump_front_end();
}

}  // namespace pc
