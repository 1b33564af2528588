// Reading back the PNG files that the programs and the converter write.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

namespace testing_support {

// 8-bit r, g, b of each pixel, as a PNG holds them.
struct Rgb {
    int width = 0;
    int height = 0;
    uint32_t file_format = 0;  // libpng's PNG_FORMAT_* of the file itself
    std::vector<uint8_t> bytes;
};

// A PNG file's pixels as 8-bit RGB; empty when it cannot be read.
std::optional<Rgb> read_png(const std::filesystem::path &path);

}  // namespace testing_support
