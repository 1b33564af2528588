// The one PC keyboard: the characters each key gives, the ways from terminal characters
// and USB usages into it, and its state as port 0x60 and pc_keydown see it.
#include <gtest/gtest.h>

#include <string>

#include "keyboard.h"

namespace {

using pc::bios_characters;

// A key with its modifiers and the characters it must give. `chars` is a std::string filled from
// braces where it starts with NUL, because a literal would end there and leave it empty.
struct CharCase {
    uint8_t scan;
    bool shift, ctrl;
    std::string chars;
};

TEST(Keyboard, KeysGiveTheBiosCharacters) {
    // An empty string means the key gives no character. Pairs start with E0 or NUL.
    const CharCase cases[] = {
        {0x1E, false, false, "a"},
        {0x1E, true, false, "A"},
        {0x1E, false, true, "\x01"},
        {0x2C, false, true, "\x1a"},
        {0x02, true, false, "!"},
        {0x0B, false, false, "0"},
        {0x29, true, false, "~"},
        {0x2B, false, false, "\\"},
        {0x1C, false, false, "\r"},
        {0x01, false, false, "\x1b"},
        {0x0E, false, false, "\b"},
        {0x0F, false, false, "\t"},
        {0x0F, true, false, {'\0', 0x0F}},
        {0x39, false, false, " "},
        {0x48, false, false, "\xE0\x48"},
        {0x53, true, false, "\xE0\x53"},
        {0x3B, false, false, {'\0', 0x3B}},
        {0x44, true, false, {'\0', 0x5D}},
        {0x57, false, false, {'\0', '\x85'}},
        {0x58, false, false, {'\0', '\x86'}},
        {0x2A, false, false, ""},
        {0x1D, false, false, ""},
        {0x4C, false, false, ""},
        {0x7F, false, false, ""},
    };
    for (const CharCase &c : cases) {
        EXPECT_EQ(bios_characters(c.scan, c.shift, c.ctrl), c.chars)
            << std::hex << int(c.scan) << " shift " << c.shift << " ctrl " << c.ctrl;
    }
}

// A terminal gives characters; each must come back as a key that gives it again.
TEST(Keyboard, EveryCharacterOfAKeyLeadsBackToAKeyThatGivesIt) {
    // Counts the combinations that gave characters, so the test cannot pass merely because
    // `bios_characters` returned nothing.
    int checked = 0;
    for (int scan = 1; scan < 0x80; ++scan) {
        for (bool shift : {false, true}) {
            for (bool ctrl : {false, true}) {
                std::string chars = bios_characters(static_cast<uint8_t>(scan), shift, ctrl);
                if (chars.empty()) continue;
                auto u = [&](size_t i) { return static_cast<uint8_t>(chars[i]); };
                // One character is looked up by itself; two are a prefix and a code, and need
                // both.
                auto stroke = chars.size() == 1 ? pc::key_of_character(u(0))
                                                : pc::key_of_extended(u(0), u(1));
                ASSERT_TRUE(stroke) << std::hex << scan << " " << shift << ctrl;
                // Compares characters, not keys: the stroke found may differ from the one the loop
                // started with, as long as it gives the same characters.
                EXPECT_EQ(bios_characters(stroke->scan, stroke->shift, stroke->ctrl), chars)
                    << std::hex << scan << " " << shift << ctrl;
                ++checked;
            }
        }
    }
    EXPECT_GT(checked, 150);
    EXPECT_FALSE(pc::key_of_character(0x80));
    // The code must go with its own prefix: 3B follows NUL and 48 follows E0, so these two pairs
    // swapped are no key.
    EXPECT_FALSE(pc::key_of_extended(0xE0, 0x3B));
    EXPECT_FALSE(pc::key_of_extended(0x00, 0x48));
}

TEST(Keyboard, UsbUsagesBecomeSet1MakeCodes) {
    // Two usages may share a code, as 0x28 and 0x58 both give 0x1C. A usage with no key gives 0,
    // and so do -1 and 100000, which lie outside the table's range.
    const std::pair<int, uint8_t> cases[] = {
        {0x04, 0x1E}, {0x1D, 0x2C}, {0x1E, 0x02}, {0x27, 0x0B}, {0x28, 0x1C},
        {0x29, 0x01}, {0x2C, 0x39}, {0x3A, 0x3B}, {0x44, 0x57}, {0x45, 0x58},
        {0x4F, 0x4D}, {0x52, 0x48}, {0x58, 0x1C}, {0x62, 0x52}, {0x63, 0x53},
        {0x64, 0x56}, {0xE0, 0x1D}, {0xE1, 0x2A}, {0xE5, 0x36}, {0xE6, 0x38},
        {0x00, 0x00}, {0x65, 0x00}, {0xE8, 0x00}, {-1, 0x00},   {100000, 0x00},
    };
    for (auto [usage, scan] : cases) EXPECT_EQ(pc::key_of_usb_usage(usage), scan) << usage;
}

TEST(Keyboard, StateAndPortFollowPressesAndReleases) {
    pc::Keyboard k;
    EXPECT_EQ(k.last_event(), 0);
    k.press(pc::key::left_shift);
    k.press(0x1E);
    k.press(0x1E);  // a repeat
    EXPECT_TRUE(k.down(0x1E));
    EXPECT_EQ(k.last_event(), 0x1E);
    k.release(pc::key::left_shift);
    // A release is the make code with bit 7 set: 0x2A becomes 0xAA, and below 0x1E becomes 0x9E.
    EXPECT_EQ(k.last_event(), 0xAA);
    // Pressed after Shift was released, so it adds a small a. The two earlier presses were queued
    // as capitals and stay so, which gives "AAa".
    k.press(0x1E);
    k.release(0x1E);
    EXPECT_FALSE(k.down(0x1E));
    EXPECT_EQ(k.last_event(), 0x9E);
    // With false the key goes down and reaches the port, but no character is queued, so the queue
    // is empty after "AAa".
    k.press(0x30, false);  // the front end's text input gives the character
    for (char expected : std::string("AAa")) {
        ASSERT_FALSE(k.empty());
        EXPECT_EQ(k.pop(), expected);
    }
    EXPECT_TRUE(k.empty());
    EXPECT_TRUE(k.down(0x30));
    // Make codes with bit 7 set are releases, not keys, and 0 is no key.
    k.press(0x9E);
    // Neither this nor the press before it may change the port, which must still show 0x30.
    k.press(0);
    EXPECT_FALSE(k.down(0x9E));
    EXPECT_EQ(k.last_event(), 0x30);
}

}  // namespace
