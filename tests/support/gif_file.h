// Reading back the animated GIF files that recordings are, with giflib.
#pragma once

#include <filesystem>
#include <optional>
#include <vector>

#include "support/png_file.h"

namespace testing_support {

struct GifFrame {
    Rgb picture;       // the whole screen once this frame is drawn over the ones before
    int delay_cs = 0;  // how long it shows, in hundredths of a second
    int left = 0, top = 0, width = 0, height = 0;  // the part of the screen it draws
};

struct Gif {
    int width = 0;
    int height = 0;
    bool loops = false;  // the application extension that plays it over and over
    std::vector<GifFrame> frames;
};

// Each frame as it is shown; empty when the file is not a whole GIF.
std::optional<Gif> read_gif(const std::filesystem::path &path);

}  // namespace testing_support
