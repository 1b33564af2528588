// The terminal's settings and the signals that must not leave it in the program's mode.
// Everything a signal handler touches is set up beforehand in plain storage.
#include "terminal.h"

#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

namespace pc::terminal {

namespace {

struct Sequence {
    char bytes[1024];
    volatile std::sig_atomic_t length = 0;

    // The length goes last: a signal meanwhile writes nothing, or all of the new bytes.
    void set(const char *text) {
        length = 0;
        std::atomic_signal_fence(std::memory_order_seq_cst);
        size_t n = std::min(std::strlen(text), sizeof bytes);
        std::memcpy(bytes, text, n);
        std::atomic_signal_fence(std::memory_order_seq_cst);
        length = static_cast<std::sig_atomic_t>(n);
    }
    void write_out() const {
        size_t done = 0, n = static_cast<size_t>(length);
        while (done < n) {
            ssize_t w = ::write(STDOUT_FILENO, bytes + done, n - done);
            if (w > 0) {
                done += static_cast<size_t>(w);
            } else if (w < 0 && errno == EINTR) {
                continue;
            } else {
                break;
            }
        }
    }
};

Sequence leave_sequence, resume_sequence;
volatile std::sig_atomic_t resumed = 0;
volatile std::sig_atomic_t key_wait = 0;
void (*volatile exit_hook)(bool in_signal) = nullptr;
bool taken = false;
bool have_settings = false;
termios saved{}, program_mode{}, key_wait_mode{};

void apply_mode() {
    if (have_settings) tcsetattr(STDIN_FILENO, TCSANOW, key_wait ? &key_wait_mode : &program_mode);
}

extern "C" void on_fatal(int sig) {
    restore();
    if (exit_hook) exit_hook(true);
    // The handler was reset on entry and the signal is not blocked: this ends the program
    // with the status the signal gives.
    raise(sig);
}

extern "C" void on_stop(int) {
    int saved_errno = errno;
    restore();
    raise(SIGSTOP);
    errno = saved_errno;
}

extern "C" void on_continue(int) {
    int saved_errno = errno;
    apply_mode();
    resume_sequence.write_out();
    resumed = 1;
    errno = saved_errno;
}

// A signal the program's parent ignores (nohup, a background job) stays ignored.
void install(int sig, void (*handler)(int), int flags) {
    struct sigaction old {};
    sigaction(sig, nullptr, &old);
    if (old.sa_handler == SIG_IGN) return;
    struct sigaction sa {};
    sa.sa_handler = handler;
    sa.sa_flags = flags;
    sigemptyset(&sa.sa_mask);
    sigaction(sig, &sa, nullptr);
}

extern "C" void restore_at_exit() {
    restore();
    if (exit_hook) exit_hook(false);
}

}  // namespace

void set_leave_sequence(const char *bytes) {
    leave_sequence.set(bytes);
}

void set_resume_sequence(const char *bytes) {
    resume_sequence.set(bytes);
}

bool take_resumed() {
    if (!resumed) return false;
    resumed = 0;
    return true;
}

void take() {
    if (taken) return;
    taken = true;
    if (isatty(STDIN_FILENO) && tcgetattr(STDIN_FILENO, &saved) == 0) {
        have_settings = true;
        program_mode = saved;
        program_mode.c_lflag &= ~(ECHO | ECHONL | ICANON);
        program_mode.c_cc[VMIN] = 1;
        program_mode.c_cc[VTIME] = 0;
        // Enter gives a carriage return, as on the PC; Ctrl-S, Ctrl-V, Ctrl-C and Ctrl-Backslash
        // reach the program as keys. Ctrl-Z still suspends it, picture and all.
        key_wait_mode = program_mode;
        key_wait_mode.c_iflag &= ~(ICRNL | INLCR | IGNCR | IXON);
        key_wait_mode.c_lflag &= ~IEXTEN;
        key_wait_mode.c_cc[VINTR] = _POSIX_VDISABLE;
        key_wait_mode.c_cc[VQUIT] = _POSIX_VDISABLE;
        apply_mode();
    }
    // A crash, too, should not leave the user in a screen without echo or cursor.
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL}) {
        install(sig, on_fatal, SA_RESETHAND | SA_NODEFER);
    }
    install(SIGTSTP, on_stop, SA_RESTART);
    install(SIGCONT, on_continue, SA_RESTART);
    std::atexit(restore_at_exit);
}

void set_exit_hook(void (*hook)(bool in_signal)) {
    exit_hook = hook;
}

void set_key_wait(bool waiting) {
    key_wait = waiting;
    apply_mode();
}

void restore() {
    leave_sequence.write_out();
    if (have_settings) tcsetattr(STDIN_FILENO, TCSANOW, &saved);
}

}  // namespace pc::terminal
