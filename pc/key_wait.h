// The machine's waits for input and time: pc_getch's key wait, and pc_kbhit, pc_keydown,
// port 0x60 and pc_ticks, which never wait but in a tight poll. A unit of its own that
// takes its clock, adapter, front end and input source, so tests drive it on a manual
// clock and other front ends reuse it.
//
// While the program waits in graphics mode, the front end gets a frame at each of the
// adapter's frames (the frame as it stands, with the mouse pointer) and is pumped for
// input. A key wait ends with the first character queued, or at once when no key can
// come any more: the keyboard was closed (the window went away), or the input source
// has ended and no front end gives keys (with a script, the script's end is the end).
// A front end whose input comes on a thread of its own (a window) says so on a descriptor
// (Display::input_fd), and a wait wakes for it at once.
//
// Calls of pc_kbhit or pc_ticks that come within 250 ns of the last one's return with the
// same answer, for 20 us on end, are a poll loop: the call then sleeps until the next
// thing that can change the answer (the next frame or input for pc_kbhit, the next tick
// for pc_ticks), as the status port does, and the loop gets another 20 us after each
// sleep. A loop that draws between its calls never sleeps in them; one that does
// nothing else takes well under 1% of a core. On a virtual clock, where no time passes
// between calls, the first repeated answer is a poll loop's and the sleep is a jump, so
// a poll loop always reaches the next change. Input the program merely looks at (pc_keydown,
// port 0x60, pc_kbhit) is taken at most once a millisecond on the real clock, and on a
// virtual clock whenever the time has moved.
#pragma once

#include <cstdint>
#include <optional>

#include "clock.h"
#include "display.h"
#include "input.h"
#include "vga.h"

namespace pc {

// The BIOS timer: 1193182 / 65536 ticks a second.
uint32_t ticks_at(Nanoseconds since_start);
// When tick `n` begins.
Nanoseconds tick_start(uint64_t n);

// What a key wait returns once no key can come any more: Esc, the key that leaves.
constexpr int end_of_input_key = 0x1B;

class KeyWait {
  public:
    // `start` is the program's start on `clock`, where the ticks count from. With
    // `front_end_input` false (a script plays the input), the front end's keys and mouse
    // are ignored.
    KeyWait(Clock &clock, Vga &vga, Display &display, InputSource &source, Input &input,
            Nanoseconds start, bool front_end_input);
    KeyWait(const KeyWait &) = delete;
    KeyWait &operator=(const KeyWait &) = delete;

    int getch();
    bool kbhit();
    bool keydown(uint8_t scan);
    uint8_t last_key_event();  // port 0x60
    uint32_t ticks();

    // A retrace the program waited for: the front end gets the frame and is pumped.
    void retrace();
    // The adapter's frame with the mouse pointer.
    Frame frame() const;

  private:
    struct Poll {
        bool before = false;
        uint32_t answer = 0;
        Nanoseconds returned{0};            // when the last call returned
        std::optional<Nanoseconds> streak;  // since when calls have only polled
    };
    // Notes the call; true when it is a poll loop's and should sleep.
    bool tight(Poll &poll, uint32_t answer);
    // After the sleep: the answer it ends with, and a new streak.
    void slept(Poll &poll, uint32_t answer);
    // Shows frames and takes input until `until`; with `for_key`, only until a key can be
    // read.
    void wait(std::optional<Nanoseconds> until, bool for_key);
    void sleep_until(std::optional<Nanoseconds> deadline);
    void refresh();
    void pump_front_end();
    bool key_ready() const;
    bool front_end_keys() const;
    bool no_more_keys() const;

    Clock &clock_;
    Vga &vga_;
    Display &display_;
    InputSource &source_;
    Input &input_;
    Nanoseconds start_;
    bool front_end_input_;
    bool refreshed_ = false;
    Nanoseconds last_refresh_{0};
    Poll kbhit_poll_, ticks_poll_;
};

}  // namespace pc
