// The page's keyboard events as the PC console's characters.
#include <gtest/gtest.h>

#include <string>

#include "page_keys.h"

namespace {

struct KeyCase {
    const char *name;
    std::string key;
    bool shift;
    std::string chars;
};

class PageKey : public testing::TestWithParam<KeyCase> {};

TEST_P(PageKey, GivesWhatThePcConsoleGives) {
    const KeyCase &c = GetParam();
    EXPECT_EQ(pc::page_key_chars(c.key, c.shift), c.chars);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, PageKey,
    testing::Values(KeyCase{"Letter", "a", false, "a"}, KeyCase{"ShiftedLetter", "A", true, "A"},
                    KeyCase{"Space", " ", false, " "}, KeyCase{"Enter", "Enter", false, "\r"},
                    KeyCase{"Escape", "Escape", false, "\x1b"},
                    KeyCase{"Backspace", "Backspace", false, "\b"},
                    KeyCase{"Tab", "Tab", false, "\t"},
                    KeyCase{"ShiftTab", "Tab", true, std::string("\0\x0f", 2)},
                    KeyCase{"Up", "ArrowUp", false, "\xe0\x48"},
                    KeyCase{"Left", "ArrowLeft", false, "\xe0\x4b"},
                    KeyCase{"Delete", "Delete", false, "\xe0\x53"},
                    KeyCase{"F1", "F1", false, std::string("\0\x3b", 2)},
                    KeyCase{"F12", "F12", false, std::string("\0\x86", 2)},
                    KeyCase{"EnyeInCodePage437", "\xc3\xb1", false, "\xa4"},
                    KeyCase{"BoxDrawingInCodePage437", "\xe2\x95\x90", false, "\xcd"},
                    KeyCase{"LetterOutsideCodePage437", "\xc5\x93", false, ""},
                    KeyCase{"EmojiOutsideCodePage437", "\xf0\x9f\x99\x82", false, ""},
                    KeyCase{"ShiftAlone", "Shift", true, ""},
                    KeyCase{"UnknownName", "AudioVolumeUp", false, ""},
                    KeyCase{"TwoLettersAreNoKey", "ab", false, ""},
                    KeyCase{"BrokenUtf8", "\xc3", false, ""}, KeyCase{"Empty", "", false, ""}),
    [](const auto &info) { return std::string(info.param.name); });

struct UsageCase {
    const char *code;
    int usage;
};

class PageKeyUsage : public testing::TestWithParam<UsageCase> {};

TEST_P(PageKeyUsage, IsTheUsbUsageOfThePhysicalKey) {
    EXPECT_EQ(pc::page_key_usage(GetParam().code), GetParam().usage);
}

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
        std::string name = info.param.code;
        return name.empty() ? std::string("Empty") : name;
    });

}  // namespace
