// The console and the terminal as a person meets them, through a small program on the live
// machine: keys from a real pseudo-terminal, and the terminal put back on every way out.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/types.h>
#include <termios.h>

#include <fstream>
#include <string>
#include <vector>

#include "support/pty_process.h"

namespace {

using testing_support::describe;
using testing_support::Ending;
using testing_support::Launch;
using testing_support::Milliseconds;
using testing_support::PtyProcess;
using testing_support::same_settings;

constexpr Milliseconds quick{5000};

// The part the program plays is passed in the environment variable PROBE, not as an argument.
Launch probe(const std::string &what) {
    return {PC_PROBE_PATH,
            PINCEL_BINARY_DIR,
            {"PROBE=" + what, "LC_ALL=C.UTF-8", "PINCEL_DISPLAY=none"}};
}

// The process has stopped (Ctrl-Z) rather than ended.
bool stopped(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    // The command name stands in parentheses and may itself hold spaces or a ')', so the search is
    // for the last one. The state letter is two characters on: in "12 (a) b) T 1" that finds T. If
    // the process is gone the line is empty and the answer is false.
    auto close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'T';
}

TEST(Keys, CursorKeysComeAsTwoCharactersAndNothingIsLeftOver) {
    PtyProcess program(probe("keys5"));
    // Ctrl-C is a plain character only in key mode; typed earlier it could interrupt the program
    // instead.
    ASSERT_TRUE(program.wait_for_key_mode(quick));
    program.type("\x1b[A\x1bOP\x03");
    auto ending = program.wait_for_end(quick);
    ASSERT_TRUE(ending);
    EXPECT_EQ(describe(*ending), describe(Ending{}));
    // Seven typed bytes become five characters: Up is e0 48, F1 is 00 3b, and Ctrl-C is 03.
    EXPECT_NE(program.output().find("e0\r\n48\r\n00\r\n3b\r\n03\r\n"), std::string::npos)
        << program.output();
    EXPECT_EQ(program.unread_input(), 0);
    EXPECT_TRUE(same_settings(program.settings_before(), program.settings()));
}

TEST(Keys, TypedAheadKeysAreNotEchoedAndSatisfyTheNextWaits) {
    PtyProcess program(probe("keys2"));
    ASSERT_TRUE(program.wait_for_output("ready\r\n", quick));
    program.type("ab");
    auto ending = program.wait_for_end(quick);
    ASSERT_TRUE(ending);
    // The whole output is compared, so an echoed "ab" anywhere in it would fail the test.
    EXPECT_EQ(program.output(), "ready\r\n61\r\n62\r\n");
}

TEST(Keys, ALoneEscapeIsTheEscKey) {
    PtyProcess program(probe("keys2"));
    ASSERT_TRUE(program.wait_for_key_mode(quick));
    program.type("\x1b");
    // The z waits until Esc has been reported. Sent together, the two bytes could be taken for the
    // start of one sequence.
    ASSERT_TRUE(program.wait_for_output("1b\r\n", quick));
    program.type("z");
    ASSERT_TRUE(program.wait_for_end(quick));
    EXPECT_NE(program.output().find("1b\r\n7a\r\n"), std::string::npos) << program.output();
}

TEST(Keys, AtTheEndOfInputEveryWaitReturnsAtOnce) {
    auto run = testing_support::run_plain(probe("keys3"), quick);
    ASSERT_TRUE(run.ending);
    EXPECT_EQ(describe(*run.ending), describe(Ending{}));
    // Each of the three waits yields 1b, the Esc character. Lines end in a bare newline because no
    // terminal is there to add the carriage return.
    EXPECT_EQ(run.out, "ready\n1b\n1b\n1b\n");
}

TEST(Clear, WritesClearAndHomeOnlyToATerminal) {
    PtyProcess program(probe("clear"));
    ASSERT_TRUE(program.wait_for_end(quick));
    EXPECT_EQ(program.output(), "\x1b[H\x1b[2Jready");

    auto run = testing_support::run_plain(probe("clear"), quick);
    EXPECT_EQ(run.out, "ready");
}

struct WayOut {
    const char *name;
    std::string probe;
    std::string typed;  // keys that end it, or
    int sig;            // the signal sent to it
    Ending ending;
};

// The terminal's settings as they were, and the leave sequence after everything else.
TEST(Restore, OnEveryWayOut) {
    // An ending reads: killed by a signal or not, exit status, signal number. Rows with neither
    // keys nor a signal end by themselves.
    const WayOut ways[] = {
        {"return_from_main", "return", "", 0, {false, 0, 0}},
        {"exit_status_1", "exit1", "", 0, {false, 1, 0}},
        {"ctrl_c", "signals", "\x03", 0, {true, 0, SIGINT}},
        {"ctrl_backslash", "signals", "\x1c", 0, {true, 0, SIGQUIT}},
        {"sigterm", "signals", "", SIGTERM, {true, 0, SIGTERM}},
        {"sighup", "signals", "", SIGHUP, {true, 0, SIGHUP}},
        {"abort", "abort", "", 0, {true, 0, SIGABRT}},
    };
    for (const WayOut &w : ways) {
        PtyProcess program(probe(w.probe));
        // The key or signal must not come before "ready", since the last check below cuts the
        // output from that word on.
        ASSERT_TRUE(program.wait_for_output("ready\r\n", quick)) << w.name;
        if (!w.typed.empty()) program.type(w.typed);
        if (w.sig) program.signal_group(w.sig);
        auto ending = program.wait_for_end(quick);
        ASSERT_TRUE(ending) << w.name;
        EXPECT_EQ(describe(*ending), describe(w.ending)) << w.name;
        EXPECT_TRUE(same_settings(program.settings_before(), program.settings())) << w.name;
        const std::string &out = program.output();
        // Equality up to the end of the output means the leave sequence comes exactly once and
        // nothing follows it.
        EXPECT_EQ(out.substr(out.find("ready")), "ready\r\n<leave>") << w.name;
    }
}

// Ctrl-Z stops the program, and it leaves the terminal as it found it.
void type_ctrl_z_and_expect_it_stopped(PtyProcess &program) {
    program.type("\x1a");
    ASSERT_TRUE(program.wait_until(
        [&] {
            // Both are needed: the process state and the output arrive by separate routes, so
            // either may be seen first.
            return stopped(program.pid()) && program.output().find("<leave>") != std::string::npos;
        },
        quick))
        << program.output();
    // Checked only once the process has stopped, as until then it may still be changing the
    // settings.
    EXPECT_TRUE(same_settings(program.settings_before(), program.settings()));
}

TEST(Restore, CtrlZStopsWithTheTerminalRestoredAndGoingOnTakesItBack) {
    PtyProcess program(probe("stop"));
    ASSERT_TRUE(program.wait_for_output("ready\r\n", quick));
    // A failed ASSERT in the helper returns only from the helper; this wrapper ends the test as
    // well.
    ASSERT_NO_FATAL_FAILURE(type_ctrl_z_and_expect_it_stopped(program));

    kill(program.pid(), SIGCONT);
    ASSERT_TRUE(program.wait_for_output("resumed", quick));
    // Of the three flags only ISIG may be set: keys are neither echoed nor held back until Enter,
    // yet Ctrl-C and Ctrl-Z still raise signals.
    EXPECT_EQ(program.settings().c_lflag & (ECHO | ICANON | ISIG), unsigned(ISIG))
        << "the program's mode is back";
    EXPECT_NE(program.output().find("<leave><resume>resumed"), std::string::npos)
        << program.output();
    program.signal_group(SIGTERM);
    auto ending = program.wait_for_end(quick);
    ASSERT_TRUE(ending);
    EXPECT_EQ(describe(*ending), describe(Ending{true, 0, SIGTERM}));
    // The settings were taken back after the stop, so they have to be restored a second time here.
    EXPECT_TRUE(same_settings(program.settings_before(), program.settings()));
}

TEST(Restore, CtrlZAtAKeyWaitStopsAndTheWaitGoesOnAfterwards) {
    PtyProcess program(probe("stopkey"));
    ASSERT_TRUE(program.wait_for_key_mode(quick));
    ASSERT_NO_FATAL_FAILURE(type_ctrl_z_and_expect_it_stopped(program));

    kill(program.pid(), SIGCONT);
    // The key is typed only after this, because outside key mode Ctrl-Backslash would raise
    // SIGQUIT and kill the program.
    ASSERT_TRUE(program.wait_for_key_mode(quick)) << "the key wait's mode is back";
    program.type("\x1c");  // Ctrl-Backslash is a key there, as Ctrl-C is
    auto ending = program.wait_for_end(quick);
    ASSERT_TRUE(ending);
    EXPECT_EQ(describe(*ending), describe(Ending{}));
    // With 1c directly after the resume text, the interrupted wait gave no character of its own
    // before the real key came.
    EXPECT_NE(program.output().find("<resume>1c\r\n"), std::string::npos) << program.output();
    EXPECT_TRUE(same_settings(program.settings_before(), program.settings()));
}

}  // namespace
