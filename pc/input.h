// What the program's input devices hold, and where their events come from.
#pragma once

#include <optional>

#include "clock.h"
#include "keyboard.h"
#include "mouse.h"

namespace pc {

// The keyboard and the mouse, as front ends and input sources fill them.
struct Input {
    Keyboard keyboard;
    Mouse mouse;
};

// A source of input events beside the front end's own: standard input, or a script.
class InputSource {
  public:
    virtual ~InputSource() = default;
    // Waits until `deadline` on the machine's clock or until input comes, whichever is
    // first, and hands what came to `input`; without a deadline, until input comes. A
    // deadline that has passed only takes what is there already.
    virtual void wait(std::optional<Nanoseconds> deadline, Input &input) = 0;
    // No input will come from here any more.
    virtual bool ended() const = 0;
    // Events come at known times of the machine's clock (a script): a key wait on a
    // virtual clock may run through the frames up to the next one.
    virtual bool timed() const { return false; }
    // A descriptor that becomes readable when the front end has input: a wait on this
    // source wakes for it too. -1 for none.
    virtual void wake_on(int fd) { (void)fd; }
    // Around a key wait, for a source that treats keys differently then (the terminal).
    virtual void begin_key_wait() {}
    virtual void end_key_wait() {}
};

}  // namespace pc
