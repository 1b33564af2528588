// Which front end a program gets, as a person meets it in a terminal (or with its output
// in a pipe): the one asked for, or another with a line on standard error saying which and
// why. A display named in the environment that no server answers gives no window that
// nobody sees: the picture shows in the terminal.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/viewer_fixtures.h"

namespace {

using namespace viewer_fixtures;
using testing_support::describe;
using testing_support::Milliseconds;
using testing_support::PtyProcess;

constexpr Milliseconds patience{15000};
constexpr char alternate_screen[] = "\x1b[?1049h";

// A display number with no X server behind it.
std::string dead_display() {
    for (int n = 600; n < 700; ++n) {
        const std::string number = std::to_string(n);
        if (!std::filesystem::exists("/tmp/.X11-unix/X" + number) &&
            !std::filesystem::exists("/tmp/.X" + number + "-lock"))
            return ":" + number;
    }
    return ":599";
}

struct Choice {
    const char *name;
    std::vector<std::string> settings;
    bool terminal;     // the picture shows in the terminal
    std::string note;  // the start of the line on standard error; empty for none
};

std::vector<Choice> choices() {
    const std::string no_display =
        "no window (no graphical display: DISPLAY and WAYLAND_DISPLAY are not set)";
    return {
        {"StaleDisplayByDefault",
         {"DISPLAY=" + dead_display()},
         true,
         "pincel: showing in the terminal: no window (SDL: "},
        {"StaleDisplayAskedFor",
         {"DISPLAY=" + dead_display(), "PINCEL_DISPLAY=window"},
         true,
         "pincel: showing in the terminal: no window (SDL: "},
        {"WindowWithoutDisplay",
         {"PINCEL_DISPLAY=window"},
         true,
         "pincel: showing in the terminal: " + no_display + "\r\n"},
        {"UnknownSetting",
         {"PINCEL_DISPLAY=bogus"},
         true,
         "pincel: showing in the terminal: PINCEL_DISPLAY=bogus is none of window, terminal, "
         "none\r\n"},
        {"DefaultWithoutDisplay", {}, true, ""},
        {"TerminalAskedFor", {"PINCEL_DISPLAY=terminal"}, true, ""},
    };
}

class InATerminal : public testing::TestWithParam<Choice> {};

TEST_P(InATerminal, ShowsThePictureAndSaysWhyWhenItIsNotTheOneAskedFor) {
    TempFolder folder;
    const Picture full = make_picture(320, 200);
    write_files(folder, viewer("crudo").files(full));
    testing_support::Launch launch{
        crudo, folder.path().string(), {"TERM=xterm", "LSAN_OPTIONS=detect_leaks=0"}};
    for (const std::string &s : GetParam().settings) launch.environment.push_back(s);
    PtyProcess program(launch);
    ASSERT_TRUE(program.wait_for_output("continuar...", patience)) << program.output();
    program.type("a");
    if (GetParam().terminal) {
        EXPECT_TRUE(program.wait_for_output(alternate_screen, patience)) << "not in the terminal";
    }
    program.type("b");
    const auto ending = program.wait_for_end(patience);
    ASSERT_TRUE(ending) << "still running";
    EXPECT_EQ(describe(*ending), "exit status 0");
    const std::string &out = program.output();
    const size_t note = out.find("pincel:");
    if (GetParam().note.empty()) {
        EXPECT_EQ(note, std::string::npos) << out;
    } else {
        ASSERT_NE(note, std::string::npos) << out;
        EXPECT_EQ(out.substr(note, GetParam().note.size()), GetParam().note);
        EXPECT_EQ(out.find("pincel:", note + 1), std::string::npos) << "more than one note";
    }
}

INSTANTIATE_TEST_SUITE_P(Settings, InATerminal, testing::ValuesIn(choices()),
                         [](const auto &info) { return std::string(info.param.name); });

// With its output in a pipe there is no terminal either: the program runs its course
// showing nothing, and says so only when something else was asked for.
TEST(InAPipe, SaysThatNothingShowsWhenAFrontEndWasAskedFor) {
    struct Case {
        std::vector<std::string> settings;
        std::string err;
    };
    const Case cases[] = {
        {{"PINCEL_DISPLAY=window"},
         "pincel: showing nothing: no window (no graphical display: DISPLAY and "
         "WAYLAND_DISPLAY are not set)\n"},
        {{"PINCEL_DISPLAY=terminal"},
         "pincel: showing nothing: standard output is not a terminal\n"},
        {{"PINCEL_DISPLAY=bogus"},
         "pincel: showing nothing: PINCEL_DISPLAY=bogus is none of window, terminal, none\n"},
        {{}, ""},
        {{"PINCEL_DISPLAY=none"}, ""},
    };
    for (const Case &c : cases) {
        TempFolder folder;
        const Picture full = make_picture(320, 200);
        write_files(folder, viewer("crudo").files(full));
        testing_support::Launch launch{crudo, folder.path().string(), {"TERM=xterm"}};
        for (const std::string &s : c.settings) launch.environment.push_back(s);
        const testing_support::PlainRun run = testing_support::run_plain(launch, patience);
        ASSERT_TRUE(run.ending) << "still running";
        EXPECT_EQ(describe(*run.ending), "exit status 0");
        EXPECT_EQ(run.err, c.err) << (c.settings.empty() ? "unset" : c.settings[0]);
    }
}

}  // namespace
