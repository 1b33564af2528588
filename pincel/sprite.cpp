// Sprites: frames of up to 255 x 255 pixels read from numbered files, drawn with colour 0
// transparent.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "internal.h"
#include "pincel.h"

using namespace pincel;

namespace {

constexpr int max_frames = 15;  // the slots of t_sprite::frame
constexpr int frame_head_bytes = 2;

// A count above the slots there are acts as the slots there are.
int slots(uint8_t num_frames) {
    return std::min<int>(num_frames, max_frames);
}

}  // namespace

// A file too short for its head reads the missing head bytes as 0: an empty file gives a
// 0 x 0 frame, a one-byte file a frame of that width and no rows. Either way the head never
// promises more pixels than the block holds.
int16_t pincel::decode_spr(FILE *f, unsigned char **frame) {
    int ancho = std::fgetc(f);
    int alto = std::fgetc(f);
    if (ancho == EOF) ancho = 0;
    if (alto == EOF) alto = 0;
    size_t pixels = static_cast<size_t>(ancho) * static_cast<size_t>(alto);
    // Zero-filled, so the pixels a short file lacks are transparent, not old heap bytes.
    *frame = static_cast<unsigned char *>(std::calloc(frame_head_bytes + pixels, 1));
    if (!*frame) return sprite_no_memory;
    (*frame)[0] = static_cast<unsigned char>(ancho);
    (*frame)[1] = static_cast<unsigned char>(alto);
    (void)std::fread(*frame + frame_head_bytes, 1, pixels, f);
    return loaded;
}

int16_t LoadSpr(const char *filename, unsigned char **frame) {
    return with_file(filename, [frame](FILE *f) { return decode_spr(f, frame); });
}

// num_frames records the count of slots used, which is the count asked for up to 15. With
// no frames there is nothing to load, and the record reads 0 x 0.
int16_t LoadSprite(const char *filename, t_sprite *sprite, uint8_t num_frames) {
    int n = slots(num_frames);
    sprite->num_frames = static_cast<uint8_t>(n);
    sprite->y = 0;
    sprite->x = 0;
    // The base name, then room for any frame number a byte holds, ".spr" and the end.
    constexpr size_t suffix = sizeof "255.spr";
    size_t base = std::strlen(filename);
    char *name = static_cast<char *>(std::malloc(base + suffix));
    if (!name) return sprite_no_memory;
    std::memcpy(name, filename, base + 1);
    int16_t r = loaded;
    int i = 0;
    for (; i < n; ++i) {
        uint8_t num = static_cast<uint8_t>(i + 1);
        std::snprintf(name + base, suffix, "%u.spr", static_cast<unsigned>(num));
        r = LoadSpr(name, &sprite->frame[i]);
        if (r != loaded) break;
    }
    std::free(name);
    if (r == loaded) {
        sprite->ancho = n > 0 ? sprite->frame[0][0] : 0;
        sprite->alto = n > 0 ? sprite->frame[0][1] : 0;
        return loaded;
    }
    // The record keeps no frame after a failure: no slot is left pointing at a freed block.
    for (int k = 0; k < i; ++k) {
        std::free(sprite->frame[k]);
        sprite->frame[k] = nullptr;
    }
    return r;
}

void FreeSprite(t_sprite *sprite, uint8_t num_frames) {
    sprite->x = 0;
    sprite->y = 0;
    sprite->num_frames = 0;
    sprite->alto = 0;
    sprite->ancho = 0;
    for (int k = 0; k < slots(num_frames); ++k) {
        std::free(sprite->frame[k]);
        sprite->frame[k] = nullptr;
    }
}

void PutSprite(int16_t x, int16_t y, const unsigned char *frame, unsigned char *where) {
    put_transparent(x, y, frame[0], frame[1], frame + frame_head_bytes, where);
}
