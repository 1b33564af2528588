// Every way a viewer's run ends, in each state of its run and with each front end, in one
// matrix: a signal to its process group, Ctrl-C typed, a key typed, its terminal closed (with
// hangups taking their course or ignored as under nohup), its window closed or destroyed.
// Afterwards the terminal is as it was (its settings, the normal screen, the cursor shown,
// no input left for the shell), no window is left on the X server and nothing of the
// program runs on. And the leak checker over the viewers' failures with each front end.
#include <gtest/gtest.h>
#include <signal.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "support/pty_process.h"
#include "support/tmux_pane.h"
#include "support/viewer_fixtures.h"
#include "support/x_server.h"

namespace {

using namespace viewer_fixtures;
using fe::listing;
using fe::Manager;
using fe::XServer;
using testing_support::describe;
using testing_support::Ending;
using testing_support::eventually;
using testing_support::have_program;
using testing_support::Launch;
using testing_support::Milliseconds;
using testing_support::PtyProcess;
using testing_support::same_settings;

// A prompt or an ending comes at once; a showing takes two fades of about a second.
constexpr Milliseconds quick{5000};
constexpr Milliseconds showing{15000};

const std::string prompt = "\r\n\r\nPresione cualquier tecla para continuar...";

constexpr bool sanitized = PINCEL_SANITIZED;

// What the program left the terminal showing, from the private modes it set and reset:
// the alternate screen (47, 1047, 1049) and the cursor (25).
struct Modes {
    bool alternate = false;
    bool cursor_hidden = false;
};

Modes modes_after(std::string_view out) {
    Modes modes;
    for (size_t at = out.find("\x1b[?"); at != std::string_view::npos;
         at = out.find("\x1b[?", at + 1)) {
        size_t end = at + 3;
        while (end < out.size() && ((out[end] >= '0' && out[end] <= '9') || out[end] == ';')) end++;
        if (end >= out.size() || (out[end] != 'h' && out[end] != 'l')) continue;
        const bool set = out[end] == 'h';
        std::stringstream params(std::string(out.substr(at + 3, end - at - 3)));
        std::string mode;
        while (std::getline(params, mode, ';')) {
            if (mode == "47" || mode == "1047" || mode == "1049") modes.alternate = set;
            if (mode == "25") modes.cursor_hidden = !set;
        }
    }
    return modes;
}

// Nothing of the program's process group is left, not even a thread of it.
bool group_gone(pid_t group) {
    return kill(-group, 0) == -1 && errno == ESRCH;
}

enum class FrontEnd { none, terminal, window };

const char *setting_of(FrontEnd front_end) {
    switch (front_end) {
        case FrontEnd::none:
            return "none";
        case FrontEnd::terminal:
            return "terminal";
        case FrontEnd::window:
            return "window";
    }
    return "";
}

// One X server for each window manager a test program asks for, started at the first ask.
XServer *x_server(Manager manager) {
    static std::map<Manager, std::unique_ptr<XServer>> servers;
    if (!servers.contains(manager)) servers[manager] = XServer::start(800, 600, manager);
    return servers[manager].get();
}

// A window case is skipped only where there is no Xvfb, or no window manager it asks for.
void require_x_server(Manager manager) {
    if (!have_program("Xvfb")) GTEST_SKIP() << "Xvfb is not installed";
    if (!have_program("xdotool")) GTEST_SKIP() << "xdotool is not installed";
    if (manager == Manager::twm && !have_program("twm")) GTEST_SKIP() << "twm is not installed";
    if (manager == Manager::openbox && !have_program("openbox"))
        GTEST_SKIP() << "openbox is not installed";
    ASSERT_TRUE(x_server(manager)) << "Xvfb did not start";
}

// `program` in a folder of its own with `files`, run in a pseudo-terminal with a front end,
// a UTF-8 locale and a screenshot at the key wait in graphics mode, which tells the test
// that the fade-in is over. Sanitizer reports go to files in the folder.
class ViewerRun {
  public:
    ViewerRun(const char *program, const Files &files, FrontEnd front_end,
              Manager manager = Manager::none)
        : program_(program), front_end_(front_end), manager_(manager) {
        write_files(folder_, files);
    }

    // The X server a window run needs, or null when there is none to be had.
    XServer *x() const { return front_end_ == FrontEnd::window ? x_server(manager_) : nullptr; }

    // The program itself, or `wrapper` starting it, with `settings` (NAME=value) besides.
    Launch launch(const std::string &wrapper = "",
                  const std::vector<std::string> &settings = {}) const {
        const std::string reports = (folder_.path() / "sanitizer").string();
        Launch launch{
            wrapper.empty() ? program_ : wrapper,
            folder_.path().string(),
            {std::string("PINCEL_DISPLAY=") + setting_of(front_end_), "TERM=xterm-256color",
             "COLORTERM=truecolor", "LC_ALL=C.UTF-8", "PINCEL_SCREENSHOT=" + shot().string(),
             // A test may preload its own allocator ahead of the sanitizer's runtime.
             "ASAN_OPTIONS=detect_leaks=1:verify_asan_link_order=0:log_path=" + reports,
             "UBSAN_OPTIONS=print_stacktrace=1:log_path=" + reports}};
        if (!wrapper.empty()) launch.environment.push_back("SIGNAL_TEST_PROGRAM=" + program_);
        if (XServer *server = x()) {
            launch.environment.push_back("DISPLAY=" + server->display());
            if (manager_ != Manager::none) {
                // Under a window manager SDL draws as on a desktop, and the leak checker is
                // off, as the window manager tests have it: openbox, on a busy machine,
                // sometimes never shows a window drawn by SDL's software renderer into its
                // own framebuffer.
                launch.environment.push_back("LSAN_OPTIONS=detect_leaks=0");
            } else {
                // What SDL's video brings along keeps blocks of its own to the end: D-Bus is
                // suppressed by name, and the GL driver, unloaded before the leak check can
                // name it, is left out by drawing with SDL's software renderer.
                launch.environment.push_back(
                    "LSAN_OPTIONS=print_suppressions=0:suppressions=" PINCEL_SOURCE_DIR
                    "/tests/support/lsan.supp");
                launch.environment.push_back("SDL_RENDER_DRIVER=software");
                launch.environment.push_back("SDL_FRAMEBUFFER_ACCELERATION=0");
            }
        }
        launch.environment.insert(launch.environment.end(), settings.begin(), settings.end());
        return launch;
    }

    std::filesystem::path shot() const { return folder_.path() / "shot.png"; }
    bool shown() const { return std::filesystem::exists(shot()); }

    // What the sanitizers reported, file by file; empty when they said nothing.
    std::string reports() const {
        std::string text;
        for (const auto &entry : std::filesystem::directory_iterator(folder_.path())) {
            if (entry.path().filename().string().starts_with("sanitizer")) {
                const std::vector<uint8_t> bytes = read_file(entry.path());
                text += entry.path().filename().string() + ":\n" +
                        std::string(bytes.begin(), bytes.end());
            }
        }
        return text;
    }

    // The program's windows on the X server, those on show only when `viewable`.
    std::vector<fe::WindowInfo> windows_of(pid_t pid, bool viewable) const {
        std::vector<fe::WindowInfo> mine;
        for (const fe::WindowInfo &w : x()->windows()) {
            const bool its_own = w.pid == pid || w.title == program_name();
            if (its_own && (w.viewable || !viewable)) mine.push_back(w);
        }
        return mine;
    }

    std::string program_name() const { return std::filesystem::path(program_).filename().string(); }

  private:
    std::string program_;
    FrontEnd front_end_;
    Manager manager_;
    TempFolder folder_;
};

void reach_prompt(PtyProcess &program) {
    ASSERT_TRUE(program.wait_for_output(prompt, quick)) << program.output();
    ASSERT_TRUE(program.wait_for_key_mode(quick)) << "not waiting for a key";
}

void reach_key_wait(PtyProcess &program, const ViewerRun &run) {
    ASSERT_TRUE(program.wait_until([&] { return run.shown(); }, showing)) << "no screenshot";
    ASSERT_TRUE(program.wait_for_key_mode(quick)) << "not waiting for a key";
}

const char *front_end_names[] = {"None", "Terminal", "Window"};

// The states a viewer can be ended in: its text prompt, the fade-in, the key wait with the
// picture shown, and the fade-out after that key.
enum class State { prompt, fade, key_wait, fade_out };

// How it is ended: a signal to its process group; Ctrl-C typed, which the terminal turns
// into SIGINT outside a key wait and gives as a key at one; a key typed where the front end
// takes keys (the window once it is on show), and again at the next wait; its terminal
// closed, with hangups taking their usual course or ignored as under nohup; its window
// closed as by its close button, or destroyed from outside as by xdotool.
enum class Way {
    sigint,
    sigterm,
    sighup,
    ctrl_c,
    key,
    hang_up,
    hang_up_ignored,
    window_closed,
    window_destroyed
};

// The ways a person can take at this point: the window's only while it is on show, which
// it is from mode 0x13 on.
bool exists(FrontEnd front_end, State state, Way way) {
    const bool window_way = way == Way::window_closed || way == Way::window_destroyed;
    return !window_way || (front_end == FrontEnd::window && state != State::prompt);
}

struct EndingCase {
    const Viewer *viewer;
    FrontEnd front_end;
    State state;
    Way way;
    Manager manager = Manager::none;
    bool in_tmux = false;  // the terminal a tmux pane, not the test's own pseudo-terminal
};

std::string name_of(const EndingCase &c) {
    const char *states[] = {"AtThePrompt", "InTheFade", "AtTheKeyWait", "InTheFadeOut"};
    const char *ways[] = {"Sigint", "Sigterm",       "Sighup",       "CtrlC",          "Key",
                          "HangUp", "HangUpIgnored", "WindowClosed", "WindowDestroyed"};
    const char *managers[] = {"UnderOwnManager", "", "UnderTwm", "UnderOpenbox"};
    return case_name(*c.viewer) + front_end_names[static_cast<int>(c.front_end)] +
           states[static_cast<int>(c.state)] + ways[static_cast<int>(c.way)] +
           managers[static_cast<int>(c.manager)] + (c.in_tmux ? "InTmux" : "");
}

void PrintTo(const EndingCase &c, std::ostream *os) {
    *os << name_of(c);
}

// Every case that exists, each with one viewer: the three take their turns, as they reach
// their endings by the same calls (the prompt's key wait, SetMode, FadeIn, the key wait,
// FadeOut) and differ only in the picture they load before. A window that is destroyed from
// outside is destroyed under each window manager too, as a manager keeps a frame of its own
// around it. The signals come to the terminal front end in a tmux pane too, where a real
// terminal shows what the ending left on it, even in the middle of a frame; the other ways
// end by one of these signals (Ctrl-C outside a wait, a hang-up) or by the course's end
// (viewer_terminal_test.cpp ends each of its showings in tmux), and a closed pane leaves
// nothing to look at.
std::vector<EndingCase> ending_cases() {
    std::vector<EndingCase> cases;
    // Each viewer in turn along every row and column of the matrix.
    auto turn = [](auto... dimensions) {
        return &viewers()[(static_cast<size_t>(dimensions) + ...) % viewers().size()];
    };
    for (FrontEnd front_end : {FrontEnd::none, FrontEnd::terminal, FrontEnd::window}) {
        for (State state : {State::prompt, State::fade, State::key_wait, State::fade_out}) {
            for (Way way :
                 {Way::sigint, Way::sigterm, Way::sighup, Way::ctrl_c, Way::key, Way::hang_up,
                  Way::hang_up_ignored, Way::window_closed, Way::window_destroyed}) {
                if (!exists(front_end, state, way)) continue;
                cases.push_back({turn(front_end, state, way), front_end, state, way});
                const bool signal = way == Way::sigint || way == Way::sigterm || way == Way::sighup;
                if (front_end == FrontEnd::terminal && signal) {
                    cases.push_back(
                        {turn(state, way, 1), front_end, state, way, Manager::none, true});
                }
                if (way == Way::window_destroyed && state == State::key_wait) {
                    for (Manager manager : {Manager::twm, Manager::openbox, Manager::own})
                        cases.push_back(
                            {turn(state, way, manager), front_end, state, way, manager});
                }
            }
        }
    }
    return cases;
}

class ViewerEnding : public testing::TestWithParam<EndingCase> {
  protected:
    void SetUp() override {
        if (GetParam().front_end == FrontEnd::window) require_x_server(GetParam().manager);
    }

    // Brings the program from its prompt to the state of the case.
    static void reach(PtyProcess &program, const ViewerRun &run, State state) {
        if (state == State::prompt) return;
        program.type("x");
        // Each fade takes about 0.9 s.
        if (state == State::fade) {
            program.pause(Milliseconds{300});
            ASSERT_TRUE(program.running()) << "ended in the fade-in";
            ASSERT_FALSE(run.shown()) << "the fade-in was over already";
            return;
        }
        ASSERT_NO_FATAL_FAILURE(reach_key_wait(program, run));
        if (state == State::fade_out) {
            program.type("y");
            program.pause(Milliseconds{300});
            ASSERT_TRUE(program.running()) << "ended in the fade-out";
        }
    }

    // The front end really shows what the state should: otherwise nothing would be left
    // behind for the ending to clean up. The window on show, once there is one.
    static unsigned long expect_front_end(PtyProcess &program, const ViewerRun &run,
                                          FrontEnd front_end, State state) {
        const bool graphics = state != State::prompt;
        if (front_end == FrontEnd::terminal) {
            const Modes modes = modes_after(program.output());
            EXPECT_EQ(modes.alternate, graphics);
            EXPECT_EQ(modes.cursor_hidden, graphics);
        } else if (front_end == FrontEnd::window) {
            // The window is made hidden with the machine and shown with mode 0x13, by a
            // window manager that may take its time on a busy machine.
            std::vector<fe::WindowInfo> windows;
            EXPECT_TRUE(eventually(
                [&] { return !(windows = run.windows_of(program.pid(), graphics)).empty(); },
                showing))
                << (graphics ? "no window on show\n" : "no window\n")
                << listing(run.x()->windows());
            if (graphics && !windows.empty()) return windows.front().id;
        }
        return 0;
    }
};

// The viewer in a pane with the terminal front end, brought to the state and sent the signal
// of the case. Afterwards the pane is back on its normal screen with the viewer's text as it
// was, the cursor shown and no colour left on, the terminal's settings are as they were, and
// the shell sees the signal in the exit status.
void end_in_tmux(const EndingCase &c) {
    if (!have_program("tmux")) GTEST_SKIP() << "tmux is not installed";
    TempFolder folder;
    write_files(folder, c.viewer->showing());
    const std::filesystem::path shot = folder.path() / "shot.png";
    testing_support::ProgramPane pane(
        folder.path(), c.viewer->program, 100, 40,
        {"PINCEL_DISPLAY=terminal", "TERM=screen", "COLORTERM=truecolor", "LC_ALL=C.UTF-8",
         "PINCEL_SCREENSHOT=" + shot.string()});
    ASSERT_TRUE(eventually([&] { return pane.shows("continuar..."); }, showing)) << pane.text();
    std::string before = pane.text();
    before.erase(before.find_last_not_of('\n') + 1);
    auto running = [&] { return kill(pane.pid(), 0) == 0; };
    if (c.state != State::prompt) {
        pane.run("send-keys x");
        if (c.state == State::fade) {
            ASSERT_TRUE(eventually([&] { return pane.flag("alternate_on") == "1"; }, quick));
            ASSERT_FALSE(std::filesystem::exists(shot)) << "the fade-in was over already";
        } else {
            ASSERT_TRUE(eventually([&] { return std::filesystem::exists(shot); }, showing))
                << "no screenshot";
        }
        if (c.state == State::fade_out) {
            pane.run("send-keys y");
            std::this_thread::sleep_for(Milliseconds{300});
            ASSERT_TRUE(running()) << "ended in the fade-out";
        }
        EXPECT_EQ(pane.flag("alternate_on"), "1");
        EXPECT_EQ(pane.flag("cursor_flag"), "0");
    }
    const int sig = c.way == Way::sigint ? SIGINT : c.way == Way::sigterm ? SIGTERM : SIGHUP;
    ASSERT_EQ(kill(pane.pid(), sig), 0);
    ASSERT_TRUE(eventually([&] { return pane.shows("rc="); }, showing)) << pane.text();
    // The signal is raised again after the terminal is put back: the shell sees it.
    EXPECT_TRUE(pane.shows("rc=" + std::to_string(128 + sig))) << pane.text();
    EXPECT_EQ(pane.flag("alternate_on"), "0");
    EXPECT_EQ(pane.flag("cursor_flag"), "1");
    const std::string now = pane.text();
    EXPECT_EQ(now.substr(0, before.size()), before) << now;
    EXPECT_EQ(pane.with_escapes().find("8;2;"), std::string::npos);
    EXPECT_EQ(pane.with_escapes().find("8;5;"), std::string::npos);
    ASSERT_TRUE(eventually([&] { return !pane.settings_after().empty(); }, quick));
    EXPECT_EQ(pane.settings_after(), pane.settings_before());
}

TEST_P(ViewerEnding, LeavesTheTerminalAsItWasAndNoWindowBehind) {
    const EndingCase &c = GetParam();
    if (c.in_tmux) return end_in_tmux(c);
    ViewerRun run(c.viewer->program, c.viewer->showing(), c.front_end, c.manager);
    const bool ignoring = c.way == Way::hang_up_ignored;
    PtyProcess program(run.launch(ignoring ? SIGNAL_NOHUP_PATH : ""));
    ASSERT_NO_FATAL_FAILURE(reach_prompt(program));
    ASSERT_NO_FATAL_FAILURE(reach(program, run, c.state));
    const unsigned long window = expect_front_end(program, run, c.front_end, c.state);
    const std::string before = program.output();

    const bool waiting = c.state == State::prompt || c.state == State::key_wait;
    // Its course runs to its end unless a signal cuts it short.
    Ending expected{false, 0, 0};
    // A key where the front end takes them: the window's once it is on show.
    auto type_key = [&](unsigned long shown_in) {
        if (shown_in != 0) {
            ASSERT_TRUE(run.x()->type(shown_in, "k"));
        } else {
            program.type("k");
        }
    };
    switch (c.way) {
        case Way::sigint:
            expected = {true, 0, SIGINT};
            program.signal_group(SIGINT);
            break;
        case Way::sigterm:
            expected = {true, 0, SIGTERM};
            program.signal_group(SIGTERM);
            break;
        case Way::sighup:
            expected = {true, 0, SIGHUP};
            program.signal_group(SIGHUP);
            break;
        case Way::ctrl_c:
            // Typed on the terminal: a key at a wait, the interrupt outside one.
            if (!waiting) expected = {true, 0, SIGINT};
            program.type("\x03");
            if (c.state == State::prompt) {
                ASSERT_NO_FATAL_FAILURE(reach_key_wait(program, run));
                program.type("\x03");
            }
            break;
        case Way::key:
            // A key typed in the fade-in is the key wait's after it.
            ASSERT_NO_FATAL_FAILURE(type_key(window));
            if (c.state == State::prompt) {
                ASSERT_NO_FATAL_FAILURE(reach_key_wait(program, run));
                ASSERT_NO_FATAL_FAILURE(
                    type_key(expect_front_end(program, run, c.front_end, State::key_wait)));
            }
            break;
        case Way::hang_up:
            expected = {true, 0, SIGHUP};
            program.hang_up();
            break;
        case Way::hang_up_ignored:
            // No key can come from the terminal any more: every wait returns. A window on
            // show outlives its terminal and waits for its own keys, until it is closed.
            program.hang_up();
            if (c.front_end == FrontEnd::window && c.state != State::fade_out) {
                ASSERT_TRUE(eventually([&] { return run.shown(); }, showing)) << "no screenshot";
                const unsigned long own = run.x()->find_window(run.program_name(), showing);
                ASSERT_NE(own, 0u) << listing(run.x()->windows());
                // Longer than the fade-out a returned wait would start.
                EXPECT_FALSE(eventually([&] { return !program.running(); }, Milliseconds{1500}))
                    << "did not wait for its window";
                run.x()->close_window(own);
            }
            break;
        case Way::window_closed:
            run.x()->close_window(window);
            break;
        case Way::window_destroyed:
            ASSERT_TRUE(run.x()->destroy_window(window));
            break;
    }
    const auto ending = program.wait_for_end(expected.signalled ? quick : showing);
    ASSERT_TRUE(ending) << "still running";
    EXPECT_EQ(describe(*ending), describe(expected));
    EXPECT_TRUE(group_gone(program.pid())) << "something of it still runs";

    // A course that runs to its end passes its key wait in graphics mode.
    if (!expected.signalled) {
        EXPECT_TRUE(run.shown()) << "no screenshot";
    }

    // A terminal that has gone away has nothing left to restore.
    const bool hung_up = c.way == Way::hang_up || c.way == Way::hang_up_ignored;
    if (!hung_up) {
        EXPECT_TRUE(same_settings(program.settings_before(), program.settings()));
        // Nothing takes a key after the last wait: one typed on the terminal in the
        // fade-out is the shell's, as any typed ahead.
        const bool for_the_shell = c.way == Way::key && c.state == State::fade_out && window == 0;
        EXPECT_EQ(program.unread_input(), for_the_shell ? 1 : 0) << "bytes left over for the shell";
        const Modes modes = modes_after(program.output());
        EXPECT_FALSE(modes.alternate) << "left on the alternate screen";
        EXPECT_FALSE(modes.cursor_hidden) << "left with the cursor hidden";
    }
    // With no front end an ending writes nothing but the text mode's clearing at the end of
    // the course: the viewer's text stays as it was.
    if (c.front_end == FrontEnd::none && !hung_up) {
        EXPECT_EQ(program.output(), before + (expected.signalled ? "" : "\x1b[H\x1b[2J"));
    }
    if (c.front_end == FrontEnd::window) {
        // A window manager's own windows stay; the program's do not.
        EXPECT_TRUE(eventually(
            [&] {
                return c.manager == Manager::none ? run.x()->windows().empty()
                                                  : run.windows_of(program.pid(), false).empty();
            },
            showing))
            << listing(run.x()->windows());
        EXPECT_EQ(program.output().find("X Error"), std::string::npos) << program.output();
    }
    EXPECT_EQ(run.reports(), "");
}

INSTANTIATE_TEST_SUITE_P(Viewers, ViewerEnding, testing::ValuesIn(ending_cases()),
                         [](const auto &info) { return name_of(info.param); });

// The viewers' failures under the leak checker, with each front end: a missing file and no
// memory for the picture. Each ends by itself with status 1, its message, the terminal as it
// was, and the sanitizers silent. (Their showings under the leak checker are the key's
// endings above.) viewer_test.cpp has the headless failures of every kind, but its
// out-of-memory cases cannot run sanitized.
enum class Path { missing_file, out_of_memory };

struct LeakCase {
    const Viewer *viewer;
    FrontEnd front_end;
    Path path;
};

std::string name_of(const LeakCase &c) {
    const char *paths[] = {"WithoutItsFile", "OutOfMemory"};
    return case_name(*c.viewer) + front_end_names[static_cast<int>(c.front_end)] +
           paths[static_cast<int>(c.path)];
}

void PrintTo(const LeakCase &c, std::ostream *os) {
    *os << name_of(c);
}

std::vector<LeakCase> leak_cases() {
    std::vector<LeakCase> cases;
    for (const Viewer &viewer : viewers()) {
        for (FrontEnd front_end : {FrontEnd::none, FrontEnd::terminal, FrontEnd::window}) {
            for (Path path : {Path::missing_file, Path::out_of_memory}) {
                // The window's libraries are loaded at run time, and the leak checker takes
                // the loader's own blocks for leaks once they come through the preload.
                if (front_end == FrontEnd::window && path == Path::out_of_memory) continue;
                cases.push_back({&viewer, front_end, path});
            }
        }
    }
    return cases;
}

class ViewerLeaks : public testing::TestWithParam<LeakCase> {
  protected:
    void SetUp() override {
        if (GetParam().front_end == FrontEnd::window) require_x_server(Manager::none);
        if (GetParam().path == Path::out_of_memory && !sanitized)
            GTEST_SKIP() << "viewer_test.cpp has these without the sanitizers";
    }
};

TEST_P(ViewerLeaks, EndsByItselfWithNothingLeftOver) {
    const LeakCase &c = GetParam();
    const Viewer &viewer = *c.viewer;
    // Without its files, in a folder of its own.
    ViewerRun run(viewer.program, c.path == Path::missing_file ? Files{} : viewer.showing(),
                  c.front_end);
    std::vector<std::string> settings;
    if (c.path == Path::out_of_memory) {
        settings = {std::string("LD_PRELOAD=") + FAILING_MALLOC_PATH,
                    "PINCEL_TEST_FAILING_SIZE=" + std::to_string(viewer.block)};
    }
    PtyProcess program(run.launch("", settings));
    const auto ending = program.wait_for_end(showing);
    ASSERT_TRUE(ending) << "still running";
    EXPECT_EQ(describe(*ending), "exit status 1");
    const std::string message = c.path == Path::missing_file ? "\r\nNo se encontro el archivo "
                                                             : on_terminal(viewer.no_room);
    EXPECT_NE(program.output().find(message), std::string::npos) << program.output();
    EXPECT_EQ(run.reports(), "");
    EXPECT_TRUE(same_settings(program.settings_before(), program.settings()));
    const Modes modes = modes_after(program.output());
    EXPECT_FALSE(modes.alternate);
    EXPECT_FALSE(modes.cursor_hidden);
    if (c.front_end == FrontEnd::window) {
        EXPECT_TRUE(eventually([&] { return run.x()->windows().empty(); }, quick))
            << listing(run.x()->windows());
    }
}

INSTANTIATE_TEST_SUITE_P(Viewers, ViewerLeaks, testing::ValuesIn(leak_cases()),
                         [](const auto &info) { return name_of(info.param); });

// The checks above would see a leak: a program that loses the block recuadro loads is
// reported through the same settings.
TEST(LeakCheck, SeesABlockThatIsLost) {
    if (!sanitized) GTEST_SKIP() << "no leak checker in this build";
    ViewerRun run(LEAK_PROBE_PATH, viewer("recuadro").showing(), FrontEnd::none);
    PtyProcess program(run.launch());
    const auto ending = program.wait_for_end(quick);
    ASSERT_TRUE(ending) << "still running";
    EXPECT_NE(describe(*ending), "exit status 0");
    EXPECT_NE(run.reports().find("LeakSanitizer: detected memory leaks"), std::string::npos)
        << run.reports();
}

}  // namespace
