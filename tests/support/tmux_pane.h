// A terminal as a person meets it: a tmux server of the test's own, on a socket in the test's
// folder, with one pane that runs a command; keys typed with send-keys, the screen and the
// terminal's modes read back from tmux itself.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/scratch.h"

namespace testing_support {

// `s` as one word for sh.
std::string shell_quoted(const std::string &s);

class TmuxPane {
  public:
    // A pane of `cols` x `rows` running the shell command `command`.
    TmuxPane(const std::filesystem::path &folder, int cols, int rows, const std::string &command);
    ~TmuxPane();
    TmuxPane(const TmuxPane &) = delete;
    TmuxPane &operator=(const TmuxPane &) = delete;

    // A tmux command for the pane's server, and its exit status; its output is dropped.
    int run(const std::string &args);
    // What a tmux command prints.
    std::string output(const std::string &args);
    // One of tmux's formats for the pane ("alternate_on", "cursor_flag"), without the newline.
    std::string flag(const std::string &name);
    // The pane's screen as text.
    std::string text();
    bool shows(const std::string &s);
    // The pane's history and screen, wrapped lines joined: what a narrow pane printed.
    std::string everything();
    // The screen with its colours; cells drawn as coloured spaces at a line's end are kept.
    std::string with_escapes();

  private:
    std::string socket_;
};

// A program in a pane between two notes of the terminal's settings, as a shell runs it:
// stty -a before, the program with `settings` (NAME=value) besides the shell's environment
// without a display, "rc=" and its exit status, stty -a after. The pane stays open after it.
class ProgramPane : public TmuxPane {
  public:
    ProgramPane(const std::filesystem::path &folder, const std::string &program, int cols, int rows,
                const std::vector<std::string> &settings);

    // The program's process, once it has started.
    pid_t pid() const;
    // The settings noted before it started, and after it ended (empty until then).
    std::string settings_before() const;
    std::string settings_after() const;

  private:
    std::filesystem::path folder_;
};

}  // namespace testing_support
