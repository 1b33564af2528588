// Runs a program the way a person does: in a pseudo-terminal, or with standard input from
// /dev/null and its output in a pipe. Every wait is bounded, so a hung program fails its
// test instead of hanging the suite.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/eventually.h"

namespace testing_support {

// How a process ended: an exit status or the signal that killed it.
struct Ending {
    bool signalled = false;
    int status = 0;  // exit status, when not signalled
    int signal = 0;  // the killing signal, when signalled
};

std::string describe(const Ending &ending);

// What a program is started with. `environment` is its whole environment, NAME=value.
struct Launch {
    std::string program;
    std::string directory;
    std::vector<std::string> environment;
};

struct PlainRun {
    std::string out;
    std::string err;
    std::optional<Ending> ending;  // empty when it did not end in time and was killed
};

// Standard input from /dev/null, standard output and error each to a pipe.
PlainRun run_plain(const Launch &launch, Milliseconds timeout);

// Whether two terminal settings are the same in every flag and control character.
bool same_settings(const termios &a, const termios &b);

// A program on the slave side of a fresh pseudo-terminal (80 x 25, the kernel's default
// settings). The harness keeps the slave open too, so the settings the program leaves on
// it, and any input it leaves unread, can be looked at after it has ended.
class PtyProcess {
  public:
    explicit PtyProcess(const Launch &launch);
    ~PtyProcess();
    PtyProcess(const PtyProcess &) = delete;
    PtyProcess &operator=(const PtyProcess &) = delete;

    pid_t pid() const { return pid_; }
    // Everything the program has written so far, as the terminal received it.
    const std::string &output() const { return output_; }
    // The slave's settings before the program started, and now.
    const termios &settings_before() const { return before_; }
    termios settings() const;
    // Bytes typed but not read by anyone yet.
    int unread_input() const;

    // Reads the program's output until `done` holds; false when the time runs out first.
    bool wait_until(const std::function<bool()> &done, Milliseconds timeout);
    // Reads until the output holds `text`; false when the time runs out first.
    bool wait_for_output(std::string_view text, Milliseconds timeout);
    // Reads until the terminal neither echoes, nor collects lines, nor turns Ctrl-C into a
    // signal: the program waits for a key. False when the time runs out first.
    bool wait_for_key_mode(Milliseconds timeout);
    // Reads for `duration`, whatever happens.
    void pause(Milliseconds duration);
    // Types bytes as a keyboard does; throws when the terminal will not take them.
    void type(std::string_view bytes);
    // Sends `sig` to the program's process group, as the terminal does for Ctrl-C.
    void signal_group(int sig);
    // Closes the master side, as when the terminal's window is closed: the kernel hangs
    // up the slave, sends SIGHUP and fails the program's writes. Nothing more is read.
    void hang_up();
    // Reads until the program ends; empty when the time runs out first.
    std::optional<Ending> wait_for_end(Milliseconds timeout);
    bool running();

  private:
    void read_available(Milliseconds wait);

    int master_ = -1;
    int slave_ = -1;
    pid_t pid_ = -1;
    std::optional<Ending> ending_;
    termios before_{};
    std::string output_;
};

}  // namespace testing_support
