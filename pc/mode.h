// The adapter's two BIOS modes and the picture of mode 0x13, said once for all of pc/.
#pragma once

#include <cstdint>

namespace pc {

constexpr uint8_t mode_graphics = 0x13;  // 320 x 200, 256 colours, one byte a pixel
constexpr uint8_t mode_text = 0x03;      // 80 x 25 text

constexpr int screen_width = 320;
constexpr int screen_height = 200;
constexpr int screen_bytes = screen_width * screen_height;
// A VGA monitor shows mode 0x13's 200 lines at the height of 240 square pixels: 4:3.
constexpr int monitor_height = 240;

// Mode 3's text screen, in character cells.
constexpr int text_columns = 80;
constexpr int text_rows = 25;

constexpr int dac_entries = 256;
constexpr int dac_bytes = dac_entries * 3;

}  // namespace pc
