// The viewers ended from outside: by SIGINT, SIGTERM or SIGHUP, or by their terminal going
// away, at the text prompt, in the fade-in, at the key wait in graphics mode and in the
// fade-out, with each front end. Afterwards the terminal is as it was (its settings, the
// normal screen, the cursor shown), no window is left on the X server and nothing of the
// program runs on. And the leak checker over the viewers' showings and failures with each
// front end.
#include <gtest/gtest.h>
#include <signal.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "support/pty_process.h"
#include "support/viewer_fixtures.h"
#include "support/x_server.h"

namespace {

using namespace viewer_fixtures;
using fe::listing;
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

struct Viewer {
    std::string name;
    const char *program;
    Files files;
    size_t block;         // the size of the block that holds its picture
    std::string no_room;  // its message when that block cannot be had
};

const std::vector<Viewer> &viewers() {
    static const std::vector<Viewer> all = [] {
        const Picture screen = make_picture(320, 200);
        return std::vector<Viewer>{
            {"Crudo",
             crudo,
             {{"present.raw", raw_of(screen)}, {"present.pal", pal_of(screen)}},
             64000,
             "\nMemoria insuficiente\n"},
            {"Pantalla",
             pantalla,
             {{"eyes.pcx", pcx_of(make_picture(200, 120))}},
             64000,
             "\nMemoria insuficiente\n"},
            {"Recuadro",
             recuadro,
             {{"toast.pcx", pcx_of(make_picture(101, 51))}},
             4 + 101 * 51,
             "\nMemoria insuficiente al cargar la imagen\n"},
        };
    }();
    return all;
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

// One X server for each test program, started by the first test that needs it.
std::unique_ptr<XServer> &x_server() {
    static std::unique_ptr<XServer> server;
    static bool tried = false;
    if (!tried) {
        tried = true;
        server = XServer::start(800, 600, fe::Manager::none);
    }
    return server;
}

// A window case is skipped only where there is no Xvfb at all.
void require_x_server() {
    if (!have_program("Xvfb")) GTEST_SKIP() << "Xvfb is not installed";
    ASSERT_TRUE(x_server()) << "Xvfb did not start";
}

// A viewer in a folder of its own with its picture, run in a pseudo-terminal with a front
// end, a UTF-8 locale and a screenshot at the key wait in graphics mode, which tells the
// test that the fade-in is over. Sanitizer reports go to files in the folder.
class ViewerRun {
  public:
    ViewerRun(const Viewer &viewer, FrontEnd front_end) : viewer_(viewer), front_end_(front_end) {
        write_files(folder_, viewer.files);
    }

    // The X server a window run needs, or null when there is none to be had.
    XServer *x() const { return front_end_ == FrontEnd::window ? x_server().get() : nullptr; }

    // The viewer itself, or `wrapper` starting it, with `settings` (NAME=value) besides.
    Launch launch(const std::string &wrapper = "",
                  const std::vector<std::string> &settings = {}) const {
        const std::string reports = (folder_.path() / "sanitizer").string();
        Launch launch{
            wrapper.empty() ? viewer_.program : wrapper,
            folder_.path().string(),
            {std::string("PINCEL_DISPLAY=") + setting_of(front_end_), "TERM=xterm-256color",
             "COLORTERM=truecolor", "LC_ALL=C.UTF-8", "PINCEL_SCREENSHOT=" + shot().string(),
             // A test may preload its own allocator ahead of the sanitizer's runtime.
             "ASAN_OPTIONS=detect_leaks=1:verify_asan_link_order=0:log_path=" + reports,
             "UBSAN_OPTIONS=print_stacktrace=1:log_path=" + reports}};
        if (!wrapper.empty())
            launch.environment.push_back(std::string("SIGNAL_TEST_PROGRAM=") + viewer_.program);
        if (XServer *server = x()) {
            launch.environment.push_back("DISPLAY=" + server->display());
            // What SDL's video brings along keeps blocks of its own to the end: D-Bus is
            // suppressed by name, and the GL driver, unloaded before the leak check can name
            // it, is left out by drawing with SDL's software renderer.
            launch.environment.push_back(
                "LSAN_OPTIONS=print_suppressions=0:suppressions=" PINCEL_SOURCE_DIR
                "/tests/support/lsan.supp");
            launch.environment.push_back("SDL_RENDER_DRIVER=software");
            launch.environment.push_back("SDL_FRAMEBUFFER_ACCELERATION=0");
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

    std::string program_name() const {
        return std::filesystem::path(viewer_.program).filename().string();
    }

  private:
    const Viewer &viewer_;
    FrontEnd front_end_;
    TempFolder folder_;
};

void reach_prompt(PtyProcess &program) {
    ASSERT_TRUE(program.wait_for_output(prompt, quick)) << program.output();
    ASSERT_TRUE(program.wait_for_key_mode(quick)) << "not waiting for a key";
}

// The states a viewer can be ended in: its text prompt, the fade-in, the key wait with the
// picture shown, and the fade-out after that key.
enum class State { prompt, fade, key_wait, fade_out };

// How it is ended: a signal to its process group; Ctrl-C typed, which the terminal turns into
// SIGINT outside a key wait; or its terminal closed, with hangups taking their usual course
// or ignored as under nohup.
enum class Way { sigint, sigterm, sighup, ctrl_c, hang_up, hang_up_ignored };

struct EndingCase {
    size_t viewer;
    FrontEnd front_end;
    State state;
    Way way;
};

std::string name_of(const EndingCase &c) {
    const char *front_ends[] = {"None", "Terminal", "Window"};
    const char *states[] = {"AtThePrompt", "InTheFade", "AtTheKeyWait", "InTheFadeOut"};
    const char *ways[] = {"Sigint", "Sigterm", "Sighup", "CtrlC", "HangUp", "HangUpIgnored"};
    return viewers()[c.viewer].name + front_ends[static_cast<int>(c.front_end)] +
           states[static_cast<int>(c.state)] + ways[static_cast<int>(c.way)];
}

void PrintTo(const EndingCase &c, std::ostream *os) {
    *os << name_of(c);
}

std::vector<EndingCase> ending_cases() {
    std::vector<EndingCase> cases;
    for (size_t viewer = 0; viewer < viewers().size(); viewer++) {
        for (FrontEnd front_end : {FrontEnd::none, FrontEnd::terminal, FrontEnd::window}) {
            for (State state : {State::prompt, State::fade, State::key_wait, State::fade_out}) {
                for (Way way : {Way::sigint, Way::sigterm, Way::sighup, Way::ctrl_c, Way::hang_up,
                                Way::hang_up_ignored}) {
                    // viewer_test.cpp has the headless fade with every signal and with Ctrl-C,
                    // SIGTERM at the headless key wait, and Ctrl-C as a key at the waits.
                    const bool waiting = state == State::prompt || state == State::key_wait;
                    if (way == Way::ctrl_c && waiting) continue;
                    if (front_end == FrontEnd::none && state == State::fade &&
                        way != Way::hang_up && way != Way::hang_up_ignored)
                        continue;
                    if (front_end == FrontEnd::none && state == State::key_wait &&
                        way == Way::sigterm)
                        continue;
                    // A window outlives its terminal by design: its keys still end the waits.
                    if (front_end == FrontEnd::window && way == Way::hang_up_ignored) continue;
                    cases.push_back({viewer, front_end, state, way});
                }
            }
        }
    }
    return cases;
}

class ViewerEnding : public testing::TestWithParam<EndingCase> {
  protected:
    void SetUp() override {
        if (GetParam().front_end == FrontEnd::window) require_x_server();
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
        ASSERT_TRUE(program.wait_until([&] { return run.shown(); }, showing)) << "no screenshot";
        ASSERT_TRUE(program.wait_for_key_mode(quick)) << "not waiting for a key";
        if (state == State::fade_out) {
            program.type("y");
            program.pause(Milliseconds{300});
            ASSERT_TRUE(program.running()) << "ended in the fade-out";
        }
    }

    // The front end really shows what the state should: otherwise nothing would be left
    // behind for the ending to clean up.
    static void expect_front_end(PtyProcess &program, const ViewerRun &run, FrontEnd front_end,
                                 State state) {
        const bool graphics = state != State::prompt;
        if (front_end == FrontEnd::terminal) {
            const Modes modes = modes_after(program.output());
            EXPECT_EQ(modes.alternate, graphics);
            EXPECT_EQ(modes.cursor_hidden, graphics);
        } else if (front_end == FrontEnd::window) {
            // The window is made hidden with the machine and shown with mode 0x13.
            EXPECT_TRUE(
                eventually([&] { return !run.windows_of(program.pid(), graphics).empty(); }, quick))
                << (graphics ? "no window on show\n" : "no window\n")
                << listing(run.x()->windows());
        }
    }
};

TEST_P(ViewerEnding, LeavesTheTerminalAsItWasAndNoWindowBehind) {
    const EndingCase &c = GetParam();
    ViewerRun run(viewers()[c.viewer], c.front_end);
    const bool ignoring = c.way == Way::hang_up_ignored;
    PtyProcess program(run.launch(ignoring ? SIGNAL_NOHUP_PATH : ""));
    ASSERT_NO_FATAL_FAILURE(reach_prompt(program));
    ASSERT_NO_FATAL_FAILURE(reach(program, run, c.state));
    ASSERT_NO_FATAL_FAILURE(expect_front_end(program, run, c.front_end, c.state));

    Ending expected{true, 0, SIGHUP};
    switch (c.way) {
        case Way::sigint:
            expected.signal = SIGINT;
            program.signal_group(SIGINT);
            break;
        case Way::sigterm:
            expected.signal = SIGTERM;
            program.signal_group(SIGTERM);
            break;
        case Way::sighup:
            program.signal_group(SIGHUP);
            break;
        case Way::ctrl_c:
            expected.signal = SIGINT;
            program.type("\x03");
            break;
        case Way::hang_up:
            program.hang_up();
            break;
        case Way::hang_up_ignored:
            // No key can come any more: every wait returns and the course runs to its end.
            expected = {false, 0, 0};
            program.hang_up();
            break;
    }
    const auto ending = program.wait_for_end(ignoring ? showing : quick);
    ASSERT_TRUE(ending) << "still running";
    EXPECT_EQ(describe(*ending), describe(expected));
    EXPECT_TRUE(group_gone(program.pid())) << "something of it still runs";

    // A terminal that has gone away has nothing left to restore.
    if (c.way != Way::hang_up && c.way != Way::hang_up_ignored) {
        EXPECT_TRUE(same_settings(program.settings_before(), program.settings()));
        const Modes modes = modes_after(program.output());
        EXPECT_FALSE(modes.alternate) << "left on the alternate screen";
        EXPECT_FALSE(modes.cursor_hidden) << "left with the cursor hidden";
    }
    if (c.front_end == FrontEnd::window) {
        EXPECT_TRUE(eventually([&] { return run.x()->windows().empty(); }, quick))
            << listing(run.x()->windows());
    }
    EXPECT_EQ(run.reports(), "");
}

INSTANTIATE_TEST_SUITE_P(Viewers, ViewerEnding, testing::ValuesIn(ending_cases()),
                         [](const auto &info) { return name_of(info.param); });

// The viewers' own ways to their end under the leak checker, with each front end: a
// complete showing, a missing file and no memory for the picture. Each ends by itself with
// its status, the terminal as it was, and the sanitizers silent. viewer_test.cpp has the
// headless failures of every kind, but its out-of-memory cases cannot run sanitized.
enum class Path { showing, missing_file, out_of_memory };

struct LeakCase {
    size_t viewer;
    FrontEnd front_end;
    Path path;
};

std::string name_of(const LeakCase &c) {
    const char *front_ends[] = {"None", "Terminal", "Window"};
    const char *paths[] = {"Showing", "WithoutItsFile", "OutOfMemory"};
    return viewers()[c.viewer].name + front_ends[static_cast<int>(c.front_end)] +
           paths[static_cast<int>(c.path)];
}

void PrintTo(const LeakCase &c, std::ostream *os) {
    *os << name_of(c);
}

std::vector<LeakCase> leak_cases() {
    std::vector<LeakCase> cases;
    for (size_t viewer = 0; viewer < viewers().size(); viewer++) {
        for (FrontEnd front_end : {FrontEnd::none, FrontEnd::terminal, FrontEnd::window}) {
            for (Path path : {Path::showing, Path::missing_file, Path::out_of_memory}) {
                // The window's libraries are loaded at run time, and the leak checker takes
                // the loader's own blocks for leaks once they come through the preload.
                if (front_end == FrontEnd::window && path == Path::out_of_memory) continue;
                cases.push_back({viewer, front_end, path});
            }
        }
    }
    return cases;
}

class ViewerLeaks : public testing::TestWithParam<LeakCase> {
  protected:
    void SetUp() override {
        if (GetParam().front_end == FrontEnd::window) require_x_server();
        if (GetParam().path == Path::out_of_memory && !sanitized)
            GTEST_SKIP() << "viewer_test.cpp has these without the sanitizers";
    }
};

TEST_P(ViewerLeaks, EndsByItselfWithNothingLeftOver) {
    const LeakCase &c = GetParam();
    const Viewer &viewer = viewers()[c.viewer];
    // Without its files, in a folder of its own.
    const Viewer bare{viewer.name, viewer.program, {}, viewer.block, viewer.no_room};
    ViewerRun run(c.path == Path::missing_file ? bare : viewer, c.front_end);
    std::vector<std::string> settings;
    if (c.path == Path::out_of_memory) {
        settings = {std::string("LD_PRELOAD=") + FAILING_MALLOC_PATH,
                    "PINCEL_TEST_FAILING_SIZE=" + std::to_string(viewer.block)};
    }
    PtyProcess program(run.launch("", settings));
    if (c.path == Path::showing) {
        ASSERT_NO_FATAL_FAILURE(reach_prompt(program));
        program.type("x");
        ASSERT_TRUE(program.wait_until([&] { return run.shown(); }, showing)) << "no screenshot";
        ASSERT_TRUE(program.wait_for_key_mode(quick)) << "not waiting for a key";
        program.type("y");
    }
    const auto ending = program.wait_for_end(showing);
    ASSERT_TRUE(ending) << "still running";
    EXPECT_EQ(describe(*ending), c.path == Path::showing ? "exit status 0" : "exit status 1");
    const std::string message = c.path == Path::showing        ? prompt
                                : c.path == Path::missing_file ? "\r\nNo se encontro el archivo "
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
    const Viewer &viewer = viewers()[2];
    const Viewer probe{viewer.name, LEAK_PROBE_PATH, viewer.files, viewer.block, viewer.no_room};
    ViewerRun run(probe, FrontEnd::none);
    PtyProcess program(run.launch());
    const auto ending = program.wait_for_end(quick);
    ASSERT_TRUE(ending) << "still running";
    EXPECT_NE(describe(*ending), "exit status 0");
    EXPECT_NE(run.reports().find("LeakSanitizer: detected memory leaks"), std::string::npos)
        << run.reports();
}

}  // namespace
