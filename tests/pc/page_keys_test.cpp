// The page's keyboard events as the PC console's characters.
#include <gtest/gtest.h>

#include <string>

#include "page_keys.h"

namespace {

// Two tables drive the tests here, one row per test. The first gives page_key_chars a key's text,
// scan code and shift state and compares the console bytes that come back, an empty string meaning
// the key types nothing. The second gives page_key_usage the name of a physical key and expects
// its USB usage number, or 0 for a name it does not take. Each row also supplies the name its test
// is listed under.
struct KeyCase {
    const char *name;
    std::string key;
    uint8_t scan;
    bool shift;
    // A std::string, because some expected values begin with a zero byte that would end a C
    // string.
    std::string chars;
};

class PageKey : public testing::TestWithParam<KeyCase> {};

TEST_P(PageKey, GivesWhatThePcConsoleGives) {
    const KeyCase &c = GetParam();
    EXPECT_EQ(pc::page_key_chars(c.key, c.scan, c.shift), c.chars);
}

// Keys without a character give two bytes, a prefix of 0 or 0xE0 and then a code: F1 gives 0 and
// its scan code 0x3B, but 0x54 with shift. Strings holding a zero byte are built with an explicit
// length of 2, or they would come out empty. Characters arrive as UTF-8 and leave as one code page
// 437 byte, so C3 B1 becomes A4.
INSTANTIATE_TEST_SUITE_P(
    Keys, PageKey,
    testing::Values(
        KeyCase{"Letter", "a", 0x1E, false, "a"}, KeyCase{"ShiftedLetter", "A", 0x1E, true, "A"},
        KeyCase{"Space", " ", 0x39, false, " "}, KeyCase{"Enter", "Enter", 0x1C, false, "\r"},
        KeyCase{"Escape", "Escape", 0x01, false, "\x1b"},
        KeyCase{"Backspace", "Backspace", 0x0E, false, "\b"},
        KeyCase{"Tab", "Tab", 0x0F, false, "\t"},
        KeyCase{"ShiftTab", "Tab", 0x0F, true, std::string("\0\x0f", 2)},
        KeyCase{"Up", "ArrowUp", 0x48, false, "\xe0\x48"},
        KeyCase{"Delete", "Delete", 0x53, false, "\xe0\x53"},
        KeyCase{"F1", "F1", 0x3B, false, std::string("\0\x3b", 2)},
        KeyCase{"ShiftF1", "F1", 0x3B, true, std::string("\0\x54", 2)},
        KeyCase{"F12", "F12", 0x58, false, std::string("\0\x86", 2)},
        // The layout's character, not the US one of the same key.
        KeyCase{"EnyeOnTheSemicolonKey", "\xc3\xb1", 0x27, false, "\xa4"},
        KeyCase{"ZOnTheYKey", "z", 0x15, false, "z"},
        KeyCase{"BoxDrawingInCodePage437", "\xe2\x95\x90", 0, false, "\xcd"},
        KeyCase{"LetterOutsideCodePage437", "\xc5\x93", 0x10, false, ""},
        KeyCase{"EmojiOutsideCodePage437", "\xf0\x9f\x99\x82", 0, false, ""},
        KeyCase{"DeadKey", "Dead", 0x1A, false, ""}, KeyCase{"ShiftAlone", "Shift", 0x2A, true, ""},
        KeyCase{"UnknownKey", "AudioVolumeUp", 0, false, ""},
        KeyCase{"TwoLettersAreNoCharacter", "ab", 0, false, ""},
        KeyCase{"BrokenUtf8", "\xc3", 0, false, ""}, KeyCase{"Empty", "", 0, false, ""}),
    [](const auto &info) { return std::string(info.param.name); });

struct UsageCase {
    const char *code;
    int usage;
};

class PageKeyUsage : public testing::TestWithParam<UsageCase> {};

TEST_P(PageKeyUsage, IsTheUsbUsageOfThePhysicalKey) {
    EXPECT_EQ(pc::page_key_usage(GetParam().code), GetParam().usage);
}

// The rows sit at the ends of each run: KeyA to KeyZ is 0x04 to 0x1D, and Digit0 follows Digit9
// instead of preceding Digit1. The zero rows step just outside, with F0 and F13, a lower-case
// letter, or a prefix with nothing after it.
INSTANTIATE_TEST_SUITE_P(
    Codes, PageKeyUsage,
    testing::Values(UsageCase{"KeyA", 0x04}, UsageCase{"KeyZ", 0x1D}, UsageCase{"Digit1", 0x1E},
                    UsageCase{"Digit9", 0x26}, UsageCase{"Digit0", 0x27},
                    UsageCase{"Numpad1", 0x59}, UsageCase{"Numpad0", 0x62}, UsageCase{"F1", 0x3A},
                    UsageCase{"F12", 0x45}, UsageCase{"Enter", 0x28}, UsageCase{"Escape", 0x29},
                    UsageCase{"Space", 0x2C}, UsageCase{"ArrowUp", 0x52},
                    UsageCase{"ArrowLeft", 0x50}, UsageCase{"ShiftLeft", 0xE1},
                    UsageCase{"AltRight", 0xE6}, UsageCase{"IntlBackslash", 0x64},
                    // Not on the PC keyboard, or not a key name at all.
                    UsageCase{"F13", 0}, UsageCase{"F0", 0}, UsageCase{"Digit10", 0},
                    UsageCase{"Keya", 0}, UsageCase{"KeyAB", 0}, UsageCase{"MetaLeft", 0},
                    UsageCase{"Numpad", 0}, UsageCase{"F", 0}, UsageCase{"", 0},
                    UsageCase{"AudioVolumeUp", 0}),
    [](const auto &info) {
        // GoogleTest wants test names that are not empty and hold only letters, digits and
        // underscores; the codes meet that as they are, except for the empty one.
        std::string name = info.param.code;
        return name.empty() ? std::string("Empty") : name;
    });

}  // namespace
