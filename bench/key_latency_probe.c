/* Tells, through descriptor 3, the moment a key is down: "r" once ready in mode 0x13, then
 * "k" each time the next of A and S in turn is held, drawing a little between looks as a
 * game does. Esc, or the end of input, ends it. */
#include <pc.h>
#include <pincel.h>
#include <unistd.h>

int main(void) {
    static unsigned char page[64000];
    const uint8_t keys[2] = {0x1E, 0x1F};
    int n = 0;
    SetMode(0x13);
    if (write(3, "r", 1) != 1) return 1;
    for (;;) {
        FillBox((int16_t)(n % 288), 10, 31, 31, (uint8_t)n, page);
        if (pc_keydown(keys[n % 2])) {
            if (write(3, "k", 1) != 1) return 1;
            ++n;
        }
        if (pc_kbhit() && pc_getch() == 27) break;
    }
    SetMode(3);
    return 0;
}
