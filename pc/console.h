// The text console: clearing, writing code page 437 text, and reading keys as the PC
// console gives them.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "clock.h"
#include "format.h"
#include "input.h"

namespace pc {

// Whether the user's locale (LC_CTYPE from the environment) writes UTF-8. The program's own
// locale is not touched.
bool locale_is_utf8();

// What a terminal sends beside characters: a key's press, repeat or release in the kitty
// keyboard protocol, a mouse report (SGR, mode 1006), and the answer to the question of
// which keyboard protocol flags are on (CSI ? u).
struct TerminalEvent {
    enum class Type : uint8_t { key_press, key_repeat, key_release, mouse, keyboard_flags };
    Type type = Type::key_press;
    uint8_t scan = 0;       // keys: the set-1 make code
    int button = 0;         // mouse: the report's button code (motion 32, wheel 64, ...)
    bool released = false;  // mouse: a button's release ('m')
    int col = 0, row = 0;   // mouse: the cell, counted from 1
    int flags = 0;          // keyboard_flags
    // keys: the characters the terminal says the press gives, in code page 437, when it
    // sends them (the kitty protocol's associated text); else the BIOS's for the key.
    std::optional<std::string> text = std::nullopt;
    bool operator==(const TerminalEvent &) const = default;
};

// Terminal input bytes to PC console characters. A cursor or function key's escape sequence
// becomes two characters, 0xE0 or 0 and the key's scan code; a sequence for no key the PC
// has is swallowed whole. Enter is 13 and Backspace 8. With `utf8`, a multi-byte character
// becomes its code page 437 byte, or nothing when it has none. Key events of the kitty
// keyboard protocol (CSI u, and the legacy forms with an event type), mouse reports and
// the protocol's answer become events instead.
class KeyDecoder {
  public:
    explicit KeyDecoder(bool utf8) : utf8_(utf8) {}

    // Appends to `out` the characters that `byte` completes, and to events() its events.
    void feed(uint8_t byte, std::string &out);
    std::vector<TerminalEvent> &events() { return events_; }
    // No byte came in time (or none will come): an escape not followed by a sequence is
    // the Esc key, and an unfinished character is dropped.
    void timeout(std::string &out);
    // An escape is waiting for the rest of its sequence.
    bool awaiting_sequence() const { return !sequence_.empty(); }

    // How long an escape waits for the rest of a sequence before it counts as Esc.
    static constexpr Nanoseconds escape_timeout_ns{50'000'000};

  private:
    void finish_csi(std::string &out);

    bool utf8_;
    std::vector<TerminalEvent> events_;
    std::string sequence_;   // from the escape on
    bool overlong_ = false;  // a sequence too long to keep, swallowed to its end
    char32_t code_ = 0;
    int continuation_ = 0;  // bytes still due of a UTF-8 character
};

class Console {
  public:
    // Takes the terminal (see terminal.h) and notes the locale's character set.
    Console();

    void clear_screen();
    int print(const char *format, va_list args);
    // Code page 437 text as it stands, control characters and all.
    void write(std::string_view text);

    // Around a key wait: the terminal's signal keys become keys.
    void begin_key_wait();
    void end_key_wait();
    // Waits for standard input until `deadline` on the monotonic clock (without one, until
    // something comes) and hands what it completes to `input`: characters, the keys they
    // come from, and the mouse in picture pixels (terminal::picture_fit). After the end of
    // input it only waits for the deadline.
    //
    // Where the terminal reports releases (the kitty keyboard protocol, once it has said
    // so) a key is held from its press to its release. Else a key counts as held from its
    // press until its typematic repeat stops: until no repeat has come for the longest
    // first delay after a press, or the longest gap between repeats after one, or until
    // another key comes (the terminal repeats only the last).
    void wait_input(std::optional<Nanoseconds> deadline, Input &input);
    // A wait also ends when `fd` becomes readable (a front end's input); -1 for none.
    void wake_on(int fd) { wake_fd_ = fd; }
    // Standard input is at its end: no key will ever come from it.
    bool ended() const { return ended_; }

    static constexpr Nanoseconds first_repeat_ns{600'000'000};
    static constexpr Nanoseconds repeat_gap_ns{150'000'000};

  private:
    void take(const std::string &chars, Input &input);
    void take(const TerminalEvent &event, Input &input);
    void release_held(Input &input);

    bool utf8_;
    KeyDecoder decoder_;
    SteadyClock clock_;
    Nanoseconds escape_deadline_{0};
    bool ended_ = false;
    bool releases_reported_ = false;
    bool key_wait_ = false;
    int wake_fd_ = -1;
    uint8_t held_ = 0;  // the key held until its repeat stops, or 0
    Nanoseconds held_until_{0};
    uint8_t mouse_buttons_ = 0;
};

// Standard input as the machine's input source, on the machine's clock. On a virtual
// clock a wait with a deadline takes what has come and jumps to the deadline.
class ConsoleInput final : public InputSource {
  public:
    ConsoleInput(Console &console, Clock &clock) : console_(console), clock_(clock) {}

    void wait(std::optional<Nanoseconds> deadline, Input &input) override;
    bool ended() const override { return console_.ended(); }
    void wake_on(int fd) override { console_.wake_on(fd); }
    void begin_key_wait() override { console_.begin_key_wait(); }
    void end_key_wait() override { console_.end_key_wait(); }

  private:
    Console &console_;
    Clock &clock_;
    SteadyClock steady_;
};

}  // namespace pc
