// pantalla: shows a PCX picture of up to 320 x 200 in the top left corner of the screen.
#include <pc.h>
#include <pincel.h>

// Loads the picture before the graphics mode is set, so a failure can still be printed as text and
// ends with 1. Once SetPVirtual succeeds, each way out passes through FreePVirtual.
int main() {
    t_pvirtual pv;
    t_paleta pal;
    int16_t r;

    if (!SetPVirtual(&pv)) {
        pc_printf("\nMemoria insuficiente\n");
        return 1;
    }
    r = LoadPcx("eyes.pcx", 0, 0, pal, pv);
    if (r != 1) {
        FreePVirtual(&pv);
        if (r == 0) {
            pc_printf("\nNo se encontro el archivo %s\n", "eyes.pcx");
        } else if (r == -1) {
            pc_printf("\nEl archivo %s no es ZSOFT\n", "eyes.pcx");
        } else {
            // 0xA4 is ñ in code page 437; the escape stops there because o is no hex digit.
            pc_printf("\nEl tama\xA4o de la imagen es muy grande\n");
        }
        return 1;
    }

    pc_clrscr();
    pc_printf("\nVisualizacion de una imagen de 320x200 en formato PCX");
    pc_printf("\n\nPresione cualquier tecla para continuar...");
    pc_getch();

    SetMode(0x13);
    DelPal(0);
    Flip(pv);
    FadeIn(pal);
    pc_getch();
    FadeOut();
    SetMode(3);

    FreePVirtual(&pv);
    return 0;
}
