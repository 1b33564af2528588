/*
 * Runs programs under test in two ways: run_plain() gathers output and errors from separate pipes
 * until the program ends or is killed at the deadline, and PtyProcess gives it a terminal of 80 by
 * 25 to be typed at. The waits of PtyProcess go through wait_until(), which moves the terminal's
 * output into output_ before each look at the condition. running() collects the child's ending
 * once and keeps it for later calls.
 */
#include "pty_process.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utmp.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <stdexcept>

namespace testing_support {
namespace {

using Clock = std::chrono::steady_clock;

// argv and envp for execve, built before fork so the child only copies pointers.
struct ExecArgs {
    // The arrays point into the strings of launch, which must therefore outlive this object.
    explicit ExecArgs(const Launch &launch) : launch_(launch) {
        argv_ = {const_cast<char *>(launch_.program.c_str()), nullptr};
        for (const std::string &entry : launch_.environment) {
            envp_.push_back(const_cast<char *>(entry.c_str()));
        }
        envp_.push_back(nullptr);
    }
    const Launch &launch_;
    std::vector<char *> argv_;
    std::vector<char *> envp_;
};

// In the child after fork: a clean signal state (the test runner may block or ignore
// some), the working directory, then the program. Never returns.
[[noreturn]] void exec_child(const ExecArgs &args) {
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGTSTP, SIGTTIN, SIGTTOU}) {
        signal(sig, SIG_DFL);
    }
    // The exit codes tell failures apart: 125 for setting up the descriptors or terminal, 126 for
    // the folder, 127 for the program.
    if (chdir(args.launch_.directory.c_str()) != 0) _exit(126);
    execve(args.argv_[0], args.argv_.data(), args.envp_.data());
    _exit(127);
}

Ending ending_of(int wait_status) {
    Ending ending;
    if (WIFSIGNALED(wait_status)) {
        ending.signalled = true;
        ending.signal = WTERMSIG(wait_status);
    } else {
        ending.status = WEXITSTATUS(wait_status);
    }
    return ending;
}

Milliseconds left_until(Clock::time_point deadline) {
    // Never negative, since poll would take a negative time as waiting without limit.
    return std::max(Milliseconds{0},
                    std::chrono::duration_cast<Milliseconds>(deadline - Clock::now()));
}

// Appends what `fd` has now to `into`; false once it is at end of file.
bool drain(int fd, std::string &into) {
    char buffer[4096];
    for (;;) {
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n > 0) {
            into.append(buffer, static_cast<size_t>(n));
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            // EAGAIN means nothing more for now. A read of 0 is end of file, and other errors
            // count as the end too, such as the EIO Linux gives on a terminal whose other side is
            // closed.
            return n < 0 && errno == EAGAIN;
        }
    }
}

}  // namespace

std::string describe(const Ending &ending) {
    if (ending.signalled) return std::string("killed by ") + strsignal(ending.signal);
    return "exit status " + std::to_string(ending.status);
}

PlainRun run_plain(const Launch &launch, Milliseconds timeout) {
    ExecArgs args(launch);
    int out[2], err[2];
    if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe failed");
    }
    pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        int null_fd = open("/dev/null", O_RDONLY);
        if (null_fd < 0 || dup2(null_fd, 0) < 0 || dup2(out[1], 1) < 0 || dup2(err[1], 2) < 0) {
            _exit(125);
        }
        // A process group of its own lets the kill at the deadline reach the program's children as
        // well.
        setpgid(0, 0);
        exec_child(args);
    }
    // With these write ends still open here, the reads would never come to end of file.
    close(out[1]);
    close(err[1]);
    fcntl(out[0], F_SETFL, O_NONBLOCK);
    fcntl(err[0], F_SETFL, O_NONBLOCK);

    PlainRun run;
    const auto deadline = Clock::now() + timeout;
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    bool open_out = true, open_err = true;
    while ((open_out || open_err) && Clock::now() < deadline) {
        // poll ignores a negative descriptor, so a stream that has ended no longer wakes it.
        fds[0].fd = open_out ? out[0] : -1;
        fds[1].fd = open_err ? err[0] : -1;
        // With 900 ms left this waits up to 50, with 20 left up to 20.
        poll(fds, 2, static_cast<int>(std::min<int64_t>(left_until(deadline).count(), 50)));
        if (open_out) open_out = drain(out[0], run.out);
        if (open_err) open_err = drain(err[0], run.err);
    }
    int wait_status = 0;
    // Closed outputs don't prove that the program has ended, so its status is polled for
    // separately.
    while (Clock::now() < deadline) {
        if (waitpid(pid, &wait_status, WNOHANG) == pid) {
            run.ending = ending_of(wait_status);
            break;
        }
        usleep(1000);
    }
    if (!run.ending) {
        // The second kill covers a child that hasn't yet made its group. The ending stays empty,
        // which is how the caller learns of the timeout.
        kill(-pid, SIGKILL);
        kill(pid, SIGKILL);
        waitpid(pid, &wait_status, 0);
    }
    close(out[0]);
    close(err[0]);
    return run;
}

bool same_settings(const termios &a, const termios &b) {
    // Compared field by field, because the bytes of the whole struct may include padding.
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag && std::equal(a.c_cc, a.c_cc + NCCS, b.c_cc) &&
           cfgetispeed(&a) == cfgetispeed(&b) && cfgetospeed(&a) == cfgetospeed(&b);
}

PtyProcess::PtyProcess(const Launch &launch) {
    ExecArgs args(launch);
    winsize size{};
    size.ws_row = 25;
    size.ws_col = 80;
    if (openpty(&master_, &slave_, nullptr, nullptr, &size) != 0) {
        throw std::runtime_error("openpty failed");
    }
    // The program must not inherit the master: if it held a copy, closing ours in hang_up() would
    // not hang up the terminal.
    fcntl(master_, F_SETFD, FD_CLOEXEC);
    fcntl(master_, F_SETFL, O_NONBLOCK);
    // Taken before the fork, so these are the settings before the program could change them.
    tcgetattr(slave_, &before_);
    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
        // login_tty: a new session with the slave as its controlling terminal on 0, 1, 2.
        if (login_tty(dup(slave_)) != 0) _exit(125);
        close(slave_);
        exec_child(args);
    }
}

PtyProcess::~PtyProcess() {
    if (running()) {
        kill(-pid_, SIGKILL);
        kill(pid_, SIGKILL);
        int wait_status = 0;
        waitpid(pid_, &wait_status, 0);
    }
    if (master_ >= 0) close(master_);
    close(slave_);
}

termios PtyProcess::settings() const {
    termios now{};
    // Read through our own slave descriptor, which stays open until the destructor, so this works
    // after the program has ended too.
    tcgetattr(slave_, &now);
    return now;
}

int PtyProcess::unread_input() const {
    int n = 0;
    // Counts what was typed and is still waiting for the program to read.
    ioctl(slave_, FIONREAD, &n);
    return n;
}

void PtyProcess::read_available(Milliseconds wait) {
    pollfd fd{master_, POLLIN, 0};
    if (poll(&fd, 1, static_cast<int>(wait.count())) > 0) drain(master_, output_);
}

bool PtyProcess::wait_until(const std::function<bool()> &done, Milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        // Reading comes before the test, so the condition sees the latest output, and it is tested
        // at least once even with a timeout of 0.
        read_available(Milliseconds{0});
        if (done()) return true;
        if (Clock::now() >= deadline) return false;
        // Wakes early when output arrives. After hang_up() the descriptor is -1, which poll
        // ignores, so this is then a plain sleep.
        read_available(std::min(left_until(deadline), Milliseconds{5}));
    }
}

bool PtyProcess::wait_for_output(std::string_view text, Milliseconds timeout) {
    // Searches everything since the start, so a text that was already shown matches at once.
    return wait_until([&] { return output_.find(text) != std::string::npos; }, timeout);
}

bool PtyProcess::wait_for_key_mode(Milliseconds timeout) {
    // At a key wait Ctrl-C is a key: the terminal has no interrupt character then.
    return wait_until(
        [&] {
            termios t = settings();
            return (t.c_lflag & (ECHO | ICANON)) == 0 && t.c_cc[VINTR] == _POSIX_VDISABLE;
        },
        timeout);
}

void PtyProcess::pause(Milliseconds duration) {
    // The condition never holds, so the full time passes while output is still being read.
    wait_until([] { return false; }, duration);
}

void PtyProcess::type(std::string_view bytes) {
    // A terminal's input queue holds kilobytes; a program that reads none of it stalls us.
    const auto deadline = Clock::now() + Milliseconds{5000};
    while (!bytes.empty()) {
        if (Clock::now() >= deadline) throw std::runtime_error("the program takes no input");
        ssize_t n = write(master_, bytes.data(), bytes.size());
        if (n > 0) {
            bytes.remove_prefix(static_cast<size_t>(n));
        } else if (n < 0 && errno != EINTR && errno != EAGAIN) {
            throw std::runtime_error("writing to the terminal failed");
        } else {
            // The program may itself be blocked writing to a full terminal; taking its output lets
            // it go on to read its input.
            read_available(Milliseconds{1});
        }
    }
}

void PtyProcess::signal_group(int sig) {
    // login_tty made the child leader of its session and group, so its pid also names the group.
    kill(-pid_, sig);
}

void PtyProcess::hang_up() {
    // Last chance to collect pending output, which can't be read once the master is closed.
    read_available(Milliseconds{0});
    close(master_);
    master_ = -1;
}

bool PtyProcess::running() {
    // A child can be waited for only once, so the stored ending answers from then on.
    if (ending_) return false;
    int wait_status = 0;
    if (waitpid(pid_, &wait_status, WNOHANG) == pid_) ending_ = ending_of(wait_status);
    return !ending_;
}

std::optional<Ending> PtyProcess::wait_for_end(Milliseconds timeout) {
    wait_until([&] { return !running(); }, timeout);
    // What it wrote before it ended is all in the terminal's buffer by now.
    read_available(Milliseconds{0});
    return ending_;
}

}  // namespace testing_support
