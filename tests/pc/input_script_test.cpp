// The input script's reader: its events, and every kind of wrong line with its number.
#include <gtest/gtest.h>

#include <string>

#include "input_script.h"

namespace {

using pc::ScriptEvent;
using Type = pc::ScriptEvent::Type;
using std::chrono::milliseconds;

TEST(InputScript, ReadsEventsCommentsAndBlankLines) {
    // Mixes what a line may contain: CRLF, leading blanks, a tab between fields, a comment after
    // an event, and a last line with no newline. Two events at 250 are allowed, because time may
    // stand still but not go back.
    auto parsed = pc::parse_script(
        "# a game, played\n"
        "\n"
        "0 down 0x48\r\n"
        "  250\tup 72   # the same key\n"
        "250 mouse 319 199 7\n"
        "1000 mouse 0 0 0\n"
        "1000 down 1");
    ASSERT_TRUE(std::holds_alternative<std::vector<ScriptEvent>>(parsed));
    // The fields are time, type, scan code, x, y and buttons, with 0 where the event has no use
    // for one. The decimal 72 in the text and 0x48 are the same key.
    const std::vector<ScriptEvent> expected = {
        {milliseconds(0), Type::down, 0x48, 0, 0, 0},
        {milliseconds(250), Type::up, 0x48, 0, 0, 0},
        {milliseconds(250), Type::mouse, 0, 319, 199, 7},
        {milliseconds(1000), Type::mouse, 0, 0, 0, 0},
        {milliseconds(1000), Type::down, 1, 0, 0, 0},
    };
    EXPECT_EQ(std::get<std::vector<ScriptEvent>>(parsed), expected);
    // An empty text is a script without events, not an error; `std::get` would throw if it were
    // one.
    EXPECT_TRUE(std::get<std::vector<ScriptEvent>>(pc::parse_script("")).empty());
}

// A text with one mistake, the number of the line it is on, counted from 1, and a part of the
// message expected.
struct Wrong {
    const char *text;
    int line;
    const char *says;
};

TEST(InputScript, AWrongLineIsNamedWithWhatIsWrong) {
    const Wrong cases[] = {
        {"down 1", 1, "\"down\" is not a time"},
        {"# fine\n-5 down 1", 2, "\"-5\" is not a time"},
        {"1.5 down 1", 1, "\"1.5\" is not a time"},
        {"99999999999999999999 down 1", 1, "is not a time"},
        {"0 down 1\n\n10 up 1\n5 down 2", 4, "the time goes back"},
        {"10", 1, "an event must follow the time"},
        {"10 jump 1", 1, "\"jump\" is not an event"},
        {"10 DOWN 1", 1, "\"DOWN\" is not an event"},
        {"10 down", 1, "down takes one scan code"},
        {"10 up 1 2", 1, "up takes one scan code"},
        {"10 down 0", 1, "\"0\" is not a scan code from 1 to 127"},
        {"10 down 128", 1, "\"128\" is not a scan code"},
        {"10 down 0x80", 1, "\"0x80\" is not a scan code"},
        {"10 down 0x", 1, "\"0x\" is not a scan code"},
        {"10 down 1e", 1, "\"1e\" is not a scan code"},
        {"10 mouse 1 2", 1, "mouse takes x, y and buttons"},
        {"10 mouse 320 0 0", 1, "\"320\" is not an x from 0 to 319"},
        {"10 mouse 0 200 0", 1, "\"200\" is not a y from 0 to 199"},
        {"10 mouse 0 0 8", 1, "\"8\" is not a set of buttons from 0 to 7"},
        {"10 mouse 0x10 0 0", 1, "\"0x10\" is not an x"},
    };
    for (const Wrong &c : cases) {
        auto parsed = pc::parse_script(c.text);
        // Stops here if the text was accepted, since `std::get` below would throw.
        ASSERT_TRUE(std::holds_alternative<pc::ScriptError>(parsed)) << c.text;
        const auto &error = std::get<pc::ScriptError>(parsed);
        EXPECT_EQ(error.line, c.line) << c.text;
        EXPECT_NE(error.what.find(c.says), std::string::npos) << c.text << ": " << error.what;
    }
}

}  // namespace
