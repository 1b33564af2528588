// The text console and its key decoder.
#include "console.h"

#include <langinfo.h>
#include <locale.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <span>

#include "cp437.h"
#include "terminal.h"
#include "terminal_render.h"

namespace pc {

namespace {

// PC console prefixes: the grey cursor keys give 0xE0, the function keys 0.
constexpr uint8_t grey_key = 0xE0;
constexpr uint8_t function_key = 0x00;
constexpr uint8_t escape = 0x1B;

struct PcKey {
    int code;  // the sequence's final letter, or its number before '~'
    uint8_t prefix, scan;
};

// ESC [ A, ESC O A and their kin, with or without modifiers.
constexpr PcKey letter_keys[] = {
    {'A', grey_key, 0x48},     {'B', grey_key, 0x50},     {'C', grey_key, 0x4D},  // Up Down Right
    {'D', grey_key, 0x4B},     {'H', grey_key, 0x47},     {'F', grey_key, 0x4F},  // Left Home End
    {'P', function_key, 0x3B}, {'Q', function_key, 0x3C},                         // F1 F2
    {'R', function_key, 0x3D}, {'S', function_key, 0x3E},                         // F3 F4
    {'Z', function_key, 0x0F},                                                    // Shift+Tab
};

// ESC [ n ~
constexpr PcKey tilde_keys[] = {
    {1, grey_key, 0x47},      {7, grey_key, 0x47},      {2, grey_key, 0x52},  // Home, Home, Insert
    {3, grey_key, 0x53},      {4, grey_key, 0x4F},      {8, grey_key, 0x4F},  // Delete, End, End
    {5, grey_key, 0x49},      {6, grey_key, 0x51},                            // Page Up, Page Down
    {11, function_key, 0x3B}, {12, function_key, 0x3C}, {13, function_key, 0x3D},  // F1 to F3
    {14, function_key, 0x3E}, {15, function_key, 0x3F}, {17, function_key, 0x40},  // F4 to F6
    {18, function_key, 0x41}, {19, function_key, 0x42}, {20, function_key, 0x43},  // F7 to F9
    {21, function_key, 0x44}, {23, function_key, 0x85}, {24, function_key, 0x86},  // F10 to F12
};

void put_key(std::span<const PcKey> keys, int code, std::string &out) {
    for (const PcKey &k : keys) {
        if (k.code == code) {
            out += static_cast<char>(k.prefix);
            out += static_cast<char>(k.scan);
            return;
        }
    }
}

constexpr size_t longest_sequence = 32;

// A control sequence's parameters: fields split by ';', each of numbers split by ':'. An
// empty number is 0 (the protocols' default); anything but digits, or a number past
// 99999, makes the whole sequence nothing.
std::vector<std::vector<int>> csi_fields(std::string_view params) {
    std::vector<std::vector<int>> fields(1, std::vector<int>(1, 0));
    for (char c : params) {
        if (c == ';') {
            fields.emplace_back(1, 0);
        } else if (c == ':') {
            fields.back().push_back(0);
        } else if (c >= '0' && c <= '9') {
            int &n = fields.back().back();
            n = n * 10 + (c - '0');
            if (n > 99999) return {};
        } else {
            return {};
        }
    }
    return fields;
}

TerminalEvent::Type event_of(int kitty_event_type) {
    switch (kitty_event_type) {
        case 2:
            return TerminalEvent::Type::key_repeat;
        case 3:
            return TerminalEvent::Type::key_release;
        default:
            return TerminalEvent::Type::key_press;
    }
}

// Kitty's numbers of the keys that have no character: modifiers, locks and the keypad.
struct KittyKey {
    int code;
    uint8_t scan;
};
constexpr KittyKey kitty_keys[] = {
    {57358, 0x3A}, {57359, 0x46}, {57360, 0x45},                 // Caps, Scroll, Num Lock
    {57399, 0x52}, {57400, 0x4F}, {57401, 0x50}, {57402, 0x51},  // keypad 0 to 3
    {57403, 0x4B}, {57404, 0x4C}, {57405, 0x4D}, {57406, 0x47},  // keypad 4 to 7
    {57407, 0x48}, {57408, 0x49}, {57409, 0x53}, {57410, 0x35},  // keypad 8, 9, ., /
    {57411, 0x37}, {57412, 0x4A}, {57413, 0x4E}, {57414, 0x1C},  // keypad *, -, +, Enter
    {57417, 0x4B}, {57418, 0x4D}, {57419, 0x48}, {57420, 0x50},  // keypad arrows
    {57421, 0x49}, {57422, 0x51}, {57423, 0x47}, {57424, 0x4F},  // keypad pages, Home, End
    {57425, 0x52}, {57426, 0x53},                                // keypad Insert, Delete
    {57441, 0x2A}, {57442, 0x1D}, {57443, 0x38},                 // left Shift, Ctrl, Alt
    {57447, 0x36}, {57448, 0x1D}, {57449, 0x38},                 // right Shift, Ctrl, Alt
};

// The make code of a key in kitty's CSI u form: its character's key, or its own number.
uint8_t key_of_kitty_code(int code) {
    if (code == 0x7F) code = '\b';
    if (code > 0 && code < 0x80) {
        auto stroke = key_of_character(static_cast<uint8_t>(code));
        return stroke ? stroke->scan : 0;
    }
    for (const KittyKey &k : kitty_keys)
        if (k.code == code) return k.scan;
    return 0;
}

}  // namespace

bool locale_is_utf8() {
    locale_t user = newlocale(LC_CTYPE_MASK, "", nullptr);
    if (!user) return false;
    bool utf8 = std::strcmp(nl_langinfo_l(CODESET, user), "UTF-8") == 0;
    freelocale(user);
    return utf8;
}

void KeyDecoder::feed(uint8_t byte, std::string &out) {
    if (!sequence_.empty()) {
        if (sequence_.size() == 1) {
            if (byte == '[' || byte == 'O') {
                sequence_ += static_cast<char>(byte);
                return;
            }
            // Esc, then a key of its own (Alt and a key, or Esc twice).
            sequence_.clear();
            out += static_cast<char>(escape);
            feed(byte, out);
            return;
        }
        if (sequence_[1] == 'O') {
            sequence_.clear();
            put_key(letter_keys, byte, out);
            return;
        }
        // The Linux console's F1 to F5: ESC [ [ A to E.
        if (sequence_ == "\x1b[" && byte == '[') {
            sequence_ += '[';
            return;
        }
        if (sequence_ == "\x1b[[") {
            sequence_.clear();
            if (byte >= 'A' && byte <= 'E') put_key(tilde_keys, 11 + byte - 'A', out);
            return;
        }
        if (byte >= 0x20 && byte <= 0x3F) {
            if (sequence_.size() < longest_sequence) {
                sequence_ += static_cast<char>(byte);
            } else {
                overlong_ = true;
            }
            return;
        }
        if (byte >= 0x40 && byte <= 0x7E) {
            sequence_ += static_cast<char>(byte);
            if (!overlong_) finish_csi(out);
            sequence_.clear();
            overlong_ = false;
            return;
        }
        // Not part of any sequence: what came so far was garbage, this byte a key.
        sequence_.clear();
        overlong_ = false;
        feed(byte, out);
        return;
    }
    if (continuation_ > 0) {
        if ((byte & 0xC0) == 0x80) {
            code_ = code_ << 6 | (byte & 0x3F);
            if (--continuation_ == 0) {
                if (auto c = unicode_to_cp437(code_)) out += static_cast<char>(*c);
            }
            return;
        }
        continuation_ = 0;
    }
    if (byte == escape) {
        sequence_.push_back(static_cast<char>(escape));
    } else if (byte == 0x7F) {
        out += '\b';
    } else if (utf8_ && byte >= 0xC2 && byte <= 0xF4) {
        continuation_ = byte < 0xE0 ? 1 : byte < 0xF0 ? 2 : 3;
        code_ = byte & (0x3F >> continuation_);
    } else if (utf8_ && byte >= 0x80) {
        // A stray continuation byte or one no UTF-8 text has.
    } else {
        out += static_cast<char>(byte);
    }
}

void KeyDecoder::finish_csi(std::string &out) {
    char final = sequence_.back();
    std::string_view params(sequence_.data() + 2, sequence_.size() - 3);
    if (!params.empty() && params[0] == '<' && (final == 'M' || final == 'm')) {
        auto f = csi_fields(params.substr(1));
        if (f.size() == 3 && f[0].size() == 1 && f[1].size() == 1 && f[2].size() == 1) {
            TerminalEvent e{TerminalEvent::Type::mouse};
            e.button = f[0][0], e.col = f[1][0], e.row = f[2][0];
            e.released = final == 'm';
            events_.push_back(e);
        }
        return;
    }
    if (!params.empty() && params[0] == '?') {
        auto f = csi_fields(params.substr(1));
        if (final == 'u' && params.size() > 1 && f.size() == 1 && f[0].size() == 1) {
            TerminalEvent e{TerminalEvent::Type::keyboard_flags};
            e.flags = f[0][0];
            events_.push_back(e);
        }
        return;
    }
    auto f = csi_fields(params);
    if (f.empty() && !params.empty()) return;
    // Kitty's event type: 1 press, 2 repeat, 3 release, after the modifiers.
    int event_type = f.size() >= 2 && f[1].size() >= 2 ? f[1][1] : 0;
    int number = f.empty() || f[0].empty() ? 1 : f[0][0];
    std::string chars;
    if (final == 'u') {
        // The key at the same place on a US keyboard, where the alternate keys are
        // reported: make codes are places, so W A S D are where a game expects them under
        // any layout, and a key that has no US character (ñ) still has its code.
        const int base = !f.empty() && f[0].size() >= 3 ? f[0][2] : 0;
        uint8_t scan = base != 0 ? key_of_kitty_code(base) : 0;
        if (scan == 0) scan = key_of_kitty_code(number);
        TerminalEvent e{event_of(event_type == 0 ? 1 : event_type), scan};
        // The text a press gives, but not with Ctrl or Alt (kitty's modifier bits 4 and 2,
        // on a base of 1), where the BIOS gives characters of its own.
        const int modifiers = f.size() >= 2 ? std::max(f[1][0] - 1, 0) : 0;
        if (f.size() >= 3 && (modifiers & 6) == 0) {
            std::string text;
            for (int code : f[2]) {
                if (code >= 0x20 && code < 0x7F) {
                    text += static_cast<char>(code);
                } else if (auto c = unicode_to_cp437(static_cast<char32_t>(code))) {
                    text += static_cast<char>(*c);
                }
            }
            e.text = std::move(text);
        }
        // A key of no known place still gives its characters.
        if (scan != 0) {
            events_.push_back(std::move(e));
        } else if (e.text) {
            out += *e.text;
        }
        return;
    }
    put_key(final == '~' ? std::span<const PcKey>(tilde_keys) : std::span<const PcKey>(letter_keys),
            final == '~' ? number : final, chars);
    if (chars.size() != 2) return;
    if (event_type == 0) {
        out += chars;
        return;
    }
    auto stroke = key_of_extended(static_cast<uint8_t>(chars[0]), static_cast<uint8_t>(chars[1]));
    if (stroke) events_.push_back({event_of(event_type), stroke->scan});
}

void KeyDecoder::timeout(std::string &out) {
    if (sequence_.size() == 1) {
        out += static_cast<char>(escape);
    } else if (sequence_ == "\x1b[" || sequence_ == "\x1bO") {
        out += static_cast<char>(escape);
        out += sequence_[1];
    }
    sequence_.clear();
    overlong_ = false;
    continuation_ = 0;
}

Console::Console() : utf8_(locale_is_utf8()), decoder_(utf8_) {
    terminal::take();
}

void Console::clear_screen() {
    if (!isatty(STDOUT_FILENO)) return;
    std::fputs("\x1b[H\x1b[2J", stdout);
    std::fflush(stdout);
}

int Console::print(const char *format, va_list args) {
    std::string text;
    int n = format_text(text, format, args);
    if (n < 0) return n;
    write(text);
    return n;
}

void Console::write(std::string_view text) {
    if (utf8_) {
        std::string converted = cp437_to_utf8(text);
        std::fwrite(converted.data(), 1, converted.size(), stdout);
    } else {
        std::fwrite(text.data(), 1, text.size(), stdout);
    }
    // The text must be on the screen before the program waits for a key.
    std::fflush(stdout);
}

void Console::begin_key_wait() {
    key_wait_ = true;
    terminal::set_key_wait(true);
}

void Console::end_key_wait() {
    key_wait_ = false;
    terminal::set_key_wait(false);
}

void Console::wait_input(std::optional<Nanoseconds> deadline, Input &input) {
    release_held(input);
    if (ended_) {
        if (deadline) clock_.sleep_until(*deadline);
        return;
    }
    if (decoder_.awaiting_sequence() && (!deadline || escape_deadline_ < *deadline)) {
        deadline = escape_deadline_;
    }
    timespec timeout{};
    timespec *timeout_at = nullptr;
    if (deadline) {
        Nanoseconds left = std::max(*deadline - clock_.now(), Nanoseconds{0});
        timeout.tv_sec = static_cast<time_t>(left.count() / 1'000'000'000);
        timeout.tv_nsec = static_cast<long>(left.count() % 1'000'000'000);
        timeout_at = &timeout;
    }
    pollfd p[2] = {{STDIN_FILENO, POLLIN, 0}, {wake_fd_, POLLIN, 0}};
    int r = ppoll(p, wake_fd_ >= 0 ? 2 : 1, timeout_at, nullptr);
    if (r > 0 && !(p[0].revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL))) r = 0;
    std::string out;
    auto hand_over = [&] {
        take(out, input);
        out.clear();
        for (const TerminalEvent &e : decoder_.events()) take(e, input);
        decoder_.events().clear();
    };
    if (r > 0) {
        // What the terminal has sent so far: a mouse report comes as a dozen bytes.
        uint8_t bytes[256];
        ssize_t n = ::read(STDIN_FILENO, bytes, sizeof bytes);
        for (ssize_t i = 0; i < n; ++i) {
            bool was_waiting = decoder_.awaiting_sequence();
            decoder_.feed(bytes[i], out);
            if (!was_waiting && decoder_.awaiting_sequence()) {
                escape_deadline_ = clock_.now() + KeyDecoder::escape_timeout_ns;
            }
            hand_over();
        }
        if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) {
            ended_ = true;
            decoder_.timeout(out);
        }
    } else if (r == 0 && decoder_.awaiting_sequence() && clock_.now() >= escape_deadline_) {
        decoder_.timeout(out);
    }
    hand_over();
}

void Console::release_held(Input &input) {
    if (held_ == 0 || clock_.now() < held_until_) return;
    input.keyboard.release(held_);
    held_ = 0;
}

// Characters that came without their key's events: each complete key is pressed, and
// held until its repeat stops unless the terminal reports releases.
void Console::take(const std::string &chars, Input &input) {
    for (size_t i = 0; i < chars.size(); ++i) {
        auto ch = static_cast<uint8_t>(chars[i]);
        std::optional<KeyStroke> stroke;
        if ((ch == 0 || ch == 0xE0) && i + 1 < chars.size()) {
            stroke = key_of_extended(ch, static_cast<uint8_t>(chars[i + 1]));
            input.keyboard.push(ch);
            ch = static_cast<uint8_t>(chars[++i]);
        } else {
            stroke = key_of_character(ch);
        }
        input.keyboard.push(ch);
        if (!stroke) continue;
        input.keyboard.press(stroke->scan, false);
        if (releases_reported_) continue;
        bool repeat = stroke->scan == held_;
        if (held_ != 0 && !repeat) input.keyboard.release(held_);
        held_ = stroke->scan;
        held_until_ = clock_.now() + (repeat ? repeat_gap_ns : first_repeat_ns);
    }
}

void Console::take(const TerminalEvent &e, Input &input) {
    switch (e.type) {
        case TerminalEvent::Type::key_press:
        case TerminalEvent::Type::key_repeat:
            // Under the kitty protocol Ctrl-C and its kin reach no terminal driver: the
            // signals they give outside a key wait are raised here instead.
            if (!key_wait_ && input.keyboard.down(key::ctrl)) {
                for (auto [scan, sig] : {std::pair{0x2E, SIGINT}, std::pair{0x2C, SIGTSTP},
                                         std::pair{0x2B, SIGQUIT}}) {
                    if (e.scan == scan) {
                        raise(sig);
                        return;
                    }
                }
            }
            if (e.text) {
                input.keyboard.push(*e.text);
                input.keyboard.press(e.scan, false);
            } else {
                input.keyboard.press(e.scan);
            }
            break;
        case TerminalEvent::Type::key_release:
            input.keyboard.release(e.scan);
            break;
        case TerminalEvent::Type::keyboard_flags:
            // Flag 2: press, repeat and release are reported.
            releases_reported_ = (e.flags & 2) != 0;
            if (releases_reported_ && held_ != 0) {
                input.keyboard.release(held_);
                held_ = 0;
            }
            break;
        case TerminalEvent::Type::mouse: {
            // Button codes: 0 left, 1 middle, 2 right, 3 none; 32 motion, 64 the wheel.
            constexpr uint8_t bits[4] = {1, 4, 2, 0};
            if (e.button & 64) break;
            uint8_t bit = bits[e.button & 3];
            if (e.button & 32) {
                mouse_buttons_ = bit ? mouse_buttons_ | bit : 0;
            } else if (e.released) {
                mouse_buttons_ &= static_cast<uint8_t>(~bit);
            } else {
                mouse_buttons_ |= bit;
            }
            if (auto pixel = picture_pixel(shown_fit(), e.col, e.row))
                input.mouse.move(pixel->first, pixel->second, mouse_buttons_);
            break;
        }
    }
}

void ConsoleInput::wait(std::optional<Nanoseconds> deadline, Input &input) {
    if (clock_.real() || !deadline) {
        console_.wait_input(deadline, input);
        return;
    }
    console_.wait_input(steady_.now(), input);
    clock_.sleep_until(*deadline);
}

}  // namespace pc
