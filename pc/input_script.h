// Input from a script instead of the keyboard and the mouse (PINCEL_INPUT), one event a
// line, `#` to the end of a line a comment, blank lines allowed:
//   <ms> down <scancode>          a key's press (scan codes 1 to 127, decimal or 0x hex)
//   <ms> up <scancode>            its release
//   <ms> mouse <x> <y> <buttons>  the mouse at picture pixel (x, y), buttons as BX gives them
// Times are milliseconds of the machine's clock since the program started, never
// decreasing. After the last event no input can come: the script has ended.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "input.h"

namespace pc {

struct ScriptEvent {
    enum class Type : uint8_t { down, up, mouse };
    Nanoseconds at{0};
    Type type = Type::down;
    uint8_t scan = 0;  // down and up
    int x = 0, y = 0;  // mouse
    uint8_t buttons = 0;
    bool operator==(const ScriptEvent &) const = default;
};

struct ScriptError {
    int line = 0;
    std::string what;
};

// The events of a script's text, or the first line that is wrong.
std::variant<std::vector<ScriptEvent>, ScriptError> parse_script(std::string_view text);

// Plays the events on the machine's clock, from `start` on.
class ScriptInput final : public InputSource {
  public:
    ScriptInput(Clock &clock, Nanoseconds start, std::vector<ScriptEvent> events)
        : clock_(clock), start_(start), events_(std::move(events)) {}

    void wait(std::optional<Nanoseconds> deadline, Input &input) override;
    bool ended() const override { return next_ == events_.size(); }
    bool timed() const override { return true; }

  private:
    Clock &clock_;
    Nanoseconds start_;
    std::vector<ScriptEvent> events_;
    size_t next_ = 0;
};

}  // namespace pc
