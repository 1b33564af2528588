// Both PCX loaders against the plain byte-at-a-time reading of the format, on the tools'
// files and on many generated ones: noise (where the decoder takes lines by words), runs of
// every length, padded lines, truncated streams, pictures of every width. Each file is
// decoded by every decoder this machine has: the portable one and the vector one.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "internal.h"
#include "pincel.h"
#include "support/files.h"
#include "support/pcx_reference.h"
#include "support/scratch.h"

namespace {

using Bytes = std::vector<unsigned char>;
using testing_support::GuardedPage;
using testing_support::pcx_head;
using testing_support::PcxReading;
using testing_support::read_pcx_reference;
using testing_support::TempFolder;

constexpr unsigned char unwritten = 0x11;

// A generated picture: pixels as a writer would code them, `runs` of them in runs of
// `shortest` to 63, the rest single (values of 192 and more as runs of one), then the
// palette.
Bytes generated(std::mt19937 &rng, int ancho, int alto, int pad, double runs, int shortest = 2) {
    Bytes f = pcx_head({.ancho = ancho, .alto = alto, .bytes_por_linea = ancho + pad});
    std::uniform_int_distribution<int> byte(0, 255), count(shortest, 63);
    std::bernoulli_distribution run(runs);
    size_t total = static_cast<size_t>(ancho + pad) * alto;
    for (size_t n = 0; n < total;) {
        int v = byte(rng);
        if (run(rng)) {
            int c = count(rng);
            f.push_back(static_cast<unsigned char>(0xC0 | c));
            f.push_back(static_cast<unsigned char>(v));
            n += c;
        } else {
            if (v >= 0xC0) f.push_back(0xC1);
            f.push_back(static_cast<unsigned char>(v));
            ++n;
        }
    }
    f.push_back(12);
    for (int i = 0; i < 768; ++i) f.push_back(static_cast<unsigned char>(byte(rng)));
    return f;
}

Bytes read_file(const std::filesystem::path &path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// The decoders to try, the loaders' own choice last, so that it stays chosen afterwards.
constexpr pincel::PcxDecoder decoders[] = {pincel::PcxDecoder::portable,
                                           pincel::PcxDecoder::vectors};

// Both loaders on `path` with the decoder now chosen agree with the reference: result,
// pixels, palette, block head, and LoadPcx writes only the picture's own pixels.
void expect_decoded(const std::string &path, const PcxReading &want) {
    GuardedPage page(unwritten);
    std::vector<int8_t> pal(768, 0x2A);
    ASSERT_EQ(LoadPcx(path.c_str(), 0, 0, pal.data(), page.data()), want.result);
    ASSERT_TRUE(page.guards_intact());
    if (want.result != 1) return;
    EXPECT_EQ(pal, want.palette);
    Bytes shown(64000, unwritten);
    for (int y = 0; y < want.alto; ++y) {
        std::copy_n(want.pixels.begin() + static_cast<ptrdiff_t>(y) * want.ancho, want.ancho,
                    shown.begin() + y * 320);
    }
    EXPECT_EQ(page.contents(), shown);

    t_imagen *block = nullptr;
    std::vector<int8_t> pal2(768, 0x2A);
    ASSERT_EQ(CargaPcx(path.c_str(), pal2.data(), &block), 1);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block[0] | block[1] << 8, want.ancho);
    EXPECT_EQ(block[2] | block[3] << 8, want.alto);
    // A stream that ends early still fills the picture (with runs of colour 255), so every
    // pixel of the block is one that decoding wrote.
    Bytes pixels(block + 4, block + 4 + want.pixels.size());
    std::free(block);
    EXPECT_EQ(pixels, want.pixels);
    EXPECT_EQ(pal2, want.palette);
}

// Every decoder of this machine decodes `file` as the reference does.
void expect_loaders_agree(const TempFolder &dir, const Bytes &file, const std::string &what) {
    const PcxReading want = read_pcx_reference(file.data(), file.size());
    const std::string path = dir.file("picture.pcx", file);
    for (pincel::PcxDecoder decoder : decoders) {
        if (!pincel::use_pcx_decoder(decoder)) continue;
        SCOPED_TRACE(what + (decoder == pincel::PcxDecoder::vectors ? ", vectors" : ", portable"));
        expect_decoded(path, want);
        if (testing::Test::HasFatalFailure()) return;
    }
}

// Where the processor has AVX2 the vector decoder is there, so both are tested.
TEST(PcxReference, ThisMachinesVectorDecoderIsTested) {
#if defined(__x86_64__)
    __builtin_cpu_init();
    EXPECT_EQ(pincel::use_pcx_decoder(pincel::PcxDecoder::vectors),
              __builtin_cpu_supports("avx2") != 0);
#else
    GTEST_SKIP() << "no vector decoder for this processor";
#endif
    EXPECT_TRUE(pincel::use_pcx_decoder(pincel::PcxDecoder::portable));
    pincel::use_pcx_decoder(pincel::PcxDecoder::vectors);
}

TEST(PcxReference, TheToolsFilesDecodeAsThePlainReadingSays) {
    TempFolder dir;
    int files = 0;
    for (const char *folder : {"/tests/fixtures/pcx", "/bench/fixtures"}) {
        for (const auto &entry :
             std::filesystem::directory_iterator(PINCEL_SOURCE_DIR + std::string(folder))) {
            if (entry.path().extension() != ".pcx") continue;
            expect_loaders_agree(dir, read_file(entry.path()), entry.path().filename());
            ++files;
        }
    }
    EXPECT_EQ(files, 21);
}

TEST(PcxReference, GeneratedPicturesOfEveryKindDecodeAsThePlainReadingSays) {
    TempFolder dir;
    std::mt19937 rng(20261224);
    std::uniform_int_distribution<int> width(1, 320), height(1, 200), pad(0, 3);
    for (int i = 0; i < 400; ++i) {
        // Noise, a few runs, many runs, and runs of none or one among them (rows of marks);
        // now and then cut short anywhere after the header.
        const double runs = i % 4 == 0 ? 0.0 : i % 4 == 1 ? 0.05 : 0.5;
        Bytes f = generated(rng, width(rng), height(rng), pad(rng) == 3 ? 1 : 0, runs,
                            i % 4 == 3 ? 0 : 2);
        if (i % 7 == 0) {
            f.resize(std::uniform_int_distribution<size_t>(128, f.size())(rng));
        }
        expect_loaders_agree(dir, f, "picture " + std::to_string(i));
        if (HasFatalFailure()) return;
    }
}

// Files longer than the loaders read at once, and lines longer than they decode at once:
// lines padded to thousands of bytes, whole and cut short.
TEST(PcxReference, LongPaddedLinesDecodeAsThePlainReadingSays) {
    TempFolder dir;
    std::mt19937 rng(1224);
    for (int pad : {700, 16000, 32767 - 320}) {
        for (double runs : {0.0, 0.5}) {
            Bytes f = generated(rng, pad > 20000 ? 320 : 97, pad > 20000 ? 30 : 150, pad, runs);
            expect_loaders_agree(dir, f, "padded by " + std::to_string(pad));
            f.resize(f.size() * 2 / 3);
            expect_loaders_agree(dir, f, "padded by " + std::to_string(pad) + ", cut");
            if (HasFatalFailure()) return;
        }
    }
}

// Loads at the same moment share the library's read buffer or read through small buffers
// of their own; every picture comes out whole either way.
TEST(PcxReference, PicturesLoadedByManyThreadsAtOnceDecodeAsThePlainReadingSays) {
    TempFolder dir;
    std::mt19937 rng(77);
    constexpr int threads = 8;
    std::vector<std::string> paths;
    std::vector<PcxReading> wants;
    for (int t = 0; t < threads; ++t) {
        const Bytes f = generated(rng, 320, 200, 0, t % 2 == 0 ? 0.0 : 0.5);
        wants.push_back(read_pcx_reference(f.data(), f.size()));
        paths.push_back(dir.file("picture" + std::to_string(t) + ".pcx", f));
    }
    std::atomic<int> ready{0};
    std::vector<int> wrong(threads, 0);
    std::vector<std::thread> loading;
    loading.reserve(threads);
    for (int t = 0; t < threads; ++t) {
        loading.emplace_back([&, t] {
            Bytes page(64000);
            std::vector<int8_t> pal(768);
            ready.fetch_add(1);
            while (ready.load() < threads) std::this_thread::yield();
            for (int k = 0; k < 20; ++k) {
                const int16_t r = LoadPcx(paths[t].c_str(), 0, 0, pal.data(), page.data());
                if (r != 1 || page != wants[t].pixels || pal != wants[t].palette) ++wrong[t];
            }
        });
    }
    for (std::thread &t : loading) t.join();
    EXPECT_EQ(wrong, std::vector<int>(threads, 0));
}

}  // namespace
