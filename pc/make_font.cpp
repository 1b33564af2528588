// Writes the adapter's 8 x 8 font as a C++ source, from console fonts read at build time.
//
//   make_font OUTPUT FONT [CODE=OTHER:OTHER_CODE]...
//
// The 256 glyphs of FONT, each CODE=OTHER:OTHER_CODE putting glyph OTHER_CODE of the font
// file OTHER in place of glyph CODE. Font files may be gzip-compressed.
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "font.h"
#include "psf.h"

namespace {

// Far more than any console font; a file beyond it is not one.
constexpr size_t largest_file = 1 << 20;

// Gives the font only if it has the rows per glyph the adapter needs and at least 256 glyphs. A
// font of 512 passes too, and main then uses its first 256 as the base, though a replacement can
// name only those as well.
std::optional<pc::PsfFont> load(const std::string &path) {
    gzFile in = gzopen(path.c_str(), "rb");
    if (!in) return {};
    std::vector<uint8_t> file;
    uint8_t chunk[4096];
    int n;
    // The size test caps what a small compressed file can unpack to: at most one chunk beyond the
    // limit is kept, which is enough for the test after the loop to refuse it. `n` outlives the
    // loop because 0 means the end of the file and a negative value a read error.
    while ((n = gzread(in, chunk, sizeof chunk)) > 0 && file.size() <= largest_file) {
        file.insert(file.end(), chunk, chunk + n);
    }
    gzclose(in);
    if (n < 0 || file.size() > largest_file) return {};
    auto font = pc::read_psf(file);
    if (!font || font->height != pc::glyph_rows || font->count < pc::font_glyphs) return {};
    return font;
}

// Base 0 lets a code be written in decimal, hexadecimal or octal: 65, 0x41 and 0101 are the same
// glyph. The empty text is refused first, since strtoul would give 0 for it with `end` on the
// terminator, which looks like a valid code 0.
std::optional<int> parse_code(const std::string &text) {
    if (text.empty()) return {};
    char *end = nullptr;
    errno = 0;
    unsigned long code = std::strtoul(text.c_str(), &end, 0);
    if (errno != 0 || *end != '\0' || code >= pc::font_glyphs) return {};
    return static_cast<int>(code);
}

int fail(const std::string &what) {
    std::fprintf(stderr, "make_font: %s\n", what.c_str());
    return 1;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc < 3) return fail("usage: make_font OUTPUT FONT [CODE=OTHER:OTHER_CODE]...");
    std::string output = argv[1];
    std::map<std::string, pc::PsfFont> fonts;
    // Loads each path once and keeps the font for later arguments. The pointers it gives stay good
    // while more fonts are added, because a std::map does not move its elements; `base` relies on
    // that.
    auto font_at = [&](const std::string &path) -> const pc::PsfFont * {
        if (!fonts.contains(path)) {
            auto font = load(path);
            if (!font) return nullptr;
            fonts.emplace(path, std::move(*font));
        }
        return &fonts.at(path);
    };

    const pc::PsfFont *base = font_at(argv[2]);
    if (!base) return fail(std::string(argv[2]) + " is not a console font of 256 glyphs of 8 x 8");
    // The replacements go into this copy, so an argument that names FONT itself as OTHER still
    // gets the original glyph, even where an earlier argument has replaced it.
    std::vector<uint8_t> glyphs(base->glyphs.begin(), base->glyphs.begin() + pc::font_bytes);
    std::string sources = argv[2];
    for (int i = 3; i < argc; ++i) {
        std::string arg = argv[i];
        // Splitting at the first '=' and the last ':' lets the path hold either character:
        // 0x41=a=b:c:5 takes glyph 5 of the file a=b:c.
        size_t equals = arg.find('='), colon = arg.rfind(':');
        if (equals == std::string::npos || colon == std::string::npos || colon < equals) {
            return fail("not CODE=OTHER:OTHER_CODE: " + arg);
        }
        auto code = parse_code(arg.substr(0, equals));
        auto other_code = parse_code(arg.substr(colon + 1));
        std::string other = arg.substr(equals + 1, colon - equals - 1);
        if (!code || !other_code) return fail("not a character code: " + arg);
        const pc::PsfFont *from = font_at(other);
        if (!from) return fail(other + " is not a console font of 256 glyphs of 8 x 8");
        auto glyph = from->glyph(*other_code);
        // With 8 rows a glyph, code 0x41 fills bytes 520 to 527. When two arguments name the same
        // code, the later one wins.
        std::copy(glyph.begin(), glyph.end(), glyphs.begin() + *code * pc::glyph_rows);
        sources += ", " + arg;
    }

    // Opened only once every argument has been read, so a bad one leaves an existing output as it
    // was.
    FILE *out = std::fopen(output.c_str(), "w");
    if (!out) return fail("cannot write " + output);
    std::fprintf(out, "// Made by make_font from %s.\n", sources.c_str());
    std::fprintf(out, "#include \"font.h\"\n\nnamespace pc {\n\n");
    std::fprintf(out, "const std::array<uint8_t, font_bytes> font_8x8 = {\n");
    for (int c = 0; c < pc::font_glyphs; ++c) {
        std::fprintf(out, "   ");
        for (int row = 0; row < pc::glyph_rows; ++row) {
            std::fprintf(out, " 0x%02X,", glyphs[c * pc::glyph_rows + row]);
        }
        std::fprintf(out, "  // 0x%02X\n", c);
    }
    std::fprintf(out, "};\n\n}  // namespace pc\n");
    // Buffered text may reach the disk only at the close, so a full disk can show first here. The
    // partial file is removed so that a build does not take it for a finished one.
    if (std::fclose(out) != 0) {
        std::remove(output.c_str());
        return fail("cannot write " + output);
    }
    return 0;
}
