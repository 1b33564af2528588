// PCX decoding: LoadPcx and CargaPcx against libavcodec, Allegro 4 and SDL2_image on the
// same files, and against the practical limit, the same runs expanded from memory.
//
// pcx/fresh/<size>/: as a program meets pictures, each call on one of many files of that
// size picked at random, the branch predictor scrambled in between, every decoder reading
// its file; against libavcodec and the least any loader of the file costs (fopen, one
// fread, fclose). pcx/repeated/<file>/: one file decoded over and over, so the predictor
// has learnt its packets; what the decoders reach on a picture they have just seen.
#define ALLEGRO_NO_MAGIC_MAIN
#include <allegro.h>
#undef ALLEGRO_NO_MAGIC_MAIN
#include <SDL_image.h>
#include <benchmark/benchmark.h>
extern "C" {
#include <libavcodec/avcodec.h>
}

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "fresh.h"
#include "pincel.h"
#include "summary.h"

namespace {

const char *const files[] = {"photo-im", "photo-pil", "flat-im", "flat-pil",
                             "noise-im", "noise-pil", "odd-im",  "odd-pil"};

std::string path_of(const std::string &file) {
    return std::string(PINCEL_BENCH_FIXTURES) + "/" + file + ".pcx";
}

struct Size {
    int ancho, alto, linea;
};

Size size_of(const std::vector<unsigned char> &pcx) {
    auto le16 = [&](int at) { return static_cast<int16_t>(pcx[at] | pcx[at + 1] << 8); };
    return {le16(8) - le16(4) + 1, le16(10) - le16(6) + 1, le16(66)};
}

// The practical limit: the packets expanded from memory, one memset per run, every bound
// checked, the palette taken right after the pixel data. Padded lines are expanded as they
// are, so the work is the same as a real decoder's.
void limit_decode(const std::vector<unsigned char> &pcx, const Size &s, unsigned char *out,
                  int8_t *paleta) {
    const unsigned char *in = pcx.data();
    const size_t size = pcx.size();
    const size_t total = static_cast<size_t>(s.linea) * s.alto;
    size_t at = 128, i = 0;
    while (i < total && at < size) {
        unsigned char byte = in[at++];
        if (byte >= 0xC0) {
            size_t n = std::min<size_t>(byte & 0x3F, total - i);
            unsigned char v = at < size ? in[at++] : 255;
            std::memset(out + i, v, n);
            i += n;
        } else {
            out[i++] = byte;
        }
    }
    ++at;  // the separator
    for (size_t k = 0; k < 768; ++k) {
        paleta[k] = static_cast<int8_t>(at + k < size ? in[at + k] >> 2 : -1);
    }
}

// One decoder of libavcodec kept open, fed a file as one packet from memory.
class Avcodec {
  public:
    Avcodec() {
        const AVCodec *codec = avcodec_find_decoder(AV_CODEC_ID_PCX);
        ctx_ = avcodec_alloc_context3(codec);
        ctx_->thread_count = 1;
        avcodec_open2(ctx_, codec, nullptr);
        packet_ = av_packet_alloc();
        frame_ = av_frame_alloc();
    }
    ~Avcodec() {
        av_frame_free(&frame_);
        av_packet_free(&packet_);
        avcodec_free_context(&ctx_);
    }
    Avcodec(const Avcodec &) = delete;
    Avcodec &operator=(const Avcodec &) = delete;

    // The decoded frame of the first `size` bytes of `data` until the next call, or null.
    const AVFrame *decode(AVBufferRef *data, int size) {
        av_frame_unref(frame_);
        packet_->buf = av_buffer_ref(data);
        packet_->data = data->data;
        packet_->size = size;
        int sent = avcodec_send_packet(ctx_, packet_);
        av_packet_unref(packet_);
        if (sent < 0 || avcodec_receive_frame(ctx_, frame_) < 0) return nullptr;
        return frame_;
    }

  private:
    AVCodecContext *ctx_;
    AVPacket *packet_;
    AVFrame *frame_;
};

// A file's bytes where libavcodec wants them: with its padding after them, zeroed.
AVBufferRef *packet_buffer(size_t bytes) {
    return av_buffer_allocz(static_cast<int>(bytes) + AV_INPUT_BUFFER_PADDING_SIZE);
}

// Each decoder's picture, ancho x alto, to check that they all did the same work.
using Picture = std::vector<unsigned char>;

Picture rows_of(const unsigned char *first, int pitch, const Size &s) {
    Picture p;
    for (int y = 0; y < s.alto; ++y)
        p.insert(p.end(), first + y * pitch, first + y * pitch + s.ancho);
    return p;
}

void check(benchmark::State &state, const Picture &got, const Picture &want) {
    if (got != want) state.SkipWithError("the picture differs from LoadPcx's");
}

void register_file(const std::string &file) {
    const std::string path = path_of(file);
    const std::vector<unsigned char> pcx = bench::read_file(path);
    const Size s = size_of(pcx);
    static unsigned char page[64000];
    static t_paleta paleta;
    LoadPcx(path.c_str(), 0, 0, paleta, page);
    const Picture want = rows_of(page, 320, s);
    const std::string name = "pcx/repeated/" + file + "/";

    benchmark::RegisterBenchmark((name + "LoadPcx").c_str(), [=](benchmark::State &state) {
        for (auto _ : state) {
            benchmark::DoNotOptimize(LoadPcx(path.c_str(), 0, 0, paleta, page));
            benchmark::ClobberMemory();
        }
    });
    benchmark::RegisterBenchmark((name + "CargaPcx").c_str(), [=](benchmark::State &state) {
        for (auto _ : state) {
            t_imagen *block = nullptr;
            benchmark::DoNotOptimize(CargaPcx(path.c_str(), paleta, &block));
            benchmark::ClobberMemory();
            std::free(block);
        }
        t_imagen *block = nullptr;
        CargaPcx(path.c_str(), paleta, &block);
        check(state, rows_of(block + 4, s.ancho, s), want);
        std::free(block);
    });
    benchmark::RegisterBenchmark((name + "limit").c_str(), [=](benchmark::State &state) {
        std::vector<unsigned char> out(static_cast<size_t>(s.linea) * s.alto);
        for (auto _ : state) {
            limit_decode(pcx, s, out.data(), paleta);
            benchmark::ClobberMemory();
        }
        check(state, rows_of(out.data(), s.linea, s), want);
    });
    // What any loader that reads the file costs before it decodes: one fopen, one fread of
    // the whole file, fclose; then the limit's expansion of what was read.
    benchmark::RegisterBenchmark((name + "read+limit").c_str(), [=](benchmark::State &state) {
        std::vector<unsigned char> out(static_cast<size_t>(s.linea) * s.alto);
        std::vector<unsigned char> in(pcx.size());
        for (auto _ : state) {
            FILE *f = std::fopen(path.c_str(), "rb");
            in.resize(std::fread(in.data(), 1, pcx.size(), f));
            std::fclose(f);
            limit_decode(in, s, out.data(), paleta);
            benchmark::ClobberMemory();
        }
        check(state, rows_of(out.data(), s.linea, s), want);
    });
    benchmark::RegisterBenchmark((name + "avcodec").c_str(), [=](benchmark::State &state) {
        Avcodec decoder;
        AVBufferRef *data = packet_buffer(pcx.size());
        std::memcpy(data->data, pcx.data(), pcx.size());
        const int bytes = static_cast<int>(pcx.size());
        for (auto _ : state) benchmark::DoNotOptimize(decoder.decode(data, bytes));
        const AVFrame *f = decoder.decode(data, bytes);
        if (!f) {
            state.SkipWithError("libavcodec did not decode the file");
        } else {
            check(state, rows_of(f->data[0], f->linesize[0], s), want);
        }
        av_buffer_unref(&data);
    });
    benchmark::RegisterBenchmark((name + "allegro").c_str(), [=](benchmark::State &state) {
        PALETTE pal;
        for (auto _ : state) {
            BITMAP *b = load_pcx(path.c_str(), pal);
            benchmark::DoNotOptimize(b);
            destroy_bitmap(b);
        }
        BITMAP *b = load_pcx(path.c_str(), pal);
        if (!b) return state.SkipWithError("Allegro did not load the file");
        check(state, rows_of(b->line[0], static_cast<int>(b->line[1] - b->line[0]), s), want);
        destroy_bitmap(b);
    });
    benchmark::RegisterBenchmark((name + "sdl_image").c_str(), [=](benchmark::State &state) {
        for (auto _ : state) {
            SDL_Surface *p = IMG_Load_RW(SDL_RWFromFile(path.c_str(), "rb"), 1);
            benchmark::DoNotOptimize(p);
            SDL_FreeSurface(p);
        }
        SDL_Surface *p = IMG_Load_RW(SDL_RWFromFile(path.c_str(), "rb"), 1);
        if (!p) return state.SkipWithError("SDL2_image did not load the file");
        check(state, rows_of(static_cast<unsigned char *>(p->pixels), p->pitch, s), want);
        SDL_FreeSurface(p);
    });
}

// The first `bytes` bytes of the file at `path`, read as any loader of it must: fopen, one
// fread, fclose.
void read_whole(const std::string &path, unsigned char *into, size_t bytes) {
    FILE *f = std::fopen(path.c_str(), "rb");
    benchmark::DoNotOptimize(std::fread(into, 1, bytes, f));
    std::fclose(f);
}

const char *const fresh_sizes[] = {"320x200", "160x100", "101x51", "64x40", "16x16"};

// The fresh benchmark of one size: every file of its folder, each call on one at random.
void register_fresh(const std::string &size) {
    std::vector<std::string> paths;
    for (const auto &e : std::filesystem::directory_iterator(PINCEL_BENCH_FRESH "/" + size))
        paths.push_back(e.path());
    std::sort(paths.begin(), paths.end());
    std::vector<size_t> bytes;
    for (const std::string &p : paths) bytes.push_back(std::filesystem::file_size(p));
    const size_t largest = *std::max_element(bytes.begin(), bytes.end());
    static unsigned char page[64000];
    static t_paleta paleta;
    // Each file's picture as LoadPcx decodes it, which every other decoder must match.
    std::vector<Picture> want;
    std::vector<Size> sizes;
    for (const std::string &p : paths) {
        sizes.push_back(size_of(bench::read_file(p)));
        LoadPcx(p.c_str(), 0, 0, paleta, page);
        want.push_back(rows_of(page, 320, sizes.back()));
    }
    const std::string name = "pcx/fresh/" + size + "/";
    auto fresh = [](const std::string &benchmark, auto run) {
        benchmark::RegisterBenchmark(benchmark.c_str(), run)
            ->UseManualTime()
            ->Iterations(bench::fresh_iterations);
    };

    fresh(name + "LoadPcx", [=](benchmark::State &state) {
        bench::time_fresh(state, paths.size(), [&](size_t i) {
            benchmark::DoNotOptimize(LoadPcx(paths[i].c_str(), 0, 0, paleta, page));
        });
    });
    fresh(name + "CargaPcx", [=](benchmark::State &state) {
        bench::time_fresh(state, paths.size(), [&](size_t i) {
            t_imagen *block = nullptr;
            benchmark::DoNotOptimize(CargaPcx(paths[i].c_str(), paleta, &block));
            benchmark::ClobberMemory();
            std::free(block);
        });
        for (size_t i = 0; i < paths.size(); ++i) {
            t_imagen *block = nullptr;
            CargaPcx(paths[i].c_str(), paleta, &block);
            check(state, rows_of(block + 4, sizes[i].ancho, sizes[i]), want[i]);
            std::free(block);
        }
    });
    fresh(name + "avcodec", [=](benchmark::State &state) {
        Avcodec decoder;
        std::vector<AVBufferRef *> data;
        for (size_t b : bytes) data.push_back(packet_buffer(b));
        bench::time_fresh(state, paths.size(), [&](size_t i) {
            read_whole(paths[i], data[i]->data, bytes[i]);
            benchmark::DoNotOptimize(decoder.decode(data[i], static_cast<int>(bytes[i])));
        });
        for (size_t i = 0; i < paths.size(); ++i) {
            const AVFrame *f = decoder.decode(data[i], static_cast<int>(bytes[i]));
            if (!f) {
                state.SkipWithError("libavcodec did not decode a file");
            } else {
                check(state, rows_of(f->data[0], f->linesize[0], sizes[i]), want[i]);
            }
        }
        for (AVBufferRef *d : data) av_buffer_unref(&d);
    });
    fresh(name + "fread", [=](benchmark::State &state) {
        std::vector<unsigned char> in(largest);
        bench::time_fresh(state, paths.size(),
                          [&](size_t i) { read_whole(paths[i], in.data(), bytes[i]); });
    });
}

}  // namespace

int main(int argc, char **argv) {
    setenv("PINCEL_DISPLAY", "none", 1);
    // No display, no keyboard: Allegro's loaders only, onto 8-bit bitmaps as they are.
    install_allegro(SYSTEM_NONE, &errno, atexit);
    av_log_set_level(AV_LOG_ERROR);
    set_color_depth(8);
    set_color_conversion(COLORCONV_NONE);

    std::vector<bench::Ratio> ratios;
    // Goals against libavcodec, and for the smallest against the file's read alone.
    const double avcodec_goals[] = {0.25, 1.0 / 3, 1.0 / 3, 0.5, 0};
    for (int k = 0; k < 5; ++k) {
        const std::string size = fresh_sizes[k];
        register_fresh(size);
        auto name = [&](const char *decoder) {
            return "pcx/fresh/" + size + "/" + decoder + bench::fresh_suffix;
        };
        for (const char *ours : {"LoadPcx", "CargaPcx"}) {
            ratios.push_back({name(ours), name("avcodec"), avcodec_goals[k]});
            ratios.push_back({name(ours), name("fread"), size == "16x16" ? 1.15 : 0});
        }
    }
    for (const char *file : files) {
        register_file(file);
        std::string name = std::string("pcx/repeated/") + file + "/";
        for (const char *ours : {"LoadPcx", "CargaPcx"}) {
            ratios.push_back({name + ours, name + "limit", 1.3});
            ratios.push_back({name + ours, name + "read+limit", 1.3});
            ratios.push_back({name + ours, name + "avcodec", 0.5});
            ratios.push_back({name + ours, name + "allegro"});
            ratios.push_back({name + ours, name + "sdl_image"});
        }
    }
    return bench::run(argc, argv, ratios);
}
