// The input readers: scripts for PINCEL_INPUT, and the terminal's bytes.
#include <bitset>
#include <cstdlib>
#include <string>
#include <string_view>
#include <variant>

#include "checks.h"
#include "console.h"
#include "input_script.h"
#include "terminal_render.h"

namespace pincel_fuzz {
namespace {

void require(bool promise) {
    if (!promise) std::abort();
}

}  // namespace

// A script reads as events within their ranges, in time order, or as the number of a line
// it has; played on a manual clock, the keyboard and the mouse end as the events say.
void check_input_script(const uint8_t *data, size_t size) {
    std::string_view text(reinterpret_cast<const char *>(data), size);
    auto parsed = pc::parse_script(text);
    if (auto *error = std::get_if<pc::ScriptError>(&parsed)) {
        size_t lines = 1;
        for (char c : text) lines += c == '\n';
        require(error->line >= 1 && static_cast<size_t>(error->line) <= lines);
        require(!error->what.empty());
        return;
    }
    const auto &events = std::get<std::vector<pc::ScriptEvent>>(parsed);
    std::bitset<128> held;
    pc::Pointer last{false, 160, 100};
    pc::Nanoseconds before{0};
    for (const pc::ScriptEvent &e : events) {
        require(e.at >= before);
        before = e.at;
        if (e.type == pc::ScriptEvent::Type::mouse) {
            require(e.x >= 0 && e.x < 320 && e.y >= 0 && e.y < 200 && e.buttons < 8);
            last = {false, e.x, e.y};
        } else {
            require(e.scan >= 1 && e.scan < 128);
            held[e.scan] = e.type == pc::ScriptEvent::Type::down;
        }
    }
    pc::ManualClock clock;
    pc::Input input;
    input.mouse.set_present(true);
    pc::ScriptInput script(clock, pc::Nanoseconds{0}, events);
    while (!script.ended()) script.wait(std::nullopt, input);
    for (int scan = 0; scan < 128; ++scan)
        require(input.keyboard.down(static_cast<uint8_t>(scan)) == held[scan]);
    require(input.mouse.pointer() == last);
    if (!events.empty()) require(clock.now() == events.back().at);
}

// Any bytes from a terminal: events name real keys and cells of reasonable size, a mouse
// report lands inside a picture that is shown, and after a timeout nothing is left pending.
void check_terminal_input(const uint8_t *data, size_t size) {
    const pc::TerminalFit fits[] = {pc::fit_picture(80, 25), pc::fit_picture(1, 1),
                                    pc::fit_picture(400, 200)};
    for (bool utf8 : {true, false}) {
        pc::KeyDecoder d(utf8);
        std::string out;
        for (size_t i = 0; i < size; ++i) {
            d.feed(data[i], out);
            for (const pc::TerminalEvent &e : d.events()) {
                switch (e.type) {
                    case pc::TerminalEvent::Type::mouse:
                        require(e.col >= 0 && e.col <= 99999 && e.row >= 0 && e.row <= 99999);
                        for (const pc::TerminalFit &fit : fits) {
                            auto p = pc::picture_pixel(fit, e.col, e.row);
                            // A terminal too small for the picture has no pixel to give.
                            if (fit.rows == 0) {
                                require(!p);
                                continue;
                            }
                            require(p && p->first >= 0 && p->first < 320 && p->second >= 0 &&
                                    p->second < 200);
                        }
                        break;
                    case pc::TerminalEvent::Type::keyboard_flags:
                        require(e.flags >= 0 && e.flags <= 99999);
                        break;
                    default:
                        require(e.scan >= 1 && e.scan < 0x80);
                        break;
                }
            }
            d.events().clear();
        }
        d.timeout(out);
        require(!d.awaiting_sequence());
        require(d.events().empty());
        require(out.size() <= 2 * size + 2);
    }
}

}  // namespace pincel_fuzz
