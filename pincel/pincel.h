/* PINCEL: 320 x 200 pixels in 256 colours (VGA mode 0x13).
 *
 * Every buffer belongs to the caller. A page is 64000 bytes, pixel (x, y) at y * 320 + x.
 * Loaders return 1 on success, 0 when the file cannot be opened, and a negative code
 * of their own otherwise. Blocks that the loaders make come from malloc: release an
 * image block or a lone sprite frame with free, a page with FreePVirtual. */
#ifndef PINCEL_H
#define PINCEL_H

#include <stdint.h>
#include <stdio.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef unsigned char *t_pvirtual; /* a page of 64000 bytes */
typedef signed char t_paleta[768]; /* 256 entries of r, g, b, each 0 to 63 */
typedef unsigned char t_imagen;    /* an image block is handled through t_imagen* */

/* Sprite record: up to 15 frames, each a block of width, height (one byte each), pixels. */
typedef struct {
    int16_t x, y;
    uint8_t ancho, alto, num_frames;
    unsigned char *frame[15];
} t_sprite;

/* Header of a ZSoft PCX file, as it lies in the file. */
typedef struct {
    uint8_t Fabricante;
    uint8_t Version;
    uint8_t Compresion;
    uint8_t BPP;
    int16_t xmin, ymin, xmax, ymax;
    int16_t Hres, Vres;
    uint8_t Palette16[48];
    uint8_t Reservado;
    uint8_t Numero_planos;
    int16_t Bytes_por_linea;
    int16_t Palette_type;
    uint8_t Reservados[58];
} PcxHead;

/* Header of an Autodesk Animator cel file, as it lies in the file. */
typedef struct {
    uint16_t Magic_Number;
    uint16_t Width;
    uint16_t Height;
    uint16_t Horiz;
    uint16_t Vert;
    uint8_t BPP;
    uint8_t Compresion;
    int32_t Size;
    uint8_t Reservados[16];
} CelHead;

#ifdef __cplusplus
static_assert(sizeof(PcxHead) == 128, "PcxHead is the 128-byte file header");
static_assert(sizeof(CelHead) == 32, "CelHead is the 32-byte file header");
#else
_Static_assert(sizeof(PcxHead) == 128, "PcxHead is the 128-byte file header");
_Static_assert(sizeof(CelHead) == 32, "CelHead is the 32-byte file header");
#endif

/* The screen: the mode 0x13 frame buffer. The library never assigns it. */
extern unsigned char *DIR_VGA;

/* Screen, virtual pages and retrace */
void SetMode(uint8_t mode); /* BIOS mode: 0x13, 3 */
void PutPixel(int16_t x, int16_t y, uint8_t color, unsigned char *where);
uint8_t GetPixel(int16_t x, int16_t y, const unsigned char *where); /* 0 off the page */
void Cls(uint8_t color, unsigned char *where);                      /* fill the page */
t_pvirtual SetPVirtual(t_pvirtual *pv);                             /* zeroed page or null */
void FreePVirtual(t_pvirtual *pv);                                  /* release, set null */
void Flip(const unsigned char *source);                             /* page onto DIR_VGA */
void FlipTo(const unsigned char *source, unsigned char *where);     /* page onto page */
void WaitRetrace(void);                                             /* end of next retrace */
void WaitRetraceN(int16_t n);                                       /* n retraces */
int16_t LoadRaw(const char *filename, unsigned char *where);        /* -1: not 64000 bytes */
int32_t filesize(FILE *f);                                          /* length, keeps place */

/* Palette and fades */
void SetColor(uint8_t color, int8_t r, int8_t g, int8_t b);
void GetColor(uint8_t color, int8_t *r, int8_t *g, int8_t *b);
void SetPal(const int8_t *pal);
void GetPal(int8_t *pal);
void DelPal(uint8_t color);                               /* every entry grey `color` */
void FadeOut(void);                                       /* 64 steps to black */
void FadeIn(const int8_t *paleta);                        /* 64 steps from black */
void FadeWhite(void);                                     /* 64 steps to white */
void RotatePal(int8_t *pal, int16_t first, int16_t last); /* colour at last goes to first */
int16_t LoadPal(const char *filename, int8_t *pal);       /* -1: not 768 bytes */

/* PCX pictures; -1: not ZSoft 256 colours, -2: larger than 320 x 200, -3: no memory */
int16_t LoadPcx(const char *filename, int16_t off_x, int16_t off_y, int8_t *paleta,
                unsigned char *where);
int16_t CargaPcx(const char *filename, int8_t *paleta, t_imagen **where);

/* Image blocks: 16-bit ancho, alto, then the pixels; colour 0 is transparent */
void PutImage(int16_t x, int16_t y, const t_imagen *frame, unsigned char *where);
void PutImageCenter(const t_imagen *frame, unsigned char *where);

/* PIC and cel files; PIC -1: wrong length; cel -1: no memory, -2: not a cel */
int16_t LoadPicHead(const char *filename, int8_t *paleta, unsigned char *where);
int16_t LoadPic(const char *filename, int8_t *paleta, unsigned char *where);
int16_t LoadCel(const char *filename, int8_t *paleta, t_imagen **where);

/* Drawing; extents count the pixels beyond the first */
void Circle(int16_t cx, int16_t cy, int16_t radio, uint8_t color, unsigned char *where);
void LineH(int16_t x, int16_t y, int16_t ancho, uint8_t color, unsigned char *where);
void LineV(int16_t x, int16_t y, int16_t alto, uint8_t color, unsigned char *where);
void Line(int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint8_t color, unsigned char *where);
void Box(int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint8_t color, unsigned char *where);
void FillBox(int16_t x, int16_t y, int16_t ancho, int16_t alto, uint8_t color,
             unsigned char *where);
int16_t sgn(int16_t num);

/* Sprites; LoadSpr -1: no memory; LoadSprite: result of the first frame that failed */
int16_t LoadSpr(const char *filename, unsigned char **frame);
int16_t LoadSprite(const char *filename, t_sprite *sprite, uint8_t num_frames);
void FreeSprite(t_sprite *sprite, uint8_t num_frames);
void PutSprite(int16_t x, int16_t y, const unsigned char *frame, unsigned char *where);

#ifdef __cplusplus
}
#endif

#endif /* PINCEL_H */
