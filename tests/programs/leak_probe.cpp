// Does what recuadro does up to its load and then loses the image block: the leak that the
// leak checks must see, so that their silence about the viewers means something.
#include <pincel.h>

int main() {
    t_paleta pal;
    t_imagen *image = nullptr;
    int16_t r = CargaPcx("toast.pcx", pal, &image);
    image = nullptr;
    return r == 1 && !image ? 0 : 1;
}
