/* A program that reads the keyboard, the mouse and the timer the ways pc.h offers, and
 * prints what it saw, for the tests of scripted and virtual-clock runs. With PROBE_LOG set
 * it runs in mode 0x13 instead, with the mouse pointer shown, and writes each change of
 * the arrows' and A's state, the mouse and each key to that file until Esc. */
#include <pc.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static void wait_retrace(void) {
    while (pc_inb(0x3DA) & 8) {
    }
    while (!(pc_inb(0x3DA) & 8)) {
    }
}

static int graphics(FILE *log) {
    pc_regs r = {0, 0, 0, 0};
    char last[128] = "";
    int c = 0;
    pc_int10(0, 0x13);
    pc_int33(&r);
    fprintf(log, "mouse %04x\n", r.ax);
    r.ax = 1;
    pc_int33(&r);
    fprintf(log, "ready\n");
    fflush(log);
    while (c != 27) {
        char now[128];
        r.ax = 3;
        pc_int33(&r);
        snprintf(now, sizeof now, "up %d left %d a %d shift %d mouse %d %d %d\n", pc_keydown(0x48),
                 pc_keydown(0x4B), pc_keydown(0x1E), pc_keydown(0x2A), r.cx, r.dx, r.bx);
        if (strcmp(now, last) != 0) {
            fputs(now, log);
            strcpy(last, now);
        }
        while (c != 27 && pc_kbhit()) {
            c = pc_getch();
            fprintf(log, "key %02x\n", c);
        }
        fflush(log);
        wait_retrace();
    }
    pc_int10(0, 3);
    fprintf(log, "done\n");
    fclose(log);
    return 0;
}

int main(void) {
    pc_regs r = {0, 0, 0, 0};
    int c;
    const char *log = getenv("PROBE_LOG");
    if (log) {
        FILE *f = fopen(log, "w");
        return f ? graphics(f) : 1;
    }
    pc_printf("start\n");
    pc_int33(&r);
    pc_printf("mouse %04x %d\n", r.ax, r.bx);
    while (!pc_kbhit()) {
    }
    pc_printf("key at %u ticks, up %d\n", (unsigned)pc_ticks(), pc_keydown(0x48));
    while ((c = pc_getch()) != 27) pc_printf("%02x\n", c);
    r.ax = 3;
    pc_int33(&r);
    pc_printf("at %d %d buttons %d\n", r.cx, r.dx, r.bx);
    pc_printf("end at %u ticks, port %02x\n", (unsigned)pc_ticks(), pc_inb(0x60));
    return 0;
}
