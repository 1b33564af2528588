// A small program on the live machine for the console and terminal tests. PROBE in its
// environment says what it does; every course starts by printing "ready".
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "pc.h"
#include "terminal.h"

namespace {

void wait_for_signals() {
    for (;;) pause();
}

}  // namespace

int main() {
    const char *what = std::getenv("PROBE");
    std::string probe = what ? what : "";
    // The SIGQUIT and abort cases must not leave a core file behind.
    rlimit no_core{0, 0};
    setrlimit(RLIMIT_CORE, &no_core);

    if (probe == "clear") {
        pc_clrscr();
        pc_printf("ready");
        return 0;
    }
    if (probe == "graphics_text") {
        // The score a game prints, on the graphics screen; then the terminal again.
        pc_printf("ready\n");
        pc_int10(0x00, 0x13);
        pc_printf("Puntos: %d\nni\xA4o", 10);
        pc_getch();
        pc_int10(0x00, 0x03);
        pc_printf("text again\n");
        // The teletype in text mode writes to the terminal too.
        for (char c : std::string("ni\xA4o\r\n")) {
            pc_regs r{static_cast<uint16_t>(0x0E00 | static_cast<uint8_t>(c)), 0x0007, 0, 0};
            pc_int10_regs(&r);
        }
        return 0;
    }
    if (probe.rfind("keys", 0) == 0) {
        pc_printf("ready\n");
        // "keys N": N key waits, each key written as two hex digits on a line of its own.
        int n = std::atoi(probe.c_str() + 4);
        usleep(200'000);
        for (int i = 0; i < n; ++i) pc_printf("%02x\n", pc_getch());
        return 0;
    }
    // What a front end leaves and takes up again, to show where the terminal writes them.
    pc::terminal::set_leave_sequence("<leave>");
    pc::terminal::set_resume_sequence("<resume>");
    pc_printf("ready\n");
    if (probe == "return") return 0;
    if (probe == "exit1") std::exit(1);
    if (probe == "abort") std::abort();
    if (probe == "stopkey") {
        pc_printf("%02x\n", pc_getch());
        return 0;
    }
    if (probe == "stop") {
        while (!pc::terminal::take_resumed()) usleep(1000);
        pc_printf("resumed\n");
    }
    wait_for_signals();
}
