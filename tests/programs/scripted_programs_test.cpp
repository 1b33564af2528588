// Programs run from an input script, on the virtual clock and on the real one, and the
// settings that stop a program before it starts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../support/pty_process.h"
#include "../support/scratch.h"

namespace {

using testing_support::Launch;
using testing_support::Milliseconds;
using testing_support::run_plain;

// The limit for a whole run. The first test's script lasts 60.1 seconds, so on the real clock it
// could not end within these ten.
constexpr Milliseconds quick{10'000};

// Takes the settings by value, so the lines added here never reach the caller's list. PROBE_LOG is
// not among them, so the probe is meant to take its text course and print to standard output.
Launch probe(std::vector<std::string> settings) {
    settings.push_back("PINCEL_DISPLAY=none");
    settings.push_back("PATH=/usr/bin:/bin");
    return {INPUT_PROBE_PATH, ".", settings};
}

std::string script_file(const testing_support::TempFolder &folder, const std::string &text) {
    return folder.file("input.txt", std::vector<unsigned char>(text.begin(), text.end()));
}

// A minute of play: on the virtual clock it takes no real waiting at all.
TEST(ScriptedPrograms, RunOnTheVirtualClockAsScripted) {
    testing_support::TempFolder folder;
    std::string script = script_file(folder,
                                     "# up held, a click, then a\n"
                                     "30000 down 0x48\n"
                                     "45000 mouse 100 50 1\n"
                                     "60000 up 0x48\n"
                                     "60000 down 30\n"
                                     "60100 up 30\n");
    auto run = run_plain(probe({"PINCEL_CLOCK=virtual", "PINCEL_INPUT=" + script}), quick);
    ASSERT_TRUE(run.ending) << "still waiting: the clock was not virtual";
    EXPECT_EQ(testing_support::describe(*run.ending), "exit status 0") << run.err;
    // Ticks come about 18.2 to the second: 30000 ms gives 546 and 60100 ms gives 1094. The arrow
    // reads as two characters, e0 then 48, and the mouse's x of 100 comes back doubled. Port 9e is
    // the release of key 30, 0x1E with the top bit set. The script has no Esc, yet the probe's
    // loop stops only at 27, so the end of the input must read as 27.
    EXPECT_EQ(run.out,
              "start\n"
              "mouse ffff 3\n"
              "key at 546 ticks, up 1\n"
              "e0\n48\n61\n"
              "at 200 50 buttons 1\n"
              "end at 1094 ticks, port 9e\n");
}

TEST(ScriptedPrograms, RunOnTheRealClockAsScripted) {
    testing_support::TempFolder folder;
    std::string script = script_file(folder, "50 down 0x2A\n60 down 0x1E\n70 up 0x1E\n");
    auto run = run_plain(probe({"PINCEL_INPUT=" + script}), quick);
    ASSERT_TRUE(run.ending);
    EXPECT_EQ(testing_support::describe(*run.ending), "exit status 0") << run.err;
    EXPECT_NE(run.out.find("mouse ffff 3\n"), std::string::npos) << run.out;
    // Shift held turns the A key into 41, a capital. Without a mouse line the pointer stays at 320
    // 100. Only parts of the output are compared, as the tick counts vary on the real clock.
    EXPECT_NE(run.out.find("\n41\nat 320 100 buttons 0\n"), std::string::npos) << run.out;
}

// The probe first spins until a key is reported, so the ended input has to count as a waiting key,
// or the run would never finish.
TEST(ScriptedPrograms, WithoutAScriptThereIsNoMouseAndInputEnds) {
    auto run = run_plain(probe({"PINCEL_CLOCK=virtual"}), quick);
    ASSERT_TRUE(run.ending);
    EXPECT_EQ(run.out,
              "start\n"
              "mouse 0000 0\n"
              "key at 0 ticks, up 0\n"
              "at 0 0 buttons 0\n"
              "end at 0 ticks, port 00\n");
}

struct BadStart {
    const char *name;
    std::string script;  // written to a file unless empty
    std::vector<std::string> settings;
    std::string says;  // after "pincel: ", the script's path taken out
};

// The empty output shows the stop came early, since the probe prints "start" before anything else.
TEST(ScriptedPrograms, ABadSettingStopsTheProgramBeforeItStarts) {
    const BadStart cases[] = {
        {"bad_line",
         "10 down 1\n# fine\n20 press 2\n",
         {},
         ":3: \"press\" is not an event: down, up or mouse"},
        {"going_back", "10 down 1\n5 up 1\n", {}, ":2: the time goes back from the line before"},
        {"no_file",
         "",
         {"PINCEL_INPUT=/nonexistent/input.txt"},
         "cannot read the input script /nonexistent/input.txt"},
        {"folder", "", {"PINCEL_INPUT=/"}, "cannot read the input script /"},
        {"clock", "", {"PINCEL_CLOCK=fast"}, "PINCEL_CLOCK is \"fast\": real or virtual"},
    };
    for (const BadStart &c : cases) {
        testing_support::TempFolder folder;
        std::vector<std::string> settings = c.settings;
        // Stays empty for cases without a script, whose expected message is then complete in says.
        std::string path;
        if (!c.script.empty()) {
            path = script_file(folder, c.script);
            settings.push_back("PINCEL_INPUT=" + path);
        }
        auto run = run_plain(probe(settings), quick);
        ASSERT_TRUE(run.ending) << c.name;
        EXPECT_EQ(testing_support::describe(*run.ending), "exit status 2") << c.name;
        EXPECT_EQ(run.out, "") << c.name;
        EXPECT_EQ(run.err, "pincel: " + path + c.says + "\n") << c.name;
    }
}

}  // namespace
