// Drawing: PutImage, PutSprite, LineH, Line, FillBox and Circle against Allegro 4's
// draw_sprite, hline, line, rectfill and circle, the same work on 320 x 200 pages and
// memory bitmaps, in pixels per second; Circle also against the bare arithmetic of its
// 1256 sine and cosine pairs. PutImage, PutSprite and draw_sprite also as fresh/: each call
// draws one of 16 different pictures at random, the branch predictor scrambled in between.
#define ALLEGRO_NO_MAGIC_MAIN
#include <allegro.h>
#undef ALLEGRO_NO_MAGIC_MAIN
#include <benchmark/benchmark.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "fresh.h"
#include "pincel.h"
#include "summary.h"

namespace {

unsigned char page[64000];
BITMAP *bitmap;  // 320 x 200, 8 bits

// The picture that PutImage, PutSprite and draw_sprite draw: 200 x 150, a third of its
// pixels transparent, in blobs as a drawn sprite has them.
constexpr int pic_w = 200, pic_h = 150, pic_x = 60, pic_y = 25;

// Picture k of the fresh benchmarks; the repeated ones draw picture 0.
unsigned char pic_pixel(int x, int y, int k = 0) {
    int v = (x * (7 + k) + y * (13 + 3 * k) + (x * y) / (11 + k)) % 96;
    return v < 32 ? 0 : static_cast<unsigned char>(v + 100);
}

constexpr int pictures = 16;

// A fan of lines from the middle to every fourth point of the border, in all directions.
struct Segment {
    int16_t x1, y1, x2, y2;
};

std::vector<Segment> fan() {
    std::vector<Segment> s;
    for (int16_t x = 0; x < 320; x += 4) {
        s.push_back({160, 100, x, 0});
        s.push_back({160, 100, x, 199});
    }
    for (int16_t y = 0; y < 200; y += 4) {
        s.push_back({160, 100, 0, y});
        s.push_back({160, 100, 319, y});
    }
    return s;
}

const std::vector<Segment> lines = fan();

int64_t fan_pixels() {
    int64_t n = 0;
    for (const Segment &s : lines) n += std::max(std::abs(s.x2 - s.x1), std::abs(s.y2 - s.y1)) + 1;
    return n;
}

void pixels(benchmark::State &state, int64_t per_iteration) {
    state.SetItemsProcessed(state.iterations() * per_iteration);
}

void BM_PutImage(benchmark::State &state) {
    std::vector<t_imagen> block(4 + pic_w * pic_h);
    block[0] = pic_w & 0xFF, block[1] = pic_w >> 8, block[2] = pic_h & 0xFF, block[3] = pic_h >> 8;
    for (int y = 0; y < pic_h; ++y) {
        for (int x = 0; x < pic_w; ++x) block[4 + y * pic_w + x] = pic_pixel(x, y);
    }
    for (auto _ : state) {
        PutImage(pic_x, pic_y, block.data(), page);
        benchmark::ClobberMemory();
    }
    pixels(state, pic_w * pic_h);
}

void BM_PutSprite(benchmark::State &state) {
    std::vector<unsigned char> frame(2 + pic_w * pic_h);
    frame[0] = pic_w, frame[1] = pic_h;
    for (int y = 0; y < pic_h; ++y) {
        for (int x = 0; x < pic_w; ++x) frame[2 + y * pic_w + x] = pic_pixel(x, y);
    }
    for (auto _ : state) {
        PutSprite(pic_x, pic_y, frame.data(), page);
        benchmark::ClobberMemory();
    }
    pixels(state, pic_w * pic_h);
}

void BM_allegro_draw_sprite(benchmark::State &state) {
    BITMAP *sprite = create_bitmap_ex(8, pic_w, pic_h);
    for (int y = 0; y < pic_h; ++y) {
        for (int x = 0; x < pic_w; ++x) sprite->line[y][x] = pic_pixel(x, y);
    }
    for (auto _ : state) {
        draw_sprite(bitmap, sprite, pic_x, pic_y);
        benchmark::ClobberMemory();
    }
    destroy_bitmap(sprite);
    pixels(state, pic_w * pic_h);
}

// Every row of the page, one run each.
void BM_LineH(benchmark::State &state) {
    uint8_t color = 0;
    for (auto _ : state) {
        ++color;
        for (int16_t y = 0; y < 200; ++y) LineH(0, y, 319, color, page);
        benchmark::ClobberMemory();
    }
    pixels(state, 64000);
}

void BM_allegro_hline(benchmark::State &state) {
    int color = 0;
    for (auto _ : state) {
        color = (color + 1) & 0xFF;
        for (int y = 0; y < 200; ++y) hline(bitmap, 0, y, 319, color);
        benchmark::ClobberMemory();
    }
    pixels(state, 64000);
}

void BM_Line(benchmark::State &state) {
    uint8_t color = 0;
    for (auto _ : state) {
        ++color;
        for (const Segment &s : lines) Line(s.x1, s.y1, s.x2, s.y2, color, page);
        benchmark::ClobberMemory();
    }
    pixels(state, fan_pixels());
}

void BM_allegro_line(benchmark::State &state) {
    int color = 0;
    for (auto _ : state) {
        color = (color + 1) & 0xFF;
        for (const Segment &s : lines) line(bitmap, s.x1, s.y1, s.x2, s.y2, color);
        benchmark::ClobberMemory();
    }
    pixels(state, fan_pixels());
}

constexpr int box_x = 10, box_y = 10, box_w = 300, box_h = 180;

void BM_FillBox(benchmark::State &state) {
    uint8_t color = 0;
    for (auto _ : state) {
        FillBox(box_x, box_y, box_w - 1, box_h - 1, ++color, page);
        benchmark::ClobberMemory();
    }
    pixels(state, box_w * box_h);
}

void BM_allegro_rectfill(benchmark::State &state) {
    int color = 0;
    for (auto _ : state) {
        color = (color + 1) & 0xFF;
        rectfill(bitmap, box_x, box_y, box_x + box_w - 1, box_y + box_h - 1, color);
        benchmark::ClobberMemory();
    }
    pixels(state, box_w * box_h);
}

// Circle's points are fixed at 1256, whatever the radius; the counter is points.
constexpr int circle_points = 1256;

void BM_Circle(benchmark::State &state) {
    uint8_t color = 0;
    for (auto _ : state) {
        Circle(160, 100, 90, ++color, page);
        benchmark::ClobberMemory();
    }
    pixels(state, circle_points);
}

// The arithmetic Circle cannot do without: the angle summed in a float, one cosine and
// one sine of it per point, at their cheapest.
void BM_sincos_1256(benchmark::State &state) {
    for (auto _ : state) {
        double sum = 0;
        float angulo = 0;
        do {
            double sine, cosine;
            sincos(static_cast<double>(angulo), &sine, &cosine);  // both in one call
            sum += sine + cosine;
            angulo = static_cast<float>(angulo + 0.005);
        } while (angulo < 6.28);
        benchmark::DoNotOptimize(sum);
    }
    pixels(state, circle_points);
}

// Allegro's circle is another algorithm (its point count grows with the radius); the
// counter is the pixels it sets.
void BM_allegro_circle(benchmark::State &state) {
    clear_to_color(bitmap, 0);
    circle(bitmap, 160, 100, 90, 1);
    int64_t set = 0;
    for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 320; ++x) set += bitmap->line[y][x] != 0;
    }
    int color = 0;
    for (auto _ : state) {
        color = (color + 1) & 0xFF;
        circle(bitmap, 160, 100, 90, color);
        benchmark::ClobberMemory();
    }
    pixels(state, set);
}

// The 16 pictures as image blocks (head 4 bytes) or sprite frames (head 2 bytes).
std::vector<std::vector<unsigned char>> pictures_with_head(int head) {
    std::vector<std::vector<unsigned char>> all;
    for (int k = 0; k < pictures; ++k) {
        std::vector<unsigned char> b(static_cast<size_t>(head + pic_w * pic_h));
        if (head == 4) {
            b[0] = pic_w & 0xFF, b[1] = pic_w >> 8, b[2] = pic_h & 0xFF, b[3] = pic_h >> 8;
        } else {
            b[0] = pic_w, b[1] = pic_h;
        }
        for (int y = 0; y < pic_h; ++y) {
            for (int x = 0; x < pic_w; ++x) b[head + y * pic_w + x] = pic_pixel(x, y, k);
        }
        all.push_back(std::move(b));
    }
    return all;
}

void BM_PutImage_fresh(benchmark::State &state) {
    const auto blocks = pictures_with_head(4);
    bench::time_fresh(state, blocks.size(),
                      [&](size_t i) { PutImage(pic_x, pic_y, blocks[i].data(), page); });
    pixels(state, pic_w * pic_h);
}

void BM_PutSprite_fresh(benchmark::State &state) {
    const auto frames = pictures_with_head(2);
    bench::time_fresh(state, frames.size(),
                      [&](size_t i) { PutSprite(pic_x, pic_y, frames[i].data(), page); });
    pixels(state, pic_w * pic_h);
}

void BM_allegro_draw_sprite_fresh(benchmark::State &state) {
    std::vector<BITMAP *> sprites;
    for (int k = 0; k < pictures; ++k) {
        BITMAP *sprite = create_bitmap_ex(8, pic_w, pic_h);
        for (int y = 0; y < pic_h; ++y) {
            for (int x = 0; x < pic_w; ++x) sprite->line[y][x] = pic_pixel(x, y, k);
        }
        sprites.push_back(sprite);
    }
    bench::time_fresh(state, sprites.size(),
                      [&](size_t i) { draw_sprite(bitmap, sprites[i], pic_x, pic_y); });
    for (BITMAP *sprite : sprites) destroy_bitmap(sprite);
    pixels(state, pic_w * pic_h);
}

BENCHMARK(BM_PutImage);
BENCHMARK(BM_PutSprite);
BENCHMARK(BM_allegro_draw_sprite);
BENCHMARK(BM_PutImage_fresh)->UseManualTime()->Iterations(bench::fresh_iterations);
BENCHMARK(BM_PutSprite_fresh)->UseManualTime()->Iterations(bench::fresh_iterations);
BENCHMARK(BM_allegro_draw_sprite_fresh)->UseManualTime()->Iterations(bench::fresh_iterations);
BENCHMARK(BM_LineH);
BENCHMARK(BM_allegro_hline);
BENCHMARK(BM_Line);
BENCHMARK(BM_allegro_line);
BENCHMARK(BM_FillBox);
BENCHMARK(BM_allegro_rectfill);
BENCHMARK(BM_Circle);
BENCHMARK(BM_sincos_1256);
BENCHMARK(BM_allegro_circle);

}  // namespace

int main(int argc, char **argv) {
    setenv("PINCEL_DISPLAY", "none", 1);
    install_allegro(SYSTEM_NONE, &errno, atexit);
    bitmap = create_bitmap_ex(8, 320, 200);
    clear_to_color(bitmap, 0);
    return bench::run(argc, argv,
                      {{"BM_PutImage", "BM_allegro_draw_sprite", 1.0},
                       {"BM_PutSprite", "BM_allegro_draw_sprite", 1.0},
                       {std::string("BM_PutImage_fresh") + bench::fresh_suffix,
                        std::string("BM_allegro_draw_sprite_fresh") + bench::fresh_suffix, 1.0},
                       {std::string("BM_PutSprite_fresh") + bench::fresh_suffix,
                        std::string("BM_allegro_draw_sprite_fresh") + bench::fresh_suffix, 1.0},
                       {"BM_LineH", "BM_allegro_hline", 1.0},
                       {"BM_Line", "BM_allegro_line", 1.0},
                       {"BM_FillBox", "BM_allegro_rectfill", 1.0},
                       {"BM_Circle", "BM_sincos_1256", 1.5},
                       {"BM_Circle", "BM_allegro_circle"}});
}
