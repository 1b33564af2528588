/* Prints, in graphics mode, the number of every character the key read gives, until 'q'
 * (or until no key can come any more): what a program sees of the keys. The numbers go to
 * standard output itself, for the test to read: pc_printf would draw them on the screen. */
#include <pc.h>
#include <pincel.h>
#include <stdio.h>

int main(void) {
    int key;
    pc_printf("Presione una tecla\n");
    pc_getch();
    SetMode(0x13);
    do {
        key = pc_getch();
        printf("%d ", key);
        fflush(stdout);
    } while (key != 'q' && key != 27);
    SetMode(3);
    pc_printf("\n");
    return 0;
}
