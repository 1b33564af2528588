/* A program that reads the keyboard, the mouse and the timer the ways pc.h offers, and
 * prints what it saw, for the tests of scripted and virtual-clock runs. */
#include <pc.h>

int main(void) {
    pc_regs r = {0, 0, 0, 0};
    int c;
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
