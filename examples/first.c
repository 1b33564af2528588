/* A first Pincel program: draw on the screen while it is black, fade it in, wait, fade out. */
#include <pc.h>
#include <pincel.h>

int main(void) {
    t_paleta pal;
    for (int n = 0; n < 256; n++) {
        pal[3 * n] = (signed char)(n / 4);     /* red rises with the colour number */
        pal[3 * n + 1] = (signed char)(n / 8); /* green half as fast */
        pal[3 * n + 2] = 63 - (signed char)(n / 4);
    }
    SetMode(0x13);
    DelPal(0);
    for (int y = 0; y < 200; y++) LineH(0, y, 319, (uint8_t)(y + 28), DIR_VGA);
    FillBox(110, 60, 99, 79, 255, DIR_VGA);
    Circle(160, 100, 60, 0, DIR_VGA);
    FadeIn(pal);
    pc_getch();
    FadeOut();
    SetMode(3);
    return 0;
}
