// Pincel in motion: a short tour of the library in one program.
//
//   1. Make a palette of our own, in memory, and two virtual pages.
//   2. Draw a background on one page with the primitives.
//   3. Write the frames of a sprite as .spr files, read them back with LoadSprite.
//   4. Animate: each frame, copy the background to the other page, draw the sprite on it,
//      wait for the retrace and show the page; rotate a band of the palette meanwhile.
//   5. On a key, fade to white, go back to text mode and release everything.
//
// It reads no file it has not written itself, and runs for a few seconds.
#include <pc.h>
#include <pincel.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numbers>
#include <string>

#include <unistd.h>

namespace {

using std::numbers::pi;

// Where each group of colours lives in our palette. Colour 0 stays black: it is also the
// transparent colour of sprites, so the ball's background never shows.
constexpr uint8_t white = 1;
constexpr uint8_t grass = 2;
constexpr uint8_t dark_grass = 3;
constexpr uint8_t ball_body = 4;
constexpr uint8_t ball_stripe = 5;
constexpr uint8_t ball_edge = 6;
constexpr uint8_t sky = 16;      // 16 to 63: from deep blue at the top to pale at the horizon
constexpr uint8_t rainbow = 64;  // 64 to 127: the band that RotatePal cycles
constexpr int rainbow_size = 64;

constexpr int ball_size = 16;
constexpr int ball_frames = 4;
constexpr int horizon = 140;
constexpr int animation_frames = 120;  // at 70 retraces a second, under two seconds

void set_entry(t_paleta pal, int n, int r, int g, int b) {
    pal[3 * n] = static_cast<signed char>(r);
    pal[3 * n + 1] = static_cast<signed char>(g);
    pal[3 * n + 2] = static_cast<signed char>(b);
}

// Palettes are 6-bit: every component runs from 0 to 63.
void make_palette(t_paleta pal) {
    for (int n = 0; n < 256; ++n) set_entry(pal, n, 0, 0, 0);
    set_entry(pal, white, 63, 63, 63);
    set_entry(pal, grass, 8, 40, 8);
    set_entry(pal, dark_grass, 4, 28, 4);
    set_entry(pal, ball_body, 63, 20, 10);
    set_entry(pal, ball_stripe, 63, 58, 20);
    set_entry(pal, ball_edge, 30, 6, 2);
    for (int i = 0; i < 48; ++i) set_entry(pal, sky + i, i / 2, 10 + i / 2, 30 + i * 2 / 3);
    // Red, green and blue each rise and fall once round the band, a third apart.
    for (int i = 0; i < rainbow_size; ++i) {
        auto wave = [i](double phase) {
            return static_cast<int>(31.5 + 31.5 * std::sin(2 * pi * i / rainbow_size + phase));
        };
        set_entry(pal, rainbow + i, wave(0), wave(2.094), wave(4.189));
    }
}

// Everything here is drawn once; the animation only copies the finished page.
void draw_background(unsigned char *page) {
    // A sky of horizontal runs: LineH's extent counts the pixels after the first.
    for (int y = 0; y < horizon; ++y) LineH(0, y, 319, sky + y * 48 / horizon, page);
    // FillBox takes a corner and two extents, Box two corners.
    FillBox(0, horizon, 319, 199 - horizon, grass, page);
    for (int x = 0; x < 320; x += 16) Line(x, 199, 160 + (x - 160) / 4, horizon, dark_grass, page);
    // A sun of rings, each in the next colour of the rainbow band. When the band rotates,
    // the colours travel outwards through the rings while not one pixel is redrawn.
    for (int r = 1; r <= 36; ++r) Circle(250, 48, r, rainbow + r % rainbow_size, page);
    // Rays from the sun, in the band too. Line takes whole pixels: round the ends.
    auto at = [](double v) { return static_cast<int16_t>(std::lround(v)); };
    for (int k = 0; k < 24; ++k) {
        double a = k * 2 * pi / 24;
        Line(at(250 + 40 * std::cos(a)), at(48 + 34 * std::sin(a)), at(250 + 60 * std::cos(a)),
             at(48 + 42 * std::sin(a)), rainbow + (k * 8) % rainbow_size, page);
    }
    Box(0, 0, 319, 199, white, page);
    Box(2, 2, 317, 197, rainbow, page);
}

// A sprite frame block is two bytes, width and height, then the pixels row by row. The
// frames show a ball whose stripe turns a quarter further each time.
bool write_ball_frames(const std::string &base) {
    for (int k = 0; k < ball_frames; ++k) {
        unsigned char block[2 + ball_size * ball_size] = {ball_size, ball_size};
        for (int r = 0; r < ball_size; ++r) {
            for (int c = 0; c < ball_size; ++c) {
                double dx = c - 7.5, dy = r - 7.5;
                double d2 = dx * dx + dy * dy;
                double turn = std::atan2(dy, dx) / (2 * pi) + 0.5 + k / 4.0;
                unsigned char color = 0;  // outside the ball: transparent
                if (d2 < 64) color = ball_edge;
                if (d2 < 42) color = std::fmod(turn * 4, 1.0) < 0.5 ? ball_stripe : ball_body;
                block[2 + r * ball_size + c] = color;
            }
        }
        // The frames are numbered from 1: ball1.spr, ball2.spr, ...
        std::string name = base + std::to_string(k + 1) + ".spr";
        FILE *f = std::fopen(name.c_str(), "wb");
        if (!f) return false;
        bool written = std::fwrite(block, 1, sizeof block, f) == sizeof block;
        if (std::fclose(f) != 0) written = false;
        if (!written) return false;
    }
    return true;
}

void remove_ball_frames(const std::string &dir, const std::string &base) {
    for (int k = 0; k < ball_frames; ++k)
        std::remove((base + std::to_string(k + 1) + ".spr").c_str());
    rmdir(dir.c_str());
}

// Loads the ball from files made for it in a folder of its own, which goes again at once:
// the frames live in memory from here on.
int16_t load_ball(t_sprite *ball) {
    char dir[] = "/tmp/pincel-demo.XXXXXX";
    if (!mkdtemp(dir)) return 0;
    std::string base = std::string(dir) + "/ball";
    int16_t r = write_ball_frames(base) ? LoadSprite(base.c_str(), ball, ball_frames) : 0;
    remove_ball_frames(dir, base);
    return r;
}

// The ball falls, bounces on the grass and off the sides, in sixteenths of a pixel.
struct Motion {
    int x = 20 * 16, y = 10 * 16, vx = 40, vy = 0;
    void step() {
        vy += 6;
        x += vx;
        y += vy;
        if (y > (199 - ball_size) * 16) {
            y = (199 - ball_size) * 16;
            vy = -vy * 7 / 8;
        }
        if (x < 0 || x > (319 - ball_size) * 16) {
            vx = -vx;
            x += 2 * vx;
        }
    }
};

}  // namespace

int main() {
    t_paleta pal;
    make_palette(pal);

    // Everything that can fail happens before the switch to graphics, while messages can
    // still be read.
    t_pvirtual fondo = nullptr, trabajo = nullptr;
    if (!SetPVirtual(&fondo) || !SetPVirtual(&trabajo)) {
        FreePVirtual(&fondo);
        pc_printf("\nMemoria insuficiente\n");
        return 1;
    }
    t_sprite ball;
    if (load_ball(&ball) != 1) {
        FreePVirtual(&trabajo);
        FreePVirtual(&fondo);
        pc_printf("\nNo se pudo cargar el sprite\n");
        return 1;
    }
    draw_background(fondo);

    pc_clrscr();
    pc_printf("\nPincel en movimiento: primitivas, un sprite y rotacion de paleta.");
    pc_printf("\nLa animacion dura unos segundos; despues una tecla la funde a blanco.");
    pc_printf("\n\nPresione cualquier tecla para continuar...");
    pc_getch();

    // Black first, so the picture appears only with the fade.
    SetMode(0x13);
    DelPal(0);
    Flip(fondo);
    FadeIn(pal);

    Motion m;
    for (int t = 0; t < animation_frames; ++t) {
        // Build the frame off screen: a fresh copy of the background, then the sprite.
        FlipTo(fondo, trabajo);
        PutSprite(m.x / 16, m.y / 16, ball.frame[(t / 4) % ball_frames], trabajo);
        RotatePal(pal, rainbow, rainbow + rainbow_size - 1);
        // Show it just after a retrace, so no half-drawn frame is ever seen.
        WaitRetrace();
        Flip(trabajo);
        SetPal(pal);
        m.step();
    }

    pc_getch();
    FadeWhite();
    SetMode(3);
    FreeSprite(&ball, ball_frames);
    FreePVirtual(&trabajo);
    FreePVirtual(&fondo);
    pc_printf("\nFin de la demostracion.\n");
    return 0;
}
