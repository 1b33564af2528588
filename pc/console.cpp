// The text console and its key decoder.
#include "console.h"

#include <langinfo.h>
#include <locale.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <span>

#include "cp437.h"
#include "terminal.h"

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
    if (final == '~') {
        int n = 0;
        for (char c : params) {
            if (c < '0' || c > '9') break;
            n = n * 10 + (c - '0');
            if (n > 1000) return;
        }
        put_key(tilde_keys, n, out);
    } else {
        put_key(letter_keys, final, out);
    }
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
    if (utf8_) {
        std::string converted = cp437_to_utf8(text);
        std::fwrite(converted.data(), 1, converted.size(), stdout);
    } else {
        std::fwrite(text.data(), 1, text.size(), stdout);
    }
    // The text must be on the screen before the program waits for a key.
    std::fflush(stdout);
    return n;
}

void Console::begin_key_wait() {
    terminal::set_key_wait(true);
}

void Console::end_key_wait() {
    terminal::set_key_wait(false);
}

void Console::wait_input(std::optional<Nanoseconds> deadline, Keyboard &keys) {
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
    pollfd p{STDIN_FILENO, POLLIN, 0};
    int r = ppoll(&p, 1, timeout_at, nullptr);
    std::string out;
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
        }
        if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) {
            ended_ = true;
            decoder_.timeout(out);
        }
    } else if (r == 0 && decoder_.awaiting_sequence() && clock_.now() >= escape_deadline_) {
        decoder_.timeout(out);
    }
    keys.push(out);
}

void ConsoleInput::wait(std::optional<Nanoseconds> deadline, Input &input) {
    if (clock_.real() || !deadline) {
        console_.wait_input(deadline, input.keyboard);
        return;
    }
    console_.wait_input(steady_.now(), input.keyboard);
    clock_.sleep_until(*deadline);
}

}  // namespace pc
