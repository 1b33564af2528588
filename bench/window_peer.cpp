// What a minimal SDL2 program does to show crudo's fade in a window of the same size: a
// 320 x 200 streaming texture updated with each step's colours and stretched onto the 4:3
// picture, presented at 70.086 Hz. It opens its window hidden, shows it at the first line
// on standard input, fades in, prints "faded", then waits in SDL's event wait for the
// second line, presenting nothing more.
//
//   window_peer WIDTH HEIGHT       (in a folder with present.raw and present.pal)
#include <SDL.h>
#include <poll.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

constexpr double frame_s = 800.0 * 449 / 25.175e6;  // 70.086 Hz

std::vector<uint8_t> slurp(const char *path, size_t size) {
    std::vector<uint8_t> bytes(size);
    FILE *f = std::fopen(path, "rb");
    if (!f || std::fread(bytes.data(), 1, size, f) != size) std::exit(1);
    std::fclose(f);
    return bytes;
}

void wait_line() {
    char c = 0;
    while (read(0, &c, 1) == 1 && c != '\n' && c != '\r') {
    }
}

}  // namespace

int main(int argc, char **argv) {
    if (argc != 3) return 2;
    const int w = std::atoi(argv[1]), h = std::atoi(argv[2]);
    const std::vector<uint8_t> pixels = slurp("present.raw", 64000);
    const std::vector<uint8_t> target = slurp("present.pal", 768);
    if (SDL_Init(SDL_INIT_VIDEO) != 0) return 1;
    SDL_Window *window = SDL_CreateWindow("window_peer", SDL_WINDOWPOS_CENTERED,
                                          SDL_WINDOWPOS_CENTERED, w, h, SDL_WINDOW_HIDDEN);
    SDL_Renderer *renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_PRESENTVSYNC);
    if (!renderer) renderer = SDL_CreateRenderer(window, -1, 0);
    SDL_Texture *texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888,
                                             SDL_TEXTUREACCESS_STREAMING, 320, 200);
    if (!window || !renderer || !texture) return 1;
    std::printf("ready\n");
    std::fflush(stdout);

    wait_line();
    SDL_ShowWindow(window);
    int pw = w, ph = w * 3 / 4;
    if (ph > h) ph = h, pw = h * 4 / 3;
    const SDL_Rect picture{(w - pw) / 2, (h - ph) / 2, pw, ph};
    std::vector<uint32_t> argb(64000);
    uint8_t pal[768] = {};
    const uint64_t hz = SDL_GetPerformanceFrequency();
    const auto frame = static_cast<uint64_t>(frame_s * static_cast<double>(hz));
    uint64_t deadline = SDL_GetPerformanceCounter();
    for (int step = 0; step < 64; ++step) {
        uint32_t colours[256];
        for (int i = 0; i < 768; ++i)
            if (pal[i] < target[i]) ++pal[i];
        for (int c = 0; c < 256; ++c)
            colours[c] = 0xFF000000u | uint32_t(pal[3 * c] * 255 / 63) << 16 |
                         uint32_t(pal[3 * c + 1] * 255 / 63) << 8 | (pal[3 * c + 2] * 255 / 63);
        for (int i = 0; i < 64000; ++i) argb[i] = colours[pixels[i]];
        SDL_UpdateTexture(texture, nullptr, argb.data(), 320 * 4);
        SDL_RenderClear(renderer);
        SDL_RenderCopy(renderer, texture, nullptr, &picture);
        SDL_RenderPresent(renderer);
        SDL_Event e;
        while (SDL_PollEvent(&e)) {
        }
        deadline += frame;
        const uint64_t now = SDL_GetPerformanceCounter();
        if (now < deadline) SDL_Delay(static_cast<Uint32>((deadline - now) * 1000 / hz));
    }
    std::printf("faded\n");
    std::fflush(stdout);

    // Still: SDL's event wait, standard input looked at between events.
    for (;;) {
        SDL_Event e;
        SDL_WaitEventTimeout(&e, 1000);
        pollfd p{0, POLLIN, 0};
        if (poll(&p, 1, 0) == 1) break;
    }
    SDL_Quit();
    return 0;
}
