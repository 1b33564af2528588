/*
 * Makes indexed pictures, encodes them as the files each viewer opens, and works out what the
 * screen should then show. One Picture feeds both sides: its encoded bytes go into a folder for
 * the program, while the same pixels and palette become a Screen and then an Rgb image to compare
 * with what was captured. Palette components made here run from 0 to 63 and are widened to 0 to
 * 255 only when colours are produced. The viewer table supplies the names, sizes and messages that
 * the rest looks up.
 */
#include "support/viewer_fixtures.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <stdexcept>

#include "support/files.h"
#include "support/pcx_reference.h"

namespace viewer_fixtures {
namespace {

// Gives colour i the palette entry i + 1, so no pixel uses entry 0. Vertical bands split the width
// evenly: with 4 colours on 320 columns, x = 79 gives 1 and x = 80 gives 2. Otherwise the picture
// is cut into quarters, numbered 1 and 2 above, 3 and 4 below, which needs four colours.
Picture bands(int ancho, int alto, const std::vector<std::array<uint8_t, 3>> &colours,
              bool vertical) {
    Picture p;
    p.ancho = ancho;
    p.alto = alto;
    p.pixels.resize(static_cast<size_t>(ancho) * alto);
    for (size_t i = 0; i < colours.size(); ++i)
        for (int c = 0; c < 3; ++c) p.palette[3 * (i + 1) + c] = colours[i][c];
    const int n = static_cast<int>(colours.size());
    for (int y = 0; y < alto; ++y)
        for (int x = 0; x < ancho; ++x)
            p.pixels[static_cast<size_t>(y) * ancho + x] = static_cast<uint8_t>(
                1 + (vertical ? x * n / ancho : (x >= ancho / 2) + 2 * (y >= alto / 2)));
    return p;
}

// Adding 31, half the divisor, rounds to the nearest value: 0 stays 0, 32 becomes 130 and 63
// becomes 255.
uint8_t expand(uint8_t component) {
    return static_cast<uint8_t>((component * 255 + 31) / 63);
}

}  // namespace

// A raw screen carries no colours, so its palette goes in a second file; a PCX file holds both.
Files Viewer::files(const Picture &picture) const {
    if (name == "crudo") return {{file, raw_of(picture)}, {"present.pal", pal_of(picture)}};
    return {{file, pcx_of(picture)}};
}

Files Viewer::showing() const {
    return files(make_picture(ancho, alto));
}

// The cast matters because toupper is undefined for a negative char.
std::string case_name(const Viewer &viewer) {
    std::string name = viewer.name;
    name[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
    return name;
}

void PrintTo(const Viewer &viewer, std::ostream *os) {
    *os << case_name(viewer);
}

const std::vector<Viewer> &viewers() {
    // Built on the first call and kept until the process ends, so references to its entries stay
    // valid. The split in the last announcement is needed: the letter a is a hexadecimal digit and
    // would otherwise be read as part of the escape before it.
    static const std::vector<Viewer> all = {
        {.name = "crudo",
         .program = crudo,
         .file = "present.raw",
         .announcement = "\nVisualizacion de una imagen en formato crudo",
         .no_room = "\nMemoria insuficiente\n",
         .ancho = 320,
         .alto = 200,
         .block = 64000},
        {.name = "pantalla",
         .program = pantalla,
         .file = "eyes.pcx",
         .announcement = "\nVisualizacion de una imagen de 320x200 en formato PCX",
         .no_room = "\nMemoria insuficiente\n",
         .ancho = 200,
         .alto = 120,
         .block = 64000},
        // Its picture is a block of its own: 4 bytes of size, then the pixels.
        {.name = "recuadro",
         .program = recuadro,
         .file = "toast.pcx",
         .announcement = "\nVisualizacion de una imagen peque\xC3\xB1"
                         "a en formato PCX",
         .no_room = "\nMemoria insuficiente al cargar la imagen\n",
         .ancho = 101,
         .alto = 51,
         .block = 4 + 101 * 51},
    };
    return all;
}

const Viewer &viewer(const std::string &name) {
    for (const Viewer &v : viewers())
        if (v.name == name) return v;
    // A mistyped name fails here instead of testing the wrong viewer.
    throw std::invalid_argument("no viewer called " + name);
}

const char *program_of(const std::string &name) {
    return viewer(name).program;
}

// Packs the colour as 0xRRGGBB: components 63, 40, 0 widen to 255, 162, 0 and give 0xFFA200.
uint32_t Picture::rgb(uint8_t index) const {
    return uint32_t{expand(palette[3 * index])} << 16 |
           uint32_t{expand(palette[3 * index + 1])} << 8 | expand(palette[3 * index + 2]);
}

// A name outside the table falls into the last branch, but the lookup in the write loop throws
// before any file is made.
Picture write_viewer_picture(const std::string &name, const std::filesystem::path &folder) {
    Picture p;
    if (name == "crudo") {
        p = bands(320, 200, {{63, 0, 0}, {0, 63, 0}, {0, 0, 63}, {63, 63, 63}}, false);
    } else if (name == "pantalla") {
        p = bands(320, 200, {{63, 63, 0}, {0, 63, 63}, {63, 0, 63}, {32, 32, 32}}, true);
    } else {
        // With a single colour the band formula gives 1 everywhere, so the picture is one solid
        // block that stands out from colour 0.
        p = bands(160, 100, {{63, 40, 0}}, true);
        p.palette[2] = 32;  // colour 0, around the picture: dark blue
    }
    for (const auto &[file, bytes] : viewer(name).files(p)) write_file(folder / file, bytes);
    return p;
}

// Only recuadro's picture is placed on a larger screen, centred and surrounded by colour 0. On a
// screen 320 wide, a picture 160 wide starts at x = 80. The palette is copied along, so the result
// can be coloured like the original.
Picture screen_of(const std::string &viewer, const Picture &picture) {
    if (viewer != "recuadro") return picture;
    Picture screen = picture;
    screen.ancho = screen_width;
    screen.alto = screen_height;
    screen.pixels = screen_with(picture, (screen_width - picture.ancho) / 2,
                                (screen_height - picture.alto) / 2);
    return screen;
}

testing_support::Launch launch_in(const std::filesystem::path &folder, const char *program,
                                  const std::vector<std::string> &settings) {
    testing_support::Launch launch{program, folder.string(), {"PINCEL_DISPLAY=none", "TERM=xterm"}};
    // Settings are appended, not merged: one that repeats a name from the base list makes a second
    // entry.
    launch.environment.insert(launch.environment.end(), settings.begin(), settings.end());
    return launch;
}

// The result depends on the size alone, so a test can build the same picture again to compare
// with.
Picture make_picture(int ancho, int alto) {
    Picture picture;
    picture.ancho = ancho;
    picture.alto = alto;
    picture.pixels.resize(static_cast<size_t>(ancho) * alto);
    for (int y = 0; y < alto; y++) {
        for (int x = 0; x < ancho; x++) {
            // Four neighbours share a value, which gives PCX something to pack as runs, and the
            // sum wraps at 256. At x = 20, y = 1 it is 5 * 37 + 11 = 196, a value PCX cannot store
            // as a plain byte because its top two bits mark a run.
            uint8_t v = static_cast<uint8_t>((x / 4) * 37 + y * 11);
            // Diagonals of zeros cut through the runs, so run lengths vary.
            if ((x + y) % 29 == 0) v = 0;
            picture.pixels[static_cast<size_t>(y) * ancho + x] = v;
        }
    }
    // Every entry is a different colour: red holds the upper six bits of n and green the lower
    // two. Entry 7 is 1, 53, 62. A wrong index therefore always shows as a wrong colour, and all
    // components stay within 63.
    for (int n = 0; n < 256; n++) {
        picture.palette[3 * n] = static_cast<uint8_t>(n >> 2);
        picture.palette[3 * n + 1] = static_cast<uint8_t>(((n & 3) << 4) | 5);
        picture.palette[3 * n + 2] = static_cast<uint8_t>(63 - (n >> 2));
    }
    return picture;
}

std::vector<uint8_t> raw_of(const Picture &picture) {
    return testing_support::raw_file({.pixels = picture.pixels, .length = picture.pixels.size()});
}

std::vector<uint8_t> pal_of(const Picture &picture) {
    return testing_support::pal_file({.palette = {picture.palette.begin(), picture.palette.end()}});
}

std::vector<uint8_t> pcx_header(int ancho, int alto, int bits_per_pixel, int planes) {
    // The line length is rounded up to an even number, as PCX asks: a width of 101 gives 102.
    // Depth and planes go in as given, so a header can describe a format the pixels do not have.
    return testing_support::pcx_head({.ancho = ancho,
                                      .alto = alto,
                                      .bpp = static_cast<uint8_t>(bits_per_pixel),
                                      .planos = static_cast<uint8_t>(planes),
                                      .bytes_por_linea = ancho + (ancho & 1),
                                      .dpi = 72,
                                      .tipo_paleta = 1});
}

std::vector<uint8_t> pcx_of(const Picture &picture, int bytes_per_line) {
    // A line length of 0 means none is asked for, and the choice is left to the file builder.
    return testing_support::pcx_file(
        {.ancho = picture.ancho,
         .alto = picture.alto,
         .pixels = picture.pixels,
         .palette = {picture.palette.begin(), picture.palette.end()},
         .bytes_por_linea = bytes_per_line ? std::optional(bytes_per_line) : std::nullopt,
         .head = {.dpi = 72, .tipo_paleta = 1}});
}

std::optional<Picture> decode_pcx(const std::vector<uint8_t> &file) {
    // The size test comes before the separator is read, which keeps that index inside the file.
    // With packets ending at 1000, at least 1769 bytes are needed; extra bytes after the palette
    // are accepted.
    testing_support::PcxReading reading =
        testing_support::read_pcx_reference(file.data(), file.size());
    // Well formed: the separator and a whole palette right after the packets, and something
    // to show.
    if (reading.result != 1 || reading.ancho < 1 || reading.alto < 1 ||
        reading.end + 1 + 768 > file.size() || file[reading.end] != 12) {
        return std::nullopt;
    }
    Picture picture{
        .ancho = reading.ancho, .alto = reading.alto, .pixels = std::move(reading.pixels)};
    std::copy(reading.palette.begin(), reading.palette.end(), picture.palette.begin());
    return picture;
}

void write_file(const std::filesystem::path &path, const std::vector<uint8_t> &bytes) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char *>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    // A failed open also leaves the stream in a failed state, so this check covers it too.
    if (!file) throw std::runtime_error("cannot write " + path.string());
}

void write_files(const TempFolder &folder, const Files &files) {
    for (const auto &[name, bytes] : files) write_file(folder.path() / name, bytes);
}

std::vector<uint8_t> read_file(const std::filesystem::path &path) {
    std::ifstream file(path, std::ios::binary);
    // Without this, a missing file would look like an empty one.
    if (!file) throw std::runtime_error("cannot read " + path.string());
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

Screen screen_with(const Picture &picture, int x, int y) {
    Screen screen(static_cast<size_t>(screen_width) * screen_height, 0);
    for (int row = 0; row < picture.alto; row++) {
        for (int col = 0; col < picture.ancho; col++) {
            int sx = x + col, sy = y + row;
            // Parts hanging over an edge are cut off, so x and y may be negative: at x = -3 the
            // first three columns are dropped and the fourth lands in column 0.
            if (sx < 0 || sx >= screen_width || sy < 0 || sy >= screen_height) continue;
            screen[static_cast<size_t>(sy) * screen_width + sx] =
                picture.pixels[static_cast<size_t>(row) * picture.ancho + col];
        }
    }
    return screen;
}

// Uses the same widening as Picture::rgb, so colours from either can be compared exactly.
Rgb shown(const Screen &screen, const std::array<uint8_t, 768> &palette) {
    Rgb rgb;
    rgb.width = screen_width;
    rgb.height = screen_height;
    rgb.bytes.reserve(screen.size() * 3);
    for (uint8_t index : screen) {
        for (int k = 0; k < 3; k++) {
            rgb.bytes.push_back(expand(palette[3 * index + k]));
        }
    }
    return rgb;
}

// What the terminal receives of `text`: each newline as carriage return and line feed.
std::string on_terminal(const std::string &text) {
    std::string out;
    for (char ch : text) {
        // A carriage return already in the text is kept, so one before a newline comes out
        // doubled.
        if (ch == '\n') out += '\r';
        out += ch;
    }
    return out;
}

std::string first_difference(const Rgb &expected, const Rgb &actual) {
    // Sizes must agree first, since an offset names the same pixel in both images only then, and
    // the loop reads the actual bytes at the expected image's offsets.
    if (expected.width != actual.width || expected.height != actual.height) {
        return "size " + std::to_string(actual.width) + "x" + std::to_string(actual.height) +
               ", expected " + std::to_string(expected.width) + "x" +
               std::to_string(expected.height);
    }
    for (size_t i = 0; i < expected.bytes.size(); i += 3) {
        if (!std::equal(expected.bytes.begin() + i, expected.bytes.begin() + i + 3,
                        actual.bytes.begin() + i)) {
            // Three bytes make a pixel: offset 963 is pixel 321, which at width 320 is (1, 1).
            size_t pixel = i / 3;
            auto component = [](const Rgb &rgb, size_t at) {
                return std::to_string(rgb.bytes[at]) + "," + std::to_string(rgb.bytes[at + 1]) +
                       "," + std::to_string(rgb.bytes[at + 2]);
            };
            return "pixel (" + std::to_string(pixel % expected.width) + ", " +
                   std::to_string(pixel / expected.width) + ") is " + component(actual, i) +
                   ", expected " + component(expected, i);
        }
    }
    return "";
}

}  // namespace viewer_fixtures
