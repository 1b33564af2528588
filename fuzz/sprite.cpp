// Sprite frame files, alone and as the numbered frames of a sprite.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "checks.h"
#include "harness.h"
#include "pincel.h"
#include "support/references.h"

namespace pincel_fuzz {
namespace {

// Bounds the files taken from an input and the slots of t_sprite.frame that are set up and
// examined.
constexpr size_t max_frames = 15;

// The frame block holds what the test suite's reference reads from `file`. Every pixel the
// head promises is compared, which catches a block shorter than its head.
void check_frame(const char *target, const std::vector<uint8_t> &file, const unsigned char *frame) {
    const std::vector<uint8_t> want = testing_support::read_spr_reference(file.data(), file.size());
    // The head is compared before the pixels, so a wrong size is reported as such. The next check
    // then reads want.size() bytes from the frame.
    require(frame[0] == want[0] && frame[1] == want[1], target,
            "the frame's head holds the file's width and height");
    require(std::equal(want.begin(), want.end(), frame), target,
            "the frame holds the file's pixels unchanged, and 0 for those it lacks");
}

// Any frame draws inside the page, wherever it is put.
void check_drawing(const char *target, const unsigned char *frame) {
    GuardedPage page;
    // The first position crosses the top left corner, the second can spill over the right and
    // bottom edges, and the last two use the 16-bit limits.
    PutSprite(-1, -1, frame, page.data());
    PutSprite(300, 190, frame, page.data());
    PutSprite(-32768, 32767, frame, page.data());
    PutSprite(32767, -32768, frame, page.data());
    require(page.guards_intact(), target, "a frame draws inside the page");
}

// A private folder for the numbered frame files of one process, removed when it ends.
char folder[64];

void remove_frame_folder() {
    // rmdir removes only an empty folder, which is why check_load_sprite unlinks the files it
    // wrote.
    rmdir(folder);
}

const char *frame_folder() {
    // An empty string means that no folder exists yet. The first call makes one, with mkdtemp
    // replacing the X's in place, and later calls return the same path.
    if (!folder[0]) {
        const char *base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
        std::snprintf(folder, sizeof folder, "%s/pincel-sprite-XXXXXX", base);
        if (!mkdtemp(folder)) broken("harness", "a private folder can be made");
        std::atexit(remove_frame_folder);
    }
    return folder;
}

// The input as a sprite: byte 0 is the frame count asked for; then up to 15 frame files,
// each a 16-bit little-endian length and that many bytes (cut short where the input ends).
// A length of 0xFFFF leaves that frame's file missing.
struct SpriteInput {
    uint8_t num_frames = 0;
    // files and present run in parallel; a missing frame has an empty entry in files, so index i
    // means frame i + 1 in both.
    std::vector<std::vector<uint8_t>> files;
    std::vector<bool> present;
};

SpriteInput split(const uint8_t *data, size_t size) {
    SpriteInput in;
    if (size == 0) return in;
    in.num_frames = data[0];
    size_t at = 1;
    // The bytes 02 03 00 AA BB CC FF FF ask for 2 frames: the first length is 3, so files[0] is AA
    // BB CC and at becomes 6; the second is 0xFFFF, so files[1] is empty and not present, and at
    // becomes 8, which ends the loop. at never passes size, so size - at cannot wrap.
    while (in.files.size() < max_frames && at + 2 <= size) {
        uint16_t length = le16(data, size, at);
        at += 2;
        bool present = length != 0xFFFF;
        size_t n = present ? std::min<size_t>(length, size - at) : 0;
        in.files.emplace_back(data + at, data + at + n);
        in.present.push_back(present);
        at += n;
    }
    return in;
}

}  // namespace

void check_load_spr(const uint8_t *data, size_t size) {
    const char *target = "LoadSpr";
    MemFile file(data, size);
    static unsigned char untouched;
    unsigned char *frame = &untouched;
    int fds = open_descriptors();
    int16_t r = LoadSpr(file.path(), &frame);
    require(open_descriptors() == fds, target, "the file is closed");
    require(r == 1 || r == -1, target, "an open file gives 1, or -1 without memory");
    if (r == -1) {
        require(frame == nullptr, target, "*frame is null after -1");
        return;
    }
    require(frame != nullptr && frame != &untouched, target, "success hands over a block");
    check_frame(target, std::vector<uint8_t>(data, data + size), frame);
    check_drawing(target, frame);
    std::free(frame);
}

void check_load_sprite(const uint8_t *data, size_t size) {
    const char *target = "LoadSprite";
    SpriteInput in = split(data, size);
    const std::string base = std::string(frame_folder()) + "/f";
    std::vector<std::string> names;
    for (size_t i = 0; i < in.files.size(); ++i) {
        // Frame files are numbered from 1. A missing frame gets a name too, which keeps names in
        // step with in.files.
        names.push_back(base + std::to_string(i + 1) + ".spr");
        if (!in.present[i]) continue;
        FILE *f = std::fopen(names.back().c_str(), "wb");
        if (!f) broken("harness", "a frame file can be written");
        std::fwrite(in.files[i].data(), 1, in.files[i].size(), f);
        std::fclose(f);
    }

    static unsigned char untouched[max_frames];
    t_sprite s;
    // These values differ from the zeros expected later, and each slot points at its own marker
    // byte, so a field or slot that was left alone can be told from one that was set.
    s.x = s.y = 77;
    s.ancho = s.alto = 0xEE;
    s.num_frames = 0xEE;
    for (size_t k = 0; k < max_frames; ++k) s.frame[k] = &untouched[k];

    int fds = open_descriptors();
    int16_t r = LoadSprite(base.c_str(), &s, in.num_frames);
    require(open_descriptors() == fds, target, "every frame file is closed");

    // A request above 15 is checked as 15: a num_frames of 200 gives count 15.
    size_t count = std::min<size_t>(in.num_frames, max_frames);
    size_t first_missing = 0;
    // A frame is missing when it is marked so or when the input ended before it. With 3 frames
    // asked for and 2 present, first_missing stops at 2 and the load must fail; with 0 asked for,
    // count is 0 and nothing is missing.
    while (first_missing < count && first_missing < in.files.size() && in.present[first_missing]) {
        ++first_missing;
    }
    bool all_there = first_missing == count;
    require(s.x == 0 && s.y == 0, target, "the position is 0 whatever the outcome");
    require(s.num_frames == in.num_frames || s.num_frames == count, target,
            "num_frames is the count asked for");
    for (size_t k = count; k < max_frames; ++k) {
        require(s.frame[k] == &untouched[k], target, "no slot past the count is touched");
    }
    if (!all_there) {
        require(r == 0, target, "a missing frame file gives 0");
        require(s.ancho == 0xEE && s.alto == 0xEE, target, "the sizes are unchanged on failure");
        for (size_t k = first_missing; k < count; ++k) {
            require(s.frame[k] == &untouched[k], target,
                    "the slots of the missing frame and those after it are untouched");
        }
    } else if (r == 1) {
        for (size_t k = 0; k < count; ++k) {
            check_frame(target, in.files[k], s.frame[k]);
            check_drawing(target, s.frame[k]);
        }
        // With no frames there is no first frame to take sizes from, so 0 is expected.
        uint8_t ancho = count ? s.frame[0][0] : 0;
        uint8_t alto = count ? s.frame[0][1] : 0;
        require(s.ancho == ancho && s.alto == alto, target,
                "the record's sizes are those of the first frame");
        // This comes after the frame checks, because the blocks must not be read once they are
        // released.
        FreeSprite(&s, in.num_frames);
        require(s.x == 0 && s.y == 0 && s.num_frames == 0 && s.ancho == 0 && s.alto == 0, target,
                "FreeSprite clears the record");
    } else {
        require(r == -1, target, "every frame there gives 1, or -1 without memory");
    }

    // Names repeat from one input to the next, so a file left behind could stand in for a frame
    // that a later input declares missing.
    for (size_t i = 0; i < names.size(); ++i) {
        if (in.present[i]) unlink(names[i].c_str());
    }
}

}  // namespace pincel_fuzz
