// The bytes of each file format the library loads, made from an indexed picture.
#pragma once

#include <cstdint>
#include <vector>

#include "picture.h"

namespace convert {

using Bytes = std::vector<uint8_t>;

// ZSoft PCX version 5: RLE, one 8-bit plane, scan lines padded to an even length,
// then 0x0C and the 8-bit palette.
Bytes pcx_file(const Indexed &pic);
// The 64000 pixel bytes of a 320 x 200 picture.
Bytes raw_file(const Indexed &pic);
// The 768 bytes of the palette in 6 bits.
Bytes pal_file(const Indexed &pic);
// A 320 x 200 PIC: optional 32-byte header (that of a cel), 6-bit palette, pixels.
Bytes pic_file(const Indexed &pic, bool header);
// Autodesk Animator cel: 32-byte header with 0x9119, 6-bit palette, pixels.
Bytes cel_file(const Indexed &pic);
// Sprite frame: width and height bytes, then the pixels.
Bytes spr_file(const Indexed &pic);
// An 8-bit palette PNG of all 256 entries, so that an editor keeps the indices; with
// `clear_zero`, entry 0 is transparent.
Bytes png_file(const Indexed &pic, bool clear_zero);

}  // namespace convert
