// recuadro: shows a small PCX picture in the middle of the screen.
#include <cstdlib>

#include <pc.h>
#include <pincel.h>

// Loads the picture before leaving text mode, so that a failure can still be printed and end the
// program with 1, then shows it in mode 0x13 between two key waits.
int main() {
    t_imagen *image;
    t_paleta pal;
    int16_t r;

    r = CargaPcx("toast.pcx", pal, &image);
    if (r != 1) {
        if (r == 0) {
            pc_printf("\nNo se encontro el archivo %s\n", "toast.pcx");
        } else if (r == -1) {
            pc_printf("\nEl archivo %s no es ZSOFT\n", "toast.pcx");
        } else if (r == -2) {
            pc_printf("\nEl tama\xA4o de la imagen es muy grande\n");
        } else {
            pc_printf("\nMemoria insuficiente al cargar la imagen\n");
        }
        return 1;
    }

    pc_clrscr();
    pc_printf(
        "\nVisualizacion de una imagen peque\xA4"
        "a en formato PCX");
    pc_printf("\n\nPresione cualquier tecla para continuar...");
    pc_getch();

    SetMode(0x13);
    // With all entries black the picture is drawn unseen, and FadeIn then raises it from black.
    DelPal(0);
    PutImageCenter(image, DIR_VGA);
    FadeIn(pal);
    pc_getch();
    FadeOut();
    SetMode(3);

    // The block came from the loader's malloc and belongs to the caller.
    std::free(image);
    return 0;
}
