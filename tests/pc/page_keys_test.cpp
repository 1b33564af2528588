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

}  // namespace
