// pincel-convert: turns a PNG into a picture file that the Pincel library loads.
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "picture.h"
#include "writers.h"

using namespace convert;

namespace {

// Printed as it stands by --help. The limits, option rules and exit statuses it states are not
// derived from the code, so a change to target_of, parse or main needs one here as well.
constexpr const char *usage = R"(Usage: pincel-convert [options] input.png output
       pincel-convert [--palette FILE] input output.png

Turns a PNG picture (any kind: palette, grey, RGB, with or without alpha, 16-bit,
interlaced) into a file that the Pincel library loads, and such a file back into
a PNG. The output's extension names the format unless --format does:

  .pcx  256-colour ZSoft PCX, at most 320 x 200 (LoadPcx, CargaPcx)
  .raw  raw screen file, exactly 320 x 200, with its palette file beside it,
        the same name ending in .pal (LoadRaw, LoadPal)
  .pic  PIC file, exactly 320 x 200, with its 32-byte header (LoadPicHead),
        or without it given --no-header (LoadPic)
  .cel  Autodesk Animator cel, at most 320 x 200 (LoadCel)
  .spr  sprite frame, at most 255 x 255 (LoadSpr)
  .png  from any of the above, named by the input's extension: an 8-bit palette
        PNG with all 256 entries, as the library loads the file; colour 0 of a PCX,
        cel or sprite file is transparent there, as they are made

A picture of at most 256 colours keeps its colours exactly; one of more is given
the best 256-colour palette libimagequant finds, dithered unless --no-dither.
Palettes are stored in the 6 bits of the VGA DAC (the 8-bit value shifted right
by 2), except in PCX files, which hold 8-bit values.

Sprite frames, and image blocks drawn on a screen whose palette is already set,
show with the screen's colours, not their own: give that palette with --palette
and the picture is drawn with its nearest colours. A sprite frame holds no
palette, so it needs --palette to become a PNG again.

Colour 0 is the colour that image blocks and sprites leave undrawn, and the one
a viewer shows around a picture. Pixels less than half opaque become colour 0,
black. In PCX, cel and sprite files no other pixel uses colour 0 (in PCX and cel
files unless the picture has exactly 256 colours of its own to keep).

Options:
  -f, --format FORMAT  pcx, raw, pic, cel, spr or png
      --palette FILE   the palette to draw with: a .pal file, or the palette of a
                       .pcx file; for a PNG, the colours of a raw screen (instead
                       of the .pal beside it) or of a sprite frame
      --fit            scale a picture that is too large down to fit, keeping its
                       aspect; for raw and PIC, scale it up or down to fill as much
                       of 320 x 200 as it can and fill the rest with colour 0
      --pad            centre the picture on a 320 x 200 picture of colour 0
      --no-dither      map each pixel to its nearest palette colour
      --no-header      PIC: leave out the 32-byte header
      --palette-out FILE  raw: write the palette file here, not beside the raw file
  -v, --verbose        tell on standard error what was made
  -h, --help           show this text

Exit status: 0 when the file was written, 1 when the picture could not be
converted, 2 when the command line is wrong.
)";

constexpr int screen_width = 320;
constexpr int screen_height = 200;
// A sprite frame stores its width and height in one byte each.
constexpr int max_sprite_side = 255;

// What a format demands of a picture. With exact_size set, the two maxima are the required size
// and not just limits.
struct Target {
    std::string_view name;
    std::string_view what;  // for messages: "a PCX picture"
    int max_width;
    int max_height;
    bool exact_size;  // the file holds exactly a full screen
    Zero zero;
};

// The one table of format rules: format_named matches against its names, shape checks its sizes
// and wording, and both directions of conversion use its rule for entry 0.
Target target_of(Format f) {
    switch (f) {
        case Format::pcx:
            return {"pcx", "a PCX picture", screen_width, screen_height, false, Zero::preferred};
        case Format::raw:
            return {"raw", "a raw screen file", screen_width, screen_height, true, Zero::any};
        case Format::pic:
            return {"pic", "a PIC file", screen_width, screen_height, true, Zero::any};
        case Format::cel:
            return {"cel", "a cel picture", screen_width, screen_height, false, Zero::preferred};
        case Format::spr:
            return {"spr", "a sprite frame", max_sprite_side, max_sprite_side,
                    false, Zero::reserved};
    }
    return {};
}

// The lambda takes an unsigned char because tolower is undefined for negative values, which a
// plain char can hold for bytes above 127.
std::string lower(std::string name) {
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return name;
}

// Ignores case. Neither "png" nor an empty name is in the list, so both give nullopt, and callers
// test for "png" themselves.
std::optional<Format> format_named(const std::string &name) {
    for (Format f : {Format::pcx, Format::raw, Format::pic, Format::cel, Format::spr})
        if (target_of(f).name == lower(name)) return f;
    return std::nullopt;
}

std::string extension_of(const std::string &path) {
    size_t slash = path.find_last_of('/');
    size_t dot = path.find_last_of('.');
    // A dot before the last slash belongs to a directory: in "out.d/pic" the dot is at 3 and the
    // slash at 5, so there is no extension.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
    return path.substr(dot + 1);
}

std::string with_extension(const std::string &path, const std::string &ext) {
    std::string old = extension_of(path);
    // The extra 1 drops the dot: "a/pic.raw" becomes "a/pic.pal". A path without an extension has
    // the new one appended.
    std::string stem = old.empty() ? path : path.substr(0, path.size() - old.size() - 1);
    return stem + "." + ext;
}

struct Options {
    std::string input;
    std::string output;
    // Set whenever parse returns without asking for help, which is why the conversions dereference
    // it unchecked.
    std::optional<Format> format;  // of the output, or of the input when it becomes a PNG
    bool to_png = false;
    std::string palette;
    std::string palette_out;
    bool fit = false;
    bool pad = false;
    bool dither = true;
    bool header = true;
    bool verbose = false;
};

// A mistake on the command line: reported with a pointer to --help, exit status 2.
struct UsageError {
    std::string message;
};

// Checks every combination of options before any file is opened. When help is set, the options
// come back half filled and must not be used.
Options parse(int argc, char **argv, bool &help) {
    Options o;
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // Moves i past the value, so the loop does not read it as an option or a file name, even
        // if it starts with a dash.
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) throw UsageError{a + " needs a value"};
            return argv[++i];
        };
        if (a == "-h" || a == "--help") {
            help = true;
            return o;
        } else if (a == "-f" || a == "--format") {
            std::string name = value();
            // Both fields are set each time, so the last --format wins: "-f png -f pcx" leaves
            // to_png false and the format pcx.
            o.to_png = lower(name) == "png";
            o.format = format_named(name);
            if (!o.format && !o.to_png)
                throw UsageError{"unknown format " + name + "; use pcx, raw, pic, cel, spr or png"};
        } else if (a == "--fit") {
            o.fit = true;
        } else if (a == "--pad") {
            o.pad = true;
        } else if (a == "--no-dither") {
            o.dither = false;
        } else if (a == "--no-header") {
            o.header = false;
        } else if (a == "--palette") {
            o.palette = value();
        } else if (a == "--palette-out") {
            o.palette_out = value();
        } else if (a == "-v" || a == "--verbose") {
            o.verbose = true;
        } else if (a.size() > 1 && a[0] == '-') {
            // A lone "-" is too short for this branch and is taken as a file name.
            throw UsageError{"unknown option " + a};
        } else {
            files.push_back(a);
        }
    }
    if (files.size() != 2) throw UsageError{"give one input PNG and one output file"};
    o.input = files[0];
    o.output = files[1];
    // An explicit --format has precedence; the output's extension is looked at only without one.
    if (!o.format && !o.to_png) {
        o.to_png = lower(extension_of(o.output)) == "png";
        o.format = format_named(extension_of(o.output));
        if (!o.format && !o.to_png)
            throw UsageError{"cannot tell the format of " + o.output +
                             "; name it .pcx, .raw, .pic, .cel, .spr or .png, or use --format"};
    }
    if (o.to_png) {
        // From here on the format describes the input. It comes from the input's extension alone,
        // as --format could only say that the output is a PNG.
        o.format = format_named(extension_of(o.input));
        if (!o.format)
            throw UsageError{"cannot tell the format of " + o.input +
                             "; a PNG is made from a .pcx, .raw, .pic, .cel or .spr file"};
        // These options alter the picture or the layout of a library file, and an export does
        // neither. They are refused so that they are not silently ignored.
        if (o.fit || o.pad || !o.dither || !o.header || !o.palette_out.empty())
            throw UsageError{
                "a PNG is made as the library loads the file: of the options, "
                "only --palette applies"};
        if (o.format == Format::spr && o.palette.empty())
            throw UsageError{
                "a sprite frame holds no palette: give --palette FILE, the palette "
                "it is shown with (a .pal file, or a .pcx file's)"};
        // The checks below concern the writing of library files, so an export leaves before them.
        return o;
    }
    if (!o.header && o.format != Format::pic) throw UsageError{"--no-header is for PIC files"};
    if (!o.palette_out.empty() && o.format != Format::raw)
        throw UsageError{"--palette-out is for raw screen files"};
    if (o.pad && o.format == Format::spr)
        throw UsageError{"--pad makes a 320 x 200 picture, larger than a sprite frame"};
    return o;
}

std::optional<Palette6> palette_option(const Options &o) {
    if (o.palette.empty()) return std::nullopt;
    // A .pcx extension, in any case, selects the palette inside a picture; any other name is read
    // as a .pal file.
    return read_palette(o.palette, format_named(extension_of(o.palette)) == Format::pcx);
}

std::string size_text(int w, int h) {
    return std::to_string(w) + " x " + std::to_string(h);
}

// The size that keeps the aspect and fits max_w x max_h, at least one pixel each way.
void fitted(int w, int h, int max_w, int max_h, int &out_w, int &out_h) {
    // The tighter side sets the scale. For 640 x 480 into 320 x 200 the ratios are 0.5 and 0.417,
    // so the result is 267 x 200. The clamp matters for thin pictures: 1000 x 1 scales by 0.32,
    // and its height would round to 0. Both input sides must be above zero.
    double s = std::min(static_cast<double>(max_w) / w, static_cast<double>(max_h) / h);
    out_w = std::clamp(static_cast<int>(std::lround(w * s)), 1, max_w);
    out_h = std::clamp(static_cast<int>(std::lround(h * s)), 1, max_h);
}

Rgba shape(Rgba pic, const Options &o, const Target &t) {
    // The lambdas hold pic by reference, so each call measures the picture as it is by then, after
    // any scaling or padding.
    auto over = [&] { return pic.width > t.max_width || pic.height > t.max_height; };
    auto exact = [&] { return pic.width == t.max_width && pic.height == t.max_height; };
    auto refuse = [&] {
        std::string size = size_text(t.max_width, t.max_height);
        std::string rule =
            t.exact_size ? " is exactly " + size + " (--fit scales it to fit, --pad centres it)"
                         : " holds at most " + size + " (--fit scales it down)";
        return Error(o.input + " is " + size_text(pic.width, pic.height) + " pixels; " +
                     std::string(t.what) + rule);
    };
    // An oversized picture is scaled down for any format. A smaller one is scaled up only where
    // the file must be a full screen; elsewhere it keeps its size.
    if (o.fit && (over() || (t.exact_size && !exact()))) {
        int w, h;
        fitted(pic.width, pic.height, t.max_width, t.max_height, w, h);
        pic = scale(pic, w, h);
    }
    // Has to come before the padding, which centres the picture on the canvas and so needs one
    // that fits.
    if (over()) throw refuse();
    // Fitting keeps the aspect, so it can leave a full-screen picture short on one side: 267 x 200
    // still lacks 53 columns, which are filled here.
    if (o.pad || (o.fit && t.exact_size)) pic = pad(pic, screen_width, screen_height);
    // Reached with the wrong size only when neither --fit nor --pad was given, for example by a
    // 300 x 200 picture meant for a raw file.
    if (t.exact_size && !exact()) throw refuse();
    return pic;
}

// Written whole or not at all: a failed write leaves no partial file behind.
void write_file(const std::string &path, const Bytes &bytes) {
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f) throw Error("cannot write " + path + ": " + std::strerror(errno));
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // Saved at once, because fclose may change errno before the message is built.
    int err = errno;
    // Buffered bytes may reach the disk only now, so closing can fail after a good fwrite. If the
    // write had already failed, its own error is the one kept.
    if (std::fclose(f) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (!ok) {
        // The file is closed by this point, whichever step failed.
        std::remove(path.c_str());
        throw Error("cannot write " + path + ": " + std::strerror(err));
    }
}

void convert_picture(const Options &o) {
    const Format format = *o.format;
    const Target t = target_of(format);
    // Read before the PNG, so a bad palette file ends the run before any picture work. No output
    // is opened until the picture has been shaped and indexed.
    const std::optional<Palette6> palette = palette_option(o);
    Rgba rgba = shape(read_png(o.input), o, t);
    const float dither = o.dither ? 1.0f : 0.0f;
    // With a palette the pixels are fitted to its entries; without one the picture's own colours
    // make the palette.
    Indexed pic = palette ? index_to_palette(rgba, t.zero, dither, *palette)
                          : index_colours(rgba, t.zero, dither);
    // A picture that uses entry 0 alone has no colours that could come out wrong. With 17 colours
    // in use the warning names entries 1 to 16.
    if (format == Format::spr && !palette && pic.colours > 1) {
        std::fprintf(stderr,
                     "pincel-convert: warning: a sprite frame holds no palette, so %s shows in "
                     "whatever colours the screen's palette has at entries 1 to %d; give "
                     "--palette with the screen's palette to draw it in those\n",
                     o.output.c_str(), pic.colours - 1);
    }

    // Stays empty for every format but raw, and the verbose report relies on that to leave out the
    // palette file.
    std::string palette_path;
    switch (format) {
        case Format::pcx:
            write_file(o.output, pcx_file(pic));
            break;
        case Format::raw:
            palette_path = o.palette_out.empty() ? with_extension(o.output, "pal") : o.palette_out;
            write_file(o.output, raw_file(pic));
            // The picture and its palette are kept as a pair. The bare throw passes on the
            // palette's own error, so the user reads which file could not be written.
            try {
                write_file(palette_path, pal_file(pic));
            } catch (const Error &) {
                std::remove(o.output.c_str());  // a picture without its colours is no use
                throw;
            }
            break;
        case Format::pic:
            write_file(o.output, pic_file(pic, o.header));
            break;
        case Format::cel:
            write_file(o.output, cel_file(pic));
            break;
        case Format::spr:
            write_file(o.output, spr_file(pic));
            break;
    }
    // Goes to standard error, like the warnings and errors, so standard output carries nothing but
    // the help text.
    if (o.verbose) {
        std::fprintf(stderr, "%s: %s pixels, %d colours", o.output.c_str(),
                     size_text(pic.width, pic.height).c_str(), pic.colours);
        if (palette) std::fprintf(stderr, " of the palette in %s", o.palette.c_str());
        // Exactness is tested first because it can hold with or without a given palette, and the
        // quality figure says something only when colours were changed.
        if (pic.exact)
            std::fprintf(stderr, ", kept exactly");
        else if (palette)
            std::fprintf(stderr, ", the nearest (quality %d)", pic.quality);
        else
            std::fprintf(stderr, ", quantised (quality %d)", pic.quality);
        if (!palette_path.empty()) std::fprintf(stderr, "; palette in %s", palette_path.c_str());
        std::fprintf(stderr, "\n");
    }
}

// A library file back into a PNG, as its loader reads it.
void export_picture(const Options &o) {
    const Format format = *o.format;
    std::optional<Palette6> palette = palette_option(o);
    // A raw screen has no colours of its own. The --palette file wins, and the .pal file beside
    // the input is opened only without it: "a/pic.raw" looks for "a/pic.pal". One of the two must
    // succeed before the picture is read.
    if (format == Format::raw && !palette)
        palette = read_palette(with_extension(o.input, "pal"), false);
    Indexed pic = read_library_file(o.input, format, palette);
    // The size comes from the file's own head for PCX, cel and sprite files, and a zero there
    // would leave nothing to encode.
    if (pic.width == 0 || pic.height == 0)
        throw Error(o.input + " holds " + size_text(pic.width, pic.height) +
                    " pixels, and a PNG has at least one");
    // Colour 0 stands for the transparent pixels where the converter keeps it for them.
    write_file(o.output, png_file(pic, target_of(format).zero != Zero::any));
    if (o.verbose)
        std::fprintf(stderr, "%s: %s pixels, 256 colours\n", o.output.c_str(),
                     size_text(pic.width, pic.height).c_str());
}

}  // namespace

int main(int argc, char **argv) {
    try {
        bool help = false;
        Options o = parse(argc, argv, help);
        // Comes before any use of the options, since parse stops filling them in at the help
        // option.
        if (help) {
            std::fputs(usage, stdout);
            return 0;
        }
        if (o.to_png)
            export_picture(o);
        else
            convert_picture(o);
        return 0;
    } catch (const UsageError &e) {
        // A UsageError is not derived from Error, which keeps the two apart: only a wrong command
        // line gets the pointer to --help and status 2.
        std::fprintf(stderr, "pincel-convert: %s\nTry pincel-convert --help.\n", e.message.c_str());
        return 2;
    } catch (const Error &e) {
        std::fprintf(stderr, "pincel-convert: %s\n", e.what());
        return 1;
    } catch (const std::bad_alloc &) {
        // A failed allocation, for a large picture for instance, ends with a message and status 1
        // like any failed conversion.
        std::fprintf(stderr, "pincel-convert: out of memory\n");
        return 1;
    }
}
