/* Catch: a small game, written to be read.
 *
 * Stars and rocks fall from the night sky; a basket at the bottom catches the stars and
 * must dodge the rocks. Move it with the arrow keys (held down: pc_keydown) or the mouse
 * (the driver, pc_int33). A star caught scores a point and lights the sky up; a rock in
 * the basket ends the game; Esc quits. Either way the screen fades out and the score is
 * printed in text mode.
 *
 * The library's parts at work:
 *   - a background page drawn once with the primitives (sky, hills, moon),
 *   - a work page: every frame the background is copied onto it (FlipTo), the sprites go
 *     on it (PutSprite), and after the retrace (WaitRetrace) it goes to the screen (Flip),
 *   - the palette: the sky's little stars twinkle (RotatePal), a catch flashes the sky
 *     (SetColor), the game fades in and out (FadeIn, FadeOut),
 *   - the score, written on the graphics screen by the BIOS (pc_printf in mode 0x13).
 *
 * The falling things come from a fixed sequence of numbers, so a game played the same
 * way goes the same way: its test plays it from a script. */
#include <pc.h>
#include <pincel.h>
#include <stdlib.h>
#include <string.h>

/* The palette. Colour 0 is black and also the sprites' transparent colour. */
enum {
    BLACK = 0,
    SKY = 1, /* the sky, flashed on a catch */
    HILL = 2,
    HILL_DARK = 3,
    MOON = 4,
    GOLD = 5, /* a falling star */
    GOLD_EDGE = 6,
    ROCK = 7,
    ROCK_EDGE = 8,
    WOOD = 9, /* the basket */
    WOOD_DARK = 10,
    TEXT = 15,    /* the BIOS writes in colour 15 */
    TWINKLE = 16, /* 16 to 31: the band of little stars that RotatePal turns */
    TWINKLES = 16
};

#define SCREEN_W 320
#define SCREEN_H 200
#define GROUND 180 /* the basket's top row */
#define BASKET_W 24
#define BASKET_H 10
#define THING_SIZE 9
#define MAX_THINGS 12
#define BASKET_SPEED 4 /* pixels a frame */
#define FLASH_FRAMES 10

/* Scan codes of the keys the game looks at (set 1, as port 0x60 gives them). */
#define KEY_ESC 0x01
#define KEY_LEFT 0x4B
#define KEY_RIGHT 0x4D

typedef struct {
    int x, y, speed; /* y in quarter pixels, so slow things fall smoothly */
    int is_rock;
    int active;
} Thing;

static t_paleta palette;

static void set_entry(int n, int r, int g, int b) {
    palette[3 * n] = (signed char)r;
    palette[3 * n + 1] = (signed char)g;
    palette[3 * n + 2] = (signed char)b;
}

static void make_palette(void) {
    int i;
    memset(palette, 0, sizeof palette);
    set_entry(SKY, 2, 4, 14);
    set_entry(HILL, 6, 22, 8);
    set_entry(HILL_DARK, 3, 14, 5);
    set_entry(MOON, 60, 60, 50);
    set_entry(GOLD, 63, 56, 10);
    set_entry(GOLD_EDGE, 50, 30, 0);
    set_entry(ROCK, 30, 26, 24);
    set_entry(ROCK_EDGE, 16, 13, 12);
    set_entry(WOOD, 44, 28, 12);
    set_entry(WOOD_DARK, 28, 16, 6);
    set_entry(TEXT, 63, 63, 63);
    /* One bright entry in the band; turning the band moves the brightness along it. */
    for (i = 0; i < TWINKLES; ++i) {
        int v = i == 0 ? 63 : 12 + i;
        set_entry(TWINKLE + i, v, v, v);
    }
}

/* A sprite frame made from a picture in text: two bytes of size, then one byte a pixel.
 * Upper-case letters are drawn in `fill`, lower-case ones in `edge`, dots are left
 * transparent. */
static unsigned char *make_frame(int w, int h, const char *rows, uint8_t fill, uint8_t edge) {
    unsigned char *frame = malloc(2 + (size_t)w * (size_t)h);
    int i;
    if (!frame) return NULL;
    frame[0] = (unsigned char)w;
    frame[1] = (unsigned char)h;
    for (i = 0; i < w * h; ++i) {
        char c = rows[i];
        frame[2 + i] = c == '.' ? BLACK : c >= 'A' && c <= 'Z' ? fill : edge;
    }
    return frame;
}

static unsigned char *make_star(void) {
    return make_frame(THING_SIZE, THING_SIZE,
                      "....o...."
                      "....o...."
                      "...oOo..."
                      "ooOOOOOoo"
                      ".oOOOOOo."
                      "..oOOOo.."
                      "..oOoOo.."
                      ".oO...Oo."
                      ".o.....o.",
                      GOLD, GOLD_EDGE);
}

static unsigned char *make_rock(void) {
    return make_frame(THING_SIZE, THING_SIZE,
                      "..rrrrr.."
                      ".rRRRRRr."
                      "rRRRrRRRr"
                      "rRRRRRRRr"
                      "rRrRRRRRr"
                      "rRRRRRrRr"
                      "rRRRRRRRr"
                      ".rRRRRRr."
                      "..rrrrr..",
                      ROCK, ROCK_EDGE);
}

static unsigned char *make_basket(void) {
    return make_frame(BASKET_W, BASKET_H,
                      "ww....................ww"
                      "wWw..................wWw"
                      "wWWwwwwwwwwwwwwwwwwwwWWw"
                      ".wWWWWWWWWWWWWWWWWWWWWw."
                      ".wWwWwWwWwWwWwWwWwWwWWw."
                      ".wWWWWWWWWWWWWWWWWWWWWw."
                      "..wWwWwWwWwWwWwWwWwWWw.."
                      "..wWWWWWWWWWWWWWWWWWWw.."
                      "...wWWWWWWWWWWWWWWWWw..."
                      "....wwwwwwwwwwwwwwww....",
                      WOOD, WOOD_DARK);
}

/* The night: sky, little stars in the twinkling band, a moon and two hills. */
static void draw_background(unsigned char *page) {
    unsigned seed = 7;
    int i;
    Cls(SKY, page);
    for (i = 0; i < 90; ++i) {
        seed = seed * 1103515245u + 12345u;
        PutPixel((int16_t)((seed >> 8) % SCREEN_W), (int16_t)((seed >> 20) % 150),
                 (uint8_t)(TWINKLE + i % TWINKLES), page);
    }
    for (i = 0; i < 14; ++i) Circle(268, 36, (int16_t)i, MOON, page);
    for (i = 0; i < SCREEN_W; ++i) {
        int far_hill = 150 + (i - 90) * (i - 90) / 400;
        int near_hill = 165 + (i - 240) * (i - 240) / 900;
        if (far_hill > 175) far_hill = 175;
        if (near_hill > 190) near_hill = 190;
        LineV((int16_t)i, (int16_t)far_hill, (int16_t)(SCREEN_H - 1 - far_hill), HILL_DARK, page);
        LineV((int16_t)i, (int16_t)near_hill, (int16_t)(SCREEN_H - 1 - near_hill), HILL, page);
    }
}

/* The same numbers every game: what falls, where and how fast. */
static unsigned next_random(unsigned *state) {
    *state = *state * 1664525u + 1013904223u;
    return *state >> 16;
}

static void drop_thing(Thing *t, unsigned *state, int caught) {
    t->x = (int)(next_random(state) % (SCREEN_W - THING_SIZE));
    t->y = -THING_SIZE * 4;
    /* Faster as the score grows, a quarter pixel a frame for every five stars. */
    t->speed = 4 + (int)(next_random(state) % 4) + caught / 5;
    t->is_rock = next_random(state) % 4 == 0;
    t->active = 1;
}

/* The mouse driver's x is the picture's doubled in mode 0x13. */
static int mouse_x(int has_mouse) {
    pc_regs r = {3, 0, 0, 0};
    if (!has_mouse) return -1;
    pc_int33(&r);
    return r.cx / 2;
}

static void show_score(int score) {
    pc_regs cursor = {0x0200, 0, 0, 0}; /* set the cursor: row 0 (DH), column 0 (DL) */
    pc_int10_regs(&cursor);
    pc_printf("STARS %d", score);
}

int main(void) {
    t_pvirtual background = NULL, work = NULL;
    unsigned char *star = make_star(), *rock = make_rock(), *basket = make_basket();
    Thing things[MAX_THINGS];
    pc_regs reset = {0, 0, 0, 0};
    unsigned state = 2024;
    int basket_x = (SCREEN_W - BASKET_W) / 2, last_mouse, has_mouse;
    int score = 0, frame = 0, flash = 0, hit = 0, quit = 0, i;

    if (!star || !rock || !basket || !SetPVirtual(&background) || !SetPVirtual(&work)) {
        pc_printf("Not enough memory.\n");
        return 1;
    }
    memset(things, 0, sizeof things);
    pc_int33(&reset);
    has_mouse = reset.ax == 0xFFFF;
    last_mouse = mouse_x(has_mouse);

    SetMode(0x13);
    DelPal(0);
    make_palette();
    draw_background(background);
    Flip(background);
    FadeIn(palette);

    while (!quit && !hit) {
        int m = mouse_x(has_mouse);
        /* Keys first: held arrows move the basket; Esc is read as a key press. */
        if (pc_keydown(KEY_LEFT)) basket_x -= BASKET_SPEED;
        if (pc_keydown(KEY_RIGHT)) basket_x += BASKET_SPEED;
        if (m != last_mouse) basket_x = m - BASKET_W / 2;
        last_mouse = m;
        while (!quit && pc_kbhit()) quit = pc_getch() == 27;
        if (pc_keydown(KEY_ESC)) quit = 1;
        if (basket_x < 0) basket_x = 0;
        if (basket_x > SCREEN_W - BASKET_W) basket_x = SCREEN_W - BASKET_W;

        /* A new thing every 40 frames, fewer gaps as the game goes on. */
        if (frame % (40 - (score < 20 ? score : 20)) == 0) {
            for (i = 0; i < MAX_THINGS && things[i].active; ++i) {
            }
            if (i < MAX_THINGS) drop_thing(&things[i], &state, score);
        }
        for (i = 0; i < MAX_THINGS; ++i) {
            Thing *t = &things[i];
            int y;
            if (!t->active) continue;
            t->y += t->speed;
            y = t->y / 4;
            if (y + THING_SIZE >= GROUND && y < GROUND + BASKET_H / 2 &&
                t->x + THING_SIZE > basket_x && t->x < basket_x + BASKET_W) {
                t->active = 0;
                if (t->is_rock) {
                    hit = 1;
                } else {
                    ++score;
                    flash = FLASH_FRAMES;
                }
            } else if (y >= SCREEN_H) {
                t->active = 0;
            }
        }

        /* The next picture, drawn off screen. */
        FlipTo(background, work);
        for (i = 0; i < MAX_THINGS; ++i) {
            if (things[i].active && things[i].y >= 0)
                PutSprite((int16_t)things[i].x, (int16_t)(things[i].y / 4),
                          things[i].is_rock ? rock : star, work);
        }
        PutSprite((int16_t)basket_x, GROUND, basket, work);

        /* The palette changes and the new picture wait for the retrace, so no frame shows
         * half of one and half of the other. */
        WaitRetrace();
        if (frame % 6 == 0) RotatePal(palette, TWINKLE, TWINKLE + TWINKLES - 1);
        if (flash > 0) --flash;
        set_entry(SKY, 2 + flash * 3, 4 + flash * 3, 14 + flash * 2);
        SetPal(palette);
        Flip(work);
        show_score(score);
        ++frame;
    }

    if (hit) SetColor(SKY, 40, 4, 4); /* the sky goes red for a moment */
    WaitRetraceN(20);
    FadeOut();
    SetMode(3);
    pc_printf("%s with %d star%s.\n", hit ? "Hit by a rock" : "Left", score, score == 1 ? "" : "s");
    FreePVirtual(&background);
    FreePVirtual(&work);
    free(star);
    free(rock);
    free(basket);
    return 0;
}
