// crudo: shows a raw 320 x 200 screen file with its palette file, faded in from black.
#include <pc.h>
#include <pincel.h>

int main() {
    t_pvirtual pv;
    t_paleta pal;
    int16_t r;

    if (!SetPVirtual(&pv)) {
        pc_printf("\nMemoria insuficiente\n");
        return 1;
    }
    r = LoadRaw("present.raw", pv);
    // 1 means loaded, 0 selects the not-found message and any other value the not-valid one. A
    // failed load frees the page and returns before the switch to graphics, so its message is
    // printed while still in text mode.
    if (r != 1) {
        FreePVirtual(&pv);
        if (r == 0) {
            pc_printf("\nNo se encontro el archivo %s\n", "present.raw");
        } else {
            pc_printf("\nEl archivo %s no es valido\n", "present.raw");
        }
        return 1;
    }
    r = LoadPal("present.pal", pal);
    if (r != 1) {
        FreePVirtual(&pv);
        if (r == 0) {
            pc_printf("\nNo se encontro el archivo %s\n", "present.pal");
        } else {
            pc_printf("\nEl archivo %s no es valido\n", "present.pal");
        }
        return 1;
    }

    pc_clrscr();
    pc_printf("\nVisualizacion de una imagen en formato crudo");
    pc_printf("\n\nPresione cualquier tecla para continuar...");
    pc_getch();

    SetMode(0x13);
    // The palette goes black before the page is copied, so the picture stays unseen until FadeIn
    // raises the colours.
    DelPal(0);
    Flip(pv);
    FadeIn(pal);
    pc_getch();
    FadeOut();
    SetMode(3);

    FreePVirtual(&pv);
    return 0;
}
