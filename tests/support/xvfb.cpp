/*
 * Forks and runs Xvfb, which writes the display number it picked into a pipe that the parent reads
 * up to the newline. The pid kept in the struct is what the stop function later signals and reaps,
 * so each started server needs that second call.
 */
#include "support/xvfb.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testing_support {

Xvfb start_xvfb(int width, int height) {
    int fds[2];
    if (pipe(fds) != 0) return {};
    Xvfb x;
    x.pid = fork();
    if (x.pid == 0) {
        close(fds[0]);
        int null = open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(null, 1);
        dup2(null, 2);
        std::string fd = std::to_string(fds[1]);
        std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(),
               "-nolisten", "tcp", "-noreset", static_cast<char *>(nullptr));
        _exit(127);
    }
    // With the parent's write end closed, a child that exits early makes read return 0, so the
    // wait ends at once instead of after 10 seconds.
    close(fds[1]);
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    char c;
    while (poll(&p, 1, 10000) == 1 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    if (!number.empty()) x.display = ":" + number;
    return x;
}

void stop_xvfb(Xvfb &x) {
    if (x.pid <= 0) return;
    kill(x.pid, SIGTERM);
    waitpid(x.pid, nullptr, 0);
    // A second call then returns at the top and cannot signal a reused pid.
    x.pid = -1;
}

}  // namespace testing_support
