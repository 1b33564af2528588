/* Prints, in graphics mode, the number of every character the key read gives, until 'q'
 * (or until no key can come any more): what a program sees of the keys. */
#include <pc.h>
#include <pincel.h>

int main(void) {
    int key;
    pc_printf("Presione una tecla\n");
    pc_getch();
    SetMode(0x13);
    do {
        key = pc_getch();
        pc_printf("%d ", key);
    } while (key != 'q' && key != 27);
    SetMode(3);
    pc_printf("\n");
    return 0;
}
