// Starts the program named in SIGNAL_TEST_PROGRAM with hangups ignored, as nohup does, but
// leaves its standard streams on the terminal: the program then outlives its terminal.
#include <unistd.h>

#include <csignal>
#include <cstdlib>

int main() {
    const char *program = std::getenv("SIGNAL_TEST_PROGRAM");
    if (!program) return 127;
    std::signal(SIGHUP, SIG_IGN);
    char *argv[] = {const_cast<char *>(program), nullptr};
    execv(program, argv);
    return 127;
}
