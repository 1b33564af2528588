/* Shows the mouse driver's pointer over a picture of one colour in mode 0x13, at 100, 50
 * until the mouse moves it, until a key: what a front end draws of the pointer. */
#include <pc.h>
#include <pincel.h>

int main(void) {
    pc_regs r = {0, 0, 0, 0};
    SetMode(0x13);
    Cls(1, DIR_VGA);
    pc_int33(&r);
    r.ax = 4;
    r.cx = 200;
    r.dx = 50;
    pc_int33(&r);
    r.ax = 1;
    pc_int33(&r);
    pc_getch();
    SetMode(3);
    return 0;
}
