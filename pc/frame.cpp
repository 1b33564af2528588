// A frame's colours, as every front end shows them.
#include "display.h"

namespace pc {

std::array<uint32_t, dac_entries> frame_colours(const Frame &frame) {
    std::array<uint32_t, dac_entries> colours;
    for (int i = 0; i < dac_entries; ++i) {
        // The DAC keeps 6 bits; a frame made elsewhere may not.
        uint32_t r = expand6(frame.dac[i * 3] & 0x3F);
        uint32_t g = expand6(frame.dac[i * 3 + 1] & 0x3F);
        uint32_t b = expand6(frame.dac[i * 3 + 2] & 0x3F);
        colours[i] = r << 16 | g << 8 | b;
    }
    return colours;
}

}  // namespace pc
