// The input script's reader and player.
#include "input_script.h"

#include <charconv>

namespace pc {

namespace {

// Longer than any program's course: a time beyond it is a mistake, not a plan.
constexpr uint64_t longest_ms = 1'000'000'000'000;

// The words are views into `line`, so they hold only as long as the script's text does. A carriage
// return counts as a blank, so lines ending in CR LF read the same as others.
std::vector<std::string_view> words(std::string_view line) {
    std::vector<std::string_view> out;
    size_t i = 0;
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
    while (i < line.size()) {
        while (i < line.size() && blank(line[i])) ++i;
        size_t start = i;
        while (i < line.size() && !blank(line[i])) ++i;
        // Blanks at the end of a line leave `i` equal to `start`; without the test, "5 down "
        // would gain an empty third word.
        if (i > start) out.push_back(line.substr(start, i - start));
    }
    return out;
}

// A whole word as a number no larger than `max`, decimal or (with `hex`) 0x hex.
std::optional<uint64_t> number(std::string_view word, uint64_t max, bool hex = false) {
    int base = 10;
    // A bare "0x" is too short for the prefix and is read as decimal, which stops at the x and
    // fails below.
    if (hex && word.size() > 2 && word[0] == '0' && (word[1] == 'x' || word[1] == 'X')) {
        word.remove_prefix(2);
        base = 16;
    }
    // Tested after the prefix is gone, so "0x-5" is refused just as "-5" is.
    if (word.empty() || word[0] == '+' || word[0] == '-') return std::nullopt;
    uint64_t value = 0;
    auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value, base);
    // from_chars stops at the first character that doesn't fit, so "12ab" gives 12 and is caught
    // by the `end` test; a value beyond 64 bits comes back as an error.
    if (error != std::errc{} || end != word.data() + word.size() || value > max)
        return std::nullopt;
    return value;
}

// What is wrong with a line, or nothing; fills `event` when the line is right.
std::optional<std::string> read_line(const std::vector<std::string_view> &w, Nanoseconds earliest,
                                     ScriptEvent &event) {
    auto ms = number(w[0], longest_ms);
    if (!ms) return "\"" + std::string(w[0]) + "\" is not a time in milliseconds";
    // The largest time, 10^12 ms, is 10^18 ns, which still fits a signed 64-bit count.
    event.at = std::chrono::milliseconds(*ms);
    // Equal times pass, so several events can share a millisecond.
    if (event.at < earliest) return "the time goes back from the line before";
    if (w.size() < 2) return "an event must follow the time: down, up or mouse";
    std::string_view type = w[1];
    if (type == "down" || type == "up") {
        event.type = type == "down" ? ScriptEvent::Type::down : ScriptEvent::Type::up;
        if (w.size() != 3) return std::string(type) + " takes one scan code";
        // The limit is 0x80 - 1 = 127. Zero needs its own test, as Keyboard::press would silently
        // ignore it.
        auto scan = number(w[2], key::release_bit - 1, true);
        if (!scan || *scan == 0)
            return "\"" + std::string(w[2]) + "\" is not a scan code from 1 to 127";
        event.scan = static_cast<uint8_t>(*scan);
        return std::nullopt;
    }
    if (type == "mouse") {
        event.type = ScriptEvent::Type::mouse;
        if (w.size() != 5) return "mouse takes x, y and buttons";
        auto x = number(w[2], 319), y = number(w[3], 199), b = number(w[4], 7);
        if (!x) return "\"" + std::string(w[2]) + "\" is not an x from 0 to 319";
        if (!y) return "\"" + std::string(w[3]) + "\" is not a y from 0 to 199";
        if (!b) return "\"" + std::string(w[4]) + "\" is not a set of buttons from 0 to 7";
        event.x = static_cast<int>(*x);
        event.y = static_cast<int>(*y);
        event.buttons = static_cast<uint8_t>(*b);
        return std::nullopt;
    }
    return "\"" + std::string(type) + "\" is not an event: down, up or mouse";
}

}  // namespace

std::variant<std::vector<ScriptEvent>, ScriptError> parse_script(std::string_view text) {
    std::vector<ScriptEvent> events;
    int line_number = 0;
    while (!text.empty()) {
        // Counted before blank and comment lines are skipped, so an error names the line's place
        // in the text.
        ++line_number;
        size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // A last line without a newline takes all that is left; there `end + 1` would wrap to 0
        // and the loop would never finish.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        line = line.substr(0, line.find('#'));
        std::vector<std::string_view> w = words(line);
        if (w.empty()) continue;
        ScriptEvent event;
        Nanoseconds earliest = events.empty() ? Nanoseconds{0} : events.back().at;
        // The order enforced here is what lets ScriptInput::wait look only at the next event.
        if (auto wrong = read_line(w, earliest, event)) return ScriptError{line_number, *wrong};
        events.push_back(event);
    }
    return events;
}

void ScriptInput::wait(std::optional<Nanoseconds> deadline, Input &input) {
    if (next_ < events_.size()) {
        Nanoseconds next = start_ + events_[next_].at;
        // With a deadline at 16 ms and an event due at 10 ms, the sleep ends at 10 ms.
        if (!deadline || next < *deadline) deadline = next;
    }
    if (deadline) clock_.sleep_until(*deadline);
    Nanoseconds now = clock_.now();
    // Events that fell due since the last call are all handed over now, in script order. Once
    // `next_` reaches the end, ended() turns true.
    for (; next_ < events_.size() && start_ + events_[next_].at <= now; ++next_) {
        const ScriptEvent &e = events_[next_];
        switch (e.type) {
            case ScriptEvent::Type::down:
                input.keyboard.press(e.scan);
                break;
            case ScriptEvent::Type::up:
                input.keyboard.release(e.scan);
                break;
            case ScriptEvent::Type::mouse:
                input.mouse.move(e.x, e.y, e.buttons);
                break;
        }
    }
}

}  // namespace pc
