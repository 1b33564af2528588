/* The header compiles as C, and its records keep the file layouts. */
#include <stddef.h>

#include "pincel.h"

/* Stops the build if a C compiler places these fields elsewhere, and hands C++ two sizes as C sees
   them. */
_Static_assert(offsetof(PcxHead, xmin) == 4, "xmin");
_Static_assert(offsetof(PcxHead, Palette16) == 16, "Palette16");
_Static_assert(offsetof(PcxHead, Numero_planos) == 65, "Numero_planos");
_Static_assert(offsetof(PcxHead, Bytes_por_linea) == 66, "Bytes_por_linea");
_Static_assert(offsetof(PcxHead, Reservados) == 70, "Reservados");
_Static_assert(offsetof(CelHead, BPP) == 10, "BPP");
_Static_assert(offsetof(CelHead, Size) == 12, "Size");

/* Bytes in a t_paleta plus entries in a sprite's frame array: 768 + 15 = 783. */
int header_c_page_bytes(void) {
    t_paleta pal;
    t_sprite s;
    (void)s;
    return (int)sizeof(pal) + (int)sizeof(s.frame) / (int)sizeof(s.frame[0]);
}
