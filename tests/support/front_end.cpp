/*
 * Runs a program as a child process over two pipes, one for its input and one for its output and
 * errors together. The constructor forks and keeps the parent's ends; reading is non-blocking and
 * adds to one growing string. The exit status is collected once, by running(), and kept, and
 * wait() alternates reading with that check until the child ends or time runs out.
 */
#include "support/front_end.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <thread>

extern char **environ;

namespace fe {

namespace fs = std::filesystem;

std::vector<std::string> environment_with(const std::vector<std::string> &settings) {
    static const char *replaced[] = {"PINCEL_DISPLAY=", "DISPLAY=",         "WAYLAND_DISPLAY=",
                                     "COLORTERM=",      "SDL_VIDEODRIVER=", "TERM="};
    std::vector<std::string> env;
    for (char **e = environ; *e; ++e) {
        bool keep = true;
        // The names include the equals sign, so TERM= doesn't drop a longer name that begins with
        // TERM. A variable dropped here and not given in settings is absent for the child.
        for (const char *r : replaced)
            if (std::strncmp(*e, r, std::strlen(r)) == 0) keep = false;
        if (keep) env.emplace_back(*e);
    }
    env.insert(env.end(), settings.begin(), settings.end());
    return env;
}

Child::Child(const std::string &program, const fs::path &folder,
             const std::vector<std::string> &environment) {
    int in[2], out[2];
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    std::vector<char *> argv{const_cast<char *>(program.c_str()), nullptr};
    std::vector<char *> envp;
    for (const std::string &e : environment) envp.push_back(const_cast<char *>(e.c_str()));
    envp.push_back(nullptr);
    std::string dir = folder.string();
    pid_ = fork();
    if (pid_ == 0) {
        // Only async-signal-safe calls between fork and exec: the test has threads.
        if (chdir(dir.c_str()) != 0) _exit(126);
        dup2(in[0], 0);
        dup2(out[1], 1);
        dup2(out[1], 2);
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    // The parent must drop the child's ends: while it held out[1], the output pipe could never
    // reach end of file.
    close(in[0]);
    close(out[1]);
    input_ = in[1];
    output_ = out[0];
    fcntl(output_, F_SETFL, O_NONBLOCK);
}

Child::~Child() {
    // Only a child not yet waited for is killed, since after that its pid may belong to another
    // process.
    if (!status_ && pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    if (input_ >= 0) close(input_);
    if (output_ >= 0) close(output_);
}

void Child::type(const std::string &keys) {
    if (write(input_, keys.data(), keys.size()) != static_cast<ssize_t>(keys.size()))
        throw std::runtime_error("write to child");
}

void Child::end_input() {
    if (input_ >= 0) close(input_);
    input_ = -1;
}

const std::string &Child::output() {
    char buf[4096];
    ssize_t n;
    while ((n = read(output_, buf, sizeof buf)) > 0) out_.append(buf, static_cast<size_t>(n));
    return out_;
}

bool Child::running() {
    if (status_) return false;
    int st;
    if (waitpid(pid_, &st, WNOHANG) == pid_) {
        // An exit status of 3 gives 3, and a death by signal 9 gives -10, so the two can't be
        // confused.
        status_ = WIFEXITED(st) ? WEXITSTATUS(st) : -1 - WTERMSIG(st);
        return false;
    }
    return true;
}

std::optional<int> Child::wait(Milliseconds timeout) {
    eventually(
        [&] {
            // Emptying the pipe at each poll keeps a talkative child from blocking on a full one
            // and never ending.
            output();
            return !running();
        },
        timeout);
    // Picks up what was written between the last read and the end.
    output();
    return status_;
}

}  // namespace fe
