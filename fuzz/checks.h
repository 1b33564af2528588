// One check per loader (it loads the input as a file) and per input reader; each aborts
// when its reader breaks a promise. The fuzz targets and the replay test call the same functions.
#pragma once

#include <cstddef>
#include <cstdint>

namespace pincel_fuzz {

void check_load_raw(const uint8_t *data, size_t size);
void check_load_pal(const uint8_t *data, size_t size);
void check_load_pcx(const uint8_t *data, size_t size);
void check_carga_pcx(const uint8_t *data, size_t size);
void check_load_pic_head(const uint8_t *data, size_t size);
void check_load_pic(const uint8_t *data, size_t size);
void check_load_cel(const uint8_t *data, size_t size);
void check_load_spr(const uint8_t *data, size_t size);
void check_load_sprite(const uint8_t *data, size_t size);
void check_input_script(const uint8_t *data, size_t size);
void check_terminal_input(const uint8_t *data, size_t size);

}  // namespace pincel_fuzz
