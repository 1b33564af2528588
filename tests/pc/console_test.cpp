// The console's pure parts: terminal bytes to PC keys, and code page 437 to UTF-8.
#include <gtest/gtest.h>
#include <locale.h>
#include <stdlib.h>

#include <set>
#include <string>

#include "console.h"
#include "cp437.h"

namespace {

using pc::KeyDecoder;

// A row of a decoder table: the bytes the terminal sends and the PC characters they must give.
// Since `utf8` defaults to true, a row names it only when the decoder must take bytes one by one,
// as in `{"enye_latin1_locale", "\xF1", "\xF1", false}`.
struct KeyCase {
    const char *name;
    std::string typed;
    std::string keys;
    bool utf8 = true;
};

// Everything typed goes in, and then no more comes.
std::string decode(const KeyCase &c, bool awaiting_after_input = false) {
    // A new decoder for each row, so a sequence left open by one row cannot reach the next.
    KeyDecoder d(c.utf8);
    std::string out;
    for (char ch : c.typed) d.feed(static_cast<uint8_t>(ch), out);
    // Checked before the timeout, which ends the waiting: afterwards a decoder still holding bytes
    // would look the same as one that had finished.
    EXPECT_EQ(d.awaiting_sequence(), awaiting_after_input) << c.name;
    d.timeout(out);
    EXPECT_FALSE(d.awaiting_sequence()) << c.name;
    return out;
}

// First byte of the two that arrows and editing keys give: up is E0 48. The function keys start
// with NUL instead.
const std::string E0 = "\xE0";
// Built by count, because a string made from the literal "\0" would stop at the NUL and be empty.
const std::string NUL(1, '\0');

TEST(KeyDecoder, GivesThePcConsoleCharacters) {
    // The literals split before "a" must stay split: a is a hex digit, so "\xACa" would be read as
    // one escape. Rows with `utf8` false show the other way through: C3 B1 stays two bytes there,
    // but becomes the single byte A4 when it is read as UTF-8.
    const KeyCase cases[] = {
        {"letter", "a", "a"},
        {"enter", "\r", "\r"},
        {"ctrl_c", "\x03", "\x03"},
        {"ctrl_z", "\x1a", "\x1a"},
        {"backspace", "\x7f", "\b"},
        {"up", "\x1b[A", E0 + "\x48"},
        {"down", "\x1b[B", E0 + "\x50"},
        {"right", "\x1b[C", E0 + "\x4D"},
        {"left", "\x1b[D", E0 + "\x4B"},
        {"up_application_mode", "\x1bOA", E0 + "\x48"},
        {"home", "\x1b[H", E0 + "\x47"},
        {"end_vt", "\x1b[4~", E0 + "\x4F"},
        {"insert", "\x1b[2~", E0 + "\x52"},
        {"delete", "\x1b[3~", E0 + "\x53"},
        {"page_up", "\x1b[5~", E0 + "\x49"},
        {"page_down", "\x1b[6~", E0 + "\x51"},
        {"ctrl_right", "\x1b[1;5C", E0 + "\x4D"},
        {"f1", "\x1bOP", NUL + "\x3B"},
        {"f4", "\x1bOS", NUL + "\x3E"},
        {"f1_linux_console", "\x1b[[A", NUL + "\x3B"},
        {"f5", "\x1b[15~", NUL + "\x3F"},
        {"f6", "\x1b[17~", NUL + "\x40"},
        {"f10", "\x1b[21~", NUL + "\x44"},
        {"f11", "\x1b[23~", NUL + "\x85"},
        {"f12", "\x1b[24~", NUL + "\x86"},
        {"shift_f1", "\x1b[1;2P", NUL + "\x3B"},
        {"shift_tab", "\x1b[Z", NUL + "\x0F"},
        {"two_keys_in_a_row", "\x1b[A\x1b[B", E0 + "\x48" + E0 + "\x50"},
        {"alt_x", "\x1bx", "\x1bx"},
        {"escape_twice_then_up", "\x1b\x1b[A", "\x1b" + E0 + "\x48"},
        {"unknown_sequence_swallowed", "\x1b[200~q", "q"},
        {"focus_report_swallowed", "\x1b[I", ""},
        {"overlong_sequence_swallowed", "\x1b[" + std::string(100, '1') + "~z", "z"},
        {"garbage_then_a_key", "\x1b[1\x01", "\x01"},
        {"enye_utf8", "\xC3\xB1", "\xA4"},
        {"box_drawing_utf8", "\xE2\x94\x80", "\xC4"},
        {"no_cp437_character",
         "\xE2\x82\xAC"
         "a",
         "a"},
        {"stray_continuation",
         "\xB1"
         "a",
         "a"},
        {"enye_latin1_locale", "\xF1", "\xF1", false},
        {"bytes_kept_without_utf8", "\xC3\xB1", "\xC3\xB1", false},
    };
    for (const KeyCase &c : cases) EXPECT_EQ(decode(c), c.keys) << c.name;
}

// With nothing after it in time, an escape is the Esc key, and a started sequence gives
// back what it holds: no byte is lost and none is left for later.
TEST(KeyDecoder, AnEscapeThatTimesOutIsTheEscKey) {
    // ESC alone, ESC [ and ESC O come back as typed, while a sequence that already has parameters
    // gives nothing.
    const KeyCase cases[] = {
        {"lone", "\x1b", "\x1b"},
        {"then_bracket", "\x1b[", "\x1b["},
        {"then_o", "\x1bO", "\x1bO"},
        {"unfinished_parameters", "\x1b[1;", ""},
    };
    // With true, `decode` requires the decoder to be waiting still when the input ends, so the
    // output comes from the timeout.
    for (const KeyCase &c : cases) EXPECT_EQ(decode(c, true), c.keys) << c.name;
}

TEST(KeyDecoder, AfterATimeoutTheNextByteStartsAfresh) {
    KeyDecoder d(true);
    std::string out;
    d.feed(0x1B, out);
    // Without this timeout the same three bytes would be the up arrow, E0 48. With it the escape
    // is already given, and [ and A are plain characters.
    d.timeout(out);
    d.feed('[', out);
    d.feed('A', out);
    EXPECT_EQ(out, "\x1b[A");
}

TEST(Cp437, HighBytesBecomeTheirUnicodeCharacters) {
    struct Case {
        // Unsigned, so that values from 0x80 up fit the braces below without a narrowing error
        // where char is signed.
        unsigned char cp437;
        const char *utf8;
    };
    const Case cases[] = {{0x80, "Ç"}, {0x81, "ü"}, {0xA0, "á"},     {0xA2, "ó"}, {0xA4, "ñ"},
                          {0xA5, "Ñ"}, {0xA8, "¿"}, {0xAD, "¡"},     {0xB0, "░"}, {0xC4, "─"},
                          {0xC9, "╔"}, {0xDB, "█"}, {0xE1, "ß"},     {0xE3, "π"}, {0xEC, "∞"},
                          {0xF8, "°"}, {0xFE, "■"}, {0xFF, "\u00A0"}};
    for (const Case &c : cases) {
        EXPECT_EQ(pc::cp437_to_utf8(std::string(1, static_cast<char>(c.cp437))), c.utf8)
            << int(c.cp437);
    }
}

TEST(Cp437, AsciiAndControlsStayAsTheyAre) {
    std::string ascii;
    // Starts at 0, so NUL is in the string too; comparing two std::string objects goes by length
    // and does not stop there.
    for (int i = 0; i < 0x80; ++i) ascii += static_cast<char>(i);
    EXPECT_EQ(pc::cp437_to_utf8(ascii), ascii);
    EXPECT_EQ(pc::cp437_to_utf8("\nArchivo \xA4o\n"), "\nArchivo ño\n");
}

TEST(Cp437, EveryHighByteHasItsOwnCharacterAndComesBack) {
    std::set<std::string> seen;
    for (int b = 0x80; b < 0x100; ++b) {
        std::string utf8 = pc::cp437_to_utf8(std::string(1, static_cast<char>(b)));
        // `insert` reports false for a string already in the set, so two bytes sharing a character
        // fail here.
        EXPECT_TRUE(seen.insert(utf8).second) << b;
        std::string back;
        pc::KeyDecoder d(true);
        // No timeout follows: the byte must be out as soon as the last UTF-8 byte is in. For 0xA4
        // that is C3 B1 in, A4 back.
        for (char ch : utf8) d.feed(static_cast<uint8_t>(ch), back);
        EXPECT_EQ(back, std::string(1, static_cast<char>(b))) << b;
    }
}

// The character set is the environment's; the program's own locale is left alone.
TEST(Locale, CharacterSetComesFromTheEnvironmentWithoutChangingTheProgramsLocale) {
    struct Case {
        const char *lc_all;
        bool utf8;
    };
    const char *saved = getenv("LC_ALL");
    // Copied because `setenv` may invalidate what `getenv` returned. Later `saved` serves only to
    // tell an unset variable from an empty one.
    std::string kept = saved ? saved : "";
    for (const Case &c : {Case{"C.UTF-8", true}, Case{"C", false}, Case{"POSIX", false}}) {
        setenv("LC_ALL", c.lc_all, 1);
        // EXPECT rather than ASSERT, so a failure still reaches the lines that restore the
        // environment.
        EXPECT_EQ(pc::locale_is_utf8(), c.utf8) << c.lc_all;
        // A null second argument only asks for the locale. A program starts in "C", so another
        // answer would mean that the check had set it.
        EXPECT_STREQ(setlocale(LC_CTYPE, nullptr), "C");
    }
    if (saved)
        setenv("LC_ALL", kept.c_str(), 1);
    else
        unsetenv("LC_ALL");
}

}  // namespace
