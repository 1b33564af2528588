// Keys and the mouse from the terminal: the decoder's events (the kitty keyboard protocol,
// SGR mouse reports), cells to picture pixels, the pointer drawn, and a program in mode
// 0x13 played in a tmux pane and in a pseudo-terminal that speaks the kitty protocol.
#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <thread>
#include <vector>

#include "console.h"
#include "support/pty_process.h"
#include "support/scratch.h"
#include "support/tmux_pane.h"
#include "terminal_render.h"

namespace {

using pc::TerminalEvent;
using Type = pc::TerminalEvent::Type;
using testing_support::eventually;
using testing_support::Milliseconds;
using testing_support::read_text;
using testing_support::shell_quoted;

std::vector<TerminalEvent> events_of(const std::string &bytes, std::string &chars) {
    pc::KeyDecoder d(true);
    for (char c : bytes) d.feed(static_cast<uint8_t>(c), chars);
    return d.events();
}

TerminalEvent key(Type type, uint8_t scan) {
    return {type, scan};
}

TerminalEvent key_with_text(uint8_t scan, const char *text) {
    TerminalEvent e{Type::key_press, scan};
    e.text = text;
    return e;
}

TerminalEvent mouse(int button, int col, int row, bool released = false) {
    TerminalEvent e{Type::mouse};
    e.button = button, e.col = col, e.row = row, e.released = released;
    return e;
}

TEST(TerminalInput, KittyKeysMouseReportsAndTheProtocolsAnswerAreEvents) {
    TerminalEvent flags{Type::keyboard_flags};
    flags.flags = 11;
    const struct {
        const char *typed;
        std::vector<TerminalEvent> events;
    } cases[] = {
        {"\x1b[97u", {key(Type::key_press, 0x1E)}},
        {"\x1b[97;1:3u", {key(Type::key_release, 0x1E)}},
        {"\x1b[97;2:2u", {key(Type::key_repeat, 0x1E)}},
        {"\x1b[57441;2u", {key(Type::key_press, 0x2A)}},
        {"\x1b[57448;5:3u", {key(Type::key_release, 0x1D)}},
        {"\x1b[13;1:3u", {key(Type::key_release, 0x1C)}},
        {"\x1b[127u\x1b[27u\x1b[9u",
         {key(Type::key_press, 0x0E), key(Type::key_press, 0x01), key(Type::key_press, 0x0F)}},
        {"\x1b[57399u\x1b[57414;1:3u", {key(Type::key_press, 0x52), key(Type::key_release, 0x1C)}},
        {"\x1b[1;1:3A", {key(Type::key_release, 0x48)}},
        {"\x1b[1;2:1D", {key(Type::key_press, 0x4B)}},
        {"\x1b[3;1:2~", {key(Type::key_repeat, 0x53)}},
        {"\x1b[24;1:3~", {key(Type::key_release, 0x58)}},
        // With the alternate keys and the text: the key's US place, the text in code page
        // 437 (ñ where ';' is, q where A is, é where 2 is), none with Ctrl, none for €.
        {"\x1b[241:209:59;1;241u", {key_with_text(0x27, "\xA4")}},
        {"\x1b[113::97;1;113u", {key_with_text(0x1E, "q")}},
        {"\x1b[233:201:50;1;233u", {key_with_text(0x03, "\x82")}},
        {"\x1b[97:65;2;65u", {key_with_text(0x1E, "A")}},
        {"\x1b[97;5;97u\x1b[97;3;97u", {key(Type::key_press, 0x1E), key(Type::key_press, 0x1E)}},
        {"\x1b[8364;1;8364u", {}},
        {"\x1b[8364::52;1;8364u", {key_with_text(0x05, "")}},
        {"\x1b[<0;10;5M", {mouse(0, 10, 5)}},
        {"\x1b[<2;300;100m", {mouse(2, 300, 100, true)}},
        {"\x1b[<35;1;1M", {mouse(35, 1, 1)}},
        {"\x1b[?11u", {flags}},
        // Nothing from what is no key, no report or too large.
        {"\x1b[<0;10M\x1b[<0;1;2;3M\x1b[<0;1;999999M\x1b[<0:1;1;1M", {}},
        {"\x1b[99999999u\x1b[12345u\x1b[200u\x1b[?1;2c\x1b[?u", {}},
    };
    for (const auto &c : cases) {
        std::string chars;
        EXPECT_EQ(events_of(c.typed, chars), c.events) << c.typed + 1;
        EXPECT_EQ(chars, "") << c.typed + 1;
    }
    std::string chars;
    EXPECT_TRUE(events_of("\x1b[A\x1b[1;5C\x1b[15~a", chars).empty());
    EXPECT_EQ(chars, "\xE0\x48\xE0\x4D" + std::string(1, '\0') + "\x3F" + "a")
        << "without an event type the legacy keys stay characters";
    chars.clear();
    EXPECT_TRUE(events_of("\x1b[241;1;241u\x1b[241u", chars).empty());
    EXPECT_EQ(chars, "\xA4") << "a key of no known place gives its text alone";
}

TEST(TerminalInput, CellsBecomeThePicturePixelsAtTheirMiddle) {
    const pc::TerminalFit fit = pc::fit_picture(80, 25);
    ASSERT_EQ(fit.left, 7);
    ASSERT_EQ(fit.cols, 66);
    ASSERT_EQ(fit.rows, 25);
    const struct {
        int col, row, x, y;
    } cases[] = {
        {8, 1, 2, 4}, {73, 25, 317, 196}, {41, 13, 162, 100}, {1, 1, 2, 4}, {80, 40, 317, 196},
    };
    for (const auto &c : cases) {
        auto p = pc::picture_pixel(fit, c.col, c.row);
        ASSERT_TRUE(p);
        EXPECT_EQ(*p, (std::pair{c.x, c.y})) << c.col << "," << c.row;
    }
    EXPECT_FALSE(pc::picture_pixel(pc::TerminalFit{}, 1, 1));
}

TEST(TerminalInput, ThePointerIsDrawnOverThePictureWhileShown) {
    pc::Frame frame{};
    for (bool shown : {false, true}) {
        frame.pointer = {shown, 160, 100};
        pc::TerminalRenderer r(pc::TerminalColours::direct);
        r.resize(80, 25);
        std::string out;
        r.render(frame, out);
        EXPECT_EQ(out.find("255;255;255") != std::string::npos, shown);
    }
}

// Long enough for a probe that starts under load.
constexpr Milliseconds patience{10000};

bool logged_in(const std::string &log, const std::string &line) {
    return eventually([&] { return read_text(log).find(line) != std::string::npos; }, patience);
}

// The probe in a tmux pane of 80 x 25, its log in the test's folder.
class Pane : public testing_support::TmuxPane {
  public:
    explicit Pane(const testing_support::TempFolder &folder)
        // The shell outlives a Ctrl-C that ends the probe: a trap, unlike an ignored
        // signal, is not handed down.
        : TmuxPane(folder.path(), 80, 25,
                   "trap true INT; env -u DISPLAY -u WAYLAND_DISPLAY PINCEL_DISPLAY=terminal "
                   "PROBE_LOG=" +
                       shell_quoted((folder.path() / "log.txt").string()) + " " +
                       shell_quoted(INPUT_PROBE_PATH) + "; exec sleep 600"),
          log_((folder.path() / "log.txt").string()) {}
    std::string log() { return read_text(log_); }
    bool logs(const std::string &line) { return logged_in(log_, line); }

  private:
    std::string log_;
};

TEST(TerminalInput, InTmuxKeysAreHeldUntilTheirRepeatStopsAndTheMouseIsInPicturePixels) {
    testing_support::TempFolder folder;
    Pane pane(folder);
    ASSERT_TRUE(pane.logs("ready\n")) << pane.log();
    EXPECT_NE(pane.log().find("mouse ffff\n"), std::string::npos);
    EXPECT_EQ(pane.flag("mouse_any_flag"), "1");
    EXPECT_EQ(pane.flag("mouse_sgr_flag"), "1");
    pane.run("send-keys Up");
    ASSERT_TRUE(pane.logs("up 1 left 0 a 0 shift 0 mouse 320 100 0\n")) << pane.log();
    EXPECT_TRUE(pane.logs("key e0\nkey 48\n")) << pane.log();
    // No repeat follows: the key goes up once the first repeat would have come.
    ASSERT_TRUE(pane.logs("up 0 left 0 a 0 shift 0 mouse 320 100 0\n")) << pane.log();
    // Another key ends the last one's hold at once.
    pane.run("send-keys Left a");
    EXPECT_TRUE(pane.logs("up 0 left 0 a 1 shift 0")) << pane.log();
    // The middle of cell 41, 13 is pixel 162, 100.
    pane.run("send-keys -l " + shell_quoted("\x1b[<0;41;13M"));
    EXPECT_TRUE(pane.logs("mouse 324 100 1\n")) << pane.log();
    pane.run("send-keys -l " + shell_quoted("\x1b[<32;73;25M"));
    EXPECT_TRUE(pane.logs("mouse 634 196 1\n")) << pane.log();
    pane.run("send-keys -l " + shell_quoted("\x1b[<0;73;25m"));
    EXPECT_TRUE(pane.logs("mouse 634 196 0\n")) << pane.log();
    pane.run("send-keys Escape");
    ASSERT_TRUE(pane.logs("done\n")) << pane.log();
    EXPECT_TRUE(eventually([&] { return pane.flag("mouse_any_flag") == "0"; }, patience));
    EXPECT_EQ(pane.flag("mouse_sgr_flag"), "0");
    EXPECT_EQ(pane.flag("alternate_on"), "0");
}

TEST(TerminalInput, InTmuxCtrlCTurnsTheMouseOffToo) {
    testing_support::TempFolder folder;
    Pane pane(folder);
    ASSERT_TRUE(pane.logs("ready\n")) << pane.log();
    EXPECT_EQ(pane.flag("mouse_any_flag"), "1");
    pane.run("send-keys C-c");
    EXPECT_TRUE(eventually([&] { return pane.flag("mouse_any_flag") == "0"; }, patience));
    EXPECT_EQ(pane.flag("mouse_sgr_flag"), "0");
    EXPECT_EQ(pane.flag("alternate_on"), "0");
}

// A terminal that answers the kitty protocol's question: presses and releases as they
// happen, Shift too, and Ctrl-C still ends the program with the modes put back.
TEST(TerminalInput, WithTheKittyProtocolReleasesCountAndCtrlCStillEnds) {
    testing_support::TempFolder folder;
    std::string log = (folder.path() / "log.txt").string();
    testing_support::PtyProcess p({INPUT_PROBE_PATH,
                                   folder.path().string(),
                                   {"PINCEL_DISPLAY=terminal", "PROBE_LOG=" + log, "TERM=xterm"}});
    ASSERT_TRUE(p.wait_for_output("\x1b[>31u\x1b[?u", Milliseconds{10000})) << p.output();
    ASSERT_TRUE(logged_in(log, "ready\n"));
    p.type("\x1b[?11u");
    p.type("\x1b[57441;2u\x1b[97;2u");
    auto logged = [&](const std::string &s) { return logged_in(log, s); };
    EXPECT_TRUE(logged("up 0 left 0 a 1 shift 1")) << read_text(log);
    EXPECT_TRUE(logged("key 41\n")) << read_text(log);
    // Held for as long as the terminal says, far past any typematic delay.
    std::this_thread::sleep_for(Milliseconds{900});
    std::string since = read_text(log).substr(read_text(log).find("key 41"));
    EXPECT_EQ(since.find(" a 0 "), std::string::npos) << read_text(log);
    p.type("\x1b[97;2:3u\x1b[57441;1:3u");
    EXPECT_TRUE(logged("up 0 left 0 a 0 shift 0")) << read_text(log);
    // A Spanish keyboard's ñ, and an AZERTY one's Q where a US keyboard has A.
    p.type("\x1b[241:209:59;1;241u\x1b[241:209:59;1:3u");
    EXPECT_TRUE(logged("key a4\n")) << read_text(log);
    p.type("\x1b[113::97;1;113u");
    EXPECT_TRUE(logged("up 0 left 0 a 1 shift 0")) << read_text(log);
    EXPECT_TRUE(logged("key 71\n")) << read_text(log);
    p.type("\x1b[113::97;1:3u");
    p.type("\x1b[57442;5u\x1b[99;5u");
    auto ending = p.wait_for_end(Milliseconds{10000});
    ASSERT_TRUE(ending);
    EXPECT_EQ(testing_support::describe(*ending), "killed by Interrupt");
    const std::string &out = p.output();
    size_t leave = out.rfind("\x1b[<u\x1b[?1006l\x1b[?1003l");
    ASSERT_NE(leave, std::string::npos);
    EXPECT_GT(leave, out.rfind("\x1b[>31u"));
}

}  // namespace
