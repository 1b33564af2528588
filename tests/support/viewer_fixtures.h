// The viewers under test and pictures for them, written by the tests themselves: raw
// screens, palettes and a small 256-colour PCX writer, plus the reading of a screenshot.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "support/png_file.h"
#include "support/pty_process.h"
#include "support/scratch.h"

namespace viewer_fixtures {

// The programs under test, as built.
constexpr const char *crudo = CRUDO_PATH;
constexpr const char *pantalla = PANTALLA_PATH;
constexpr const char *recuadro = RECUADRO_PATH;

// `program` started in `folder` with nothing of the test's own environment: the headless
// display and `settings` (NAME=value), and no locale unless `settings` names one.
testing_support::Launch launch_in(const std::filesystem::path &folder, const char *program,
                                  const std::vector<std::string> &settings = {});

constexpr int screen_width = 320;
constexpr int screen_height = 200;

using testing_support::TempFolder;

// A picture of palette indices and its 6-bit palette.
struct Picture {
    int ancho = 0;
    int alto = 0;
    std::vector<uint8_t> pixels;         // ancho * alto, row after row
    std::array<uint8_t, 768> palette{};  // 6-bit r, g, b
    uint32_t rgb(uint8_t index) const;   // 0xRRGGBB as the screen shows it
};

// Pixels that show a shifted, mirrored or sheared picture: runs, colour 0 here and there
// and values from 0xC0 up (which a PCX file must code as runs). The palette gives every
// entry its own colour, entry 0 not black, so that colour 0 can be told from the dark.
Picture make_picture(int ancho, int alto);

// The picture's file formats: a raw screen (the pixels of a 320 x 200 picture), a palette
// file, and a run-length coded 256-colour PCX with its 8-bit palette after the pixels.
// `bytes_per_line` 0 means the picture's width rounded up to even, as the format advises.
std::vector<uint8_t> raw_of(const Picture &picture);
std::vector<uint8_t> pal_of(const Picture &picture);
std::vector<uint8_t> pcx_of(const Picture &picture, int bytes_per_line = 0);

// Files by name, and their bytes.
using Files = std::vector<std::pair<std::string, std::vector<uint8_t>>>;

// A viewer under test: its program, the file it shows and what it says.
struct Viewer {
    std::string name;  // "crudo": its program's name and its window's title
    const char *program;
    std::string file;          // the file it shows; crudo reads its palette file besides
    std::string announcement;  // its title line, as a UTF-8 terminal receives it
    std::string no_room;       // its message when the block for its picture cannot be had
    int ancho, alto;           // the size of the picture a showing gives it
    size_t block;              // the size of the block that holds that picture

    // Its files holding `picture`, by the names it reads them under.
    Files files(const Picture &picture) const;
    // Its files for a showing: a picture of its showing's size (make_picture).
    Files showing() const;
};

// The viewer's name as a test case's: "Crudo".
std::string case_name(const Viewer &viewer);
void PrintTo(const Viewer &viewer, std::ostream *os);

// The three viewers, crudo, pantalla and recuadro, in that order.
const std::vector<Viewer> &viewers();
// The viewer called `name`.
const Viewer &viewer(const std::string &name);
// The program of the viewer called `name`.
const char *program_of(const std::string &name);

// The pictures each viewer shows, written where the viewer looks for them:
// crudo: present.raw and present.pal, four quadrants red, green, blue, white;
// pantalla: eyes.pcx, 320 x 200 in four vertical bands yellow, cyan, magenta, grey;
// recuadro: toast.pcx, 160 x 100 orange on a background of colour 0, dark blue.
Picture write_viewer_picture(const std::string &name, const std::filesystem::path &folder);

// The whole 320 x 200 screen that a viewer shows for its picture.
Picture screen_of(const std::string &viewer, const Picture &picture);

// A well-formed 256-colour PCX file's picture of at most 320 x 200, read by the reference
// reader without the library, so that a picture made by other tools can be checked
// against what a viewer showed. A file whose packets do not end at the palette's
// separator is refused.
std::optional<Picture> decode_pcx(const std::vector<uint8_t> &file);

// A PCX file's 128-byte header, for files that are meant to be refused.
std::vector<uint8_t> pcx_header(int ancho, int alto, int bits_per_pixel, int planes);

void write_file(const std::filesystem::path &path, const std::vector<uint8_t> &bytes);
void write_files(const TempFolder &folder, const Files &files);
std::vector<uint8_t> read_file(const std::filesystem::path &path);

// A screen of 320 x 200 palette indices.
using Screen = std::vector<uint8_t>;
// A screen of colour 0 with the picture's pixels at (x, y).
Screen screen_with(const Picture &picture, int x, int y);

using testing_support::read_png;
using testing_support::Rgb;

// What the screen shows through a 6-bit palette: (c * 255 + 31) / 63 for each component.
Rgb shown(const Screen &screen, const std::array<uint8_t, 768> &palette);

// What the terminal receives of `text`: each newline as carriage return and line feed.
std::string on_terminal(const std::string &text);

// Where two images first differ, or an empty string when they are the same.
std::string first_difference(const Rgb &expected, const Rgb &actual);

}  // namespace viewer_fixtures
