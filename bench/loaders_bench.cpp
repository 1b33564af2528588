// The plain loaders: LoadRaw, LoadPal, LoadPic and LoadCel against opening the same file
// and reading its bytes with one fread.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "pincel.h"
#include "summary.h"

namespace {

namespace fs = std::filesystem;

// The files, written at start into a folder of their own from the photograph.
struct Files {
    fs::path dir;
    std::string raw, pal, pic, cel;
};

Files files;

void write(const std::string &path, const std::vector<unsigned char> &bytes) {
    FILE *f = std::fopen(path.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

void make_files() {
    char dir[] = "/tmp/pincel-loaders-XXXXXX";
    files.dir = mkdtemp(dir);
    static unsigned char page[64000];
    t_paleta paleta;
    LoadPcx(PINCEL_BENCH_FIXTURES "/photo-im.pcx", 0, 0, paleta, page);
    std::vector<unsigned char> pixels(page, page + sizeof page);
    std::vector<unsigned char> pal(paleta, paleta + sizeof paleta);

    files.raw = files.dir / "photo.raw";
    write(files.raw, pixels);
    files.pal = files.dir / "photo.pal";
    write(files.pal, pal);
    std::vector<unsigned char> pic = pal;
    pic.insert(pic.end(), pixels.begin(), pixels.end());
    files.pic = files.dir / "photo.pic";
    write(files.pic, pic);
    std::vector<unsigned char> cel = {0x19, 0x91, 320 & 0xFF, 320 >> 8, 200, 0};
    cel.resize(32);
    cel.insert(cel.end(), pic.begin(), pic.end());
    files.cel = files.dir / "photo.cel";
    write(files.cel, cel);
}

unsigned char page[64000];
t_paleta paleta;

void BM_LoadRaw(benchmark::State &state) {
    for (auto _ : state) benchmark::DoNotOptimize(LoadRaw(files.raw.c_str(), page));
}

void BM_LoadPal(benchmark::State &state) {
    for (auto _ : state) benchmark::DoNotOptimize(LoadPal(files.pal.c_str(), paleta));
}

void BM_LoadPic(benchmark::State &state) {
    for (auto _ : state) benchmark::DoNotOptimize(LoadPic(files.pic.c_str(), paleta, page));
}

void BM_LoadCel(benchmark::State &state) {
    for (auto _ : state) {
        t_imagen *block = nullptr;
        benchmark::DoNotOptimize(LoadCel(files.cel.c_str(), paleta, &block));
        std::free(block);
    }
}

// The least a loader of the file can do: open it, one fread of all its bytes, close.
void BM_fread(benchmark::State &state, const std::string *path) {
    std::vector<unsigned char> buffer(fs::file_size(*path));
    for (auto _ : state) {
        FILE *f = std::fopen(path->c_str(), "rb");
        benchmark::DoNotOptimize(std::fread(buffer.data(), 1, buffer.size(), f));
        std::fclose(f);
        benchmark::ClobberMemory();
    }
}

BENCHMARK(BM_LoadRaw);
BENCHMARK_CAPTURE(BM_fread, raw, &files.raw);
BENCHMARK(BM_LoadPal);
BENCHMARK_CAPTURE(BM_fread, pal, &files.pal);
BENCHMARK(BM_LoadPic);
BENCHMARK_CAPTURE(BM_fread, pic, &files.pic);
BENCHMARK(BM_LoadCel);
BENCHMARK_CAPTURE(BM_fread, cel, &files.cel);

}  // namespace

int main(int argc, char **argv) {
    setenv("PINCEL_DISPLAY", "none", 1);
    make_files();
    int status = bench::run(argc, argv,
                            {{"BM_LoadRaw", "BM_fread/raw"},
                             {"BM_LoadPal", "BM_fread/pal"},
                             {"BM_LoadPic", "BM_fread/pic"},
                             {"BM_LoadCel", "BM_fread/cel"}});
    fs::remove_all(files.dir);
    return status;
}
