// The plain loaders: LoadRaw, LoadPal, LoadPic and LoadCel against opening the same file
// and reading its bytes with one fread. BM_<loader> loads one file over and over;
// fresh/<loader> loads one of 16 files at random each call, the branch predictor scrambled
// in between, as a program meets them, against fresh/fread of the same files.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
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

namespace fs = std::filesystem;

// The files, written at start into a folder of their own from 16 different pictures of
// the fresh PCX benchmark; the repeated benchmarks use the first of each kind.
constexpr int pictures = 16;

struct Files {
    // Index k of each list stands for the same picture, because make_files appends one path to
    // every list per pass.
    fs::path dir;
    std::vector<std::string> raw, pal, pic, cel;
};

Files files;

void write(const std::string &path, const std::vector<unsigned char> &bytes) {
    FILE *f = std::fopen(path.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

// Fills files, which has to happen before the benchmarks run, since they reach its paths through
// the pointers in kinds. Each picture is decoded once from PCX and written out in four layouts.
void make_files() {
    // A writable array, because mkdtemp replaces the six X's in place.
    char dir[] = "/tmp/pincel-loaders-XXXXXX";
    files.dir = mkdtemp(dir);
    std::vector<std::string> sources;
    for (const auto &e : fs::directory_iterator(PINCEL_BENCH_FRESH "/320x200"))
        sources.push_back(e.path());
    // Directory order is unspecified; sorting gives picture k the same source on every run. The
    // loop below needs at least 16 sources.
    std::sort(sources.begin(), sources.end());
    static unsigned char page[64000];
    for (int k = 0; k < pictures; ++k) {
        t_paleta paleta;
        LoadPcx(sources[static_cast<size_t>(k)].c_str(), 0, 0, paleta, page);
        std::vector<unsigned char> pixels(page, page + sizeof page);
        std::vector<unsigned char> pal(paleta, paleta + sizeof paleta);
        const std::string name = (files.dir / "picture").string() + std::to_string(k);

        files.raw.push_back(name + ".raw");
        write(files.raw.back(), pixels);
        files.pal.push_back(name + ".pal");
        write(files.pal.back(), pal);
        // A .pic is the palette followed directly by the pixels: 768 + 64000 = 64768 bytes.
        std::vector<unsigned char> pic = pal;
        pic.insert(pic.end(), pixels.begin(), pixels.end());
        files.pic.push_back(name + ".pic");
        write(files.pic.back(), pic);
        // Width and height go in low byte first: 320 is 0x0140, so 0x40 then 0x01, and 200 fits in
        // its low byte.
        std::vector<unsigned char> cel = {0x19, 0x91, 320 & 0xFF, 320 >> 8, 200, 0};
        // Zero-fills the header to 32 bytes, so the palette starts at offset 32 and the pixels at
        // 800.
        cel.resize(32);
        cel.insert(cel.end(), pic.begin(), pic.end());
        files.cel.push_back(name + ".cel");
        write(files.cel.back(), cel);
    }
}

unsigned char page[64000];
t_paleta paleta;

int16_t load_raw(const std::string &path) {
    return LoadRaw(path.c_str(), page);
}
int16_t load_pal(const std::string &path) {
    return LoadPal(path.c_str(), paleta);
}
int16_t load_pic(const std::string &path) {
    return LoadPic(path.c_str(), paleta, page);
}
int16_t load_cel(const std::string &path) {
    // LoadCel hands back a block through this pointer, so the timed call includes freeing it;
    // otherwise memory would grow with every iteration. Starting from null keeps the free harmless
    // if no block is set.
    t_imagen *block = nullptr;
    int16_t r = LoadCel(path.c_str(), paleta, &block);
    std::free(block);
    return r;
}

// The least a loader of the file can do: open it, one fread of all its bytes, close.
void read_whole(const std::string &path, std::vector<unsigned char> &buffer) {
    FILE *f = std::fopen(path.c_str(), "rb");
    // The buffer's size sets how much is read, so callers size it to the file beforehand.
    benchmark::DoNotOptimize(std::fread(buffer.data(), 1, buffer.size(), f));
    std::fclose(f);
}

struct Kind {
    const char *loader, *extension;
    // One signature for the four wrappers, so they are timed through the same kind of indirect
    // call.
    int16_t (*load)(const std::string &);
    const std::vector<std::string> *paths;
};

const Kind kinds[] = {{"LoadRaw", "raw", load_raw, &files.raw},
                      {"LoadPal", "pal", load_pal, &files.pal},
                      {"LoadPic", "pic", load_pic, &files.pic},
                      {"LoadCel", "cel", load_cel, &files.cel}};

// Registers four benchmarks for one kind: loader and fread, repeated and fresh. The lambdas copy
// k, whose pointers lead to literals and globals that outlive the run.
void register_kind(const Kind &k) {
    benchmark::RegisterBenchmark((std::string("BM_") + k.loader).c_str(),
                                 [k](benchmark::State &state) {
                                     for (auto _ : state)
                                         benchmark::DoNotOptimize(k.load(k.paths->front()));
                                 });
    benchmark::RegisterBenchmark(
        (std::string("BM_fread/") + k.extension).c_str(), [k](benchmark::State &state) {
            // Allocated before the loop, so the timing covers only the file's opening, reading and
            // closing.
            std::vector<unsigned char> buffer(fs::file_size(k.paths->front()));
            for (auto _ : state) {
                read_whole(k.paths->front(), buffer);
                benchmark::ClobberMemory();
            }
        });
    benchmark::RegisterBenchmark((std::string("fresh/") + k.loader).c_str(),
                                 [k](benchmark::State &state) {
                                     // time_fresh picks the index and does the timing itself,
                                     // hence UseManualTime below.
                                     bench::time_fresh(state, k.paths->size(), [&](size_t i) {
                                         benchmark::DoNotOptimize(k.load((*k.paths)[i]));
                                     });
                                 })
        ->UseManualTime()
        ->Iterations(bench::fresh_iterations);
    benchmark::RegisterBenchmark(
        (std::string("fresh/fread/") + k.extension).c_str(),
        [k](benchmark::State &state) {
            // The first file's size serves for the whole list, since files of one kind are equally
            // long, such as 64000 bytes for .raw.
            std::vector<unsigned char> buffer(fs::file_size(k.paths->front()));
            bench::time_fresh(state, k.paths->size(),
                              [&](size_t i) { read_whole((*k.paths)[i], buffer); });
        })
        ->UseManualTime()
        ->Iterations(bench::fresh_iterations);
}

}  // namespace

int main(int argc, char **argv) {
    // Set before make_files, which already calls into the library through LoadPcx.
    setenv("PINCEL_DISPLAY", "none", 1);
    make_files();
    std::vector<bench::Ratio> ratios;
    for (const Kind &k : kinds) {
        register_kind(k);
        ratios.push_back({std::string("BM_") + k.loader, std::string("BM_fread/") + k.extension});
        // These names must match the registered ones plus the suffix that the manual time and
        // fixed iterations add to them.
        ratios.push_back({std::string("fresh/") + k.loader + bench::fresh_suffix,
                          std::string("fresh/fread/") + k.extension + bench::fresh_suffix});
    }
    int status = bench::run(argc, argv, ratios);
    // Only after the run, because the benchmarks reopen these files on each call.
    fs::remove_all(files.dir);
    return status;
}
