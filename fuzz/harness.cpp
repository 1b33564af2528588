/*
 * Reports broken promises by aborting, puts input bytes behind a path a loader can open, and
 * surrounds a palette with guard bytes to reveal stray writes.
 */
#include "harness.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace pincel_fuzz {

void broken(const char *target, const char *promise) {
    std::fprintf(stderr, "%s: broken promise: %s\n", target, promise);
    std::abort();
}

MemFile::MemFile(const uint8_t *data, size_t size) {
    fd_ = memfd_create("pincel-input", MFD_CLOEXEC);
    if (fd_ < 0) broken("harness", "memfd_create works");
    size_t done = 0;
    // write may take fewer bytes than asked, so the rest is retried; a return of 0 counts as
    // failure, which keeps the loop from spinning.
    while (done < size) {
        ssize_t n = write(fd_, data + done, size - done);
        if (n <= 0) broken("harness", "the input can be written to its memfd");
        done += static_cast<size_t>(n);
    }
    // Opening this path yields a fresh file offset, so a loader reads from byte 0 although fd_ now
    // stands at the end.
    path_ = "/proc/self/fd/" + std::to_string(fd_);
}

MemFile::~MemFile() {
    close(fd_);
}

GuardedPalette::GuardedPalette() : bytes_(guard_bytes + palette_bytes + guard_bytes, 0xA5) {
    // The pattern is fixed, so any two new palettes hold equal bytes.
    for (size_t i = 0; i < palette_bytes; ++i)
        bytes_[guard_bytes + i] = static_cast<uint8_t>(i * 7);
}

bool GuardedPalette::guards_intact() const {
    auto is_guard = [](uint8_t b) { return b == 0xA5; };
    const uint8_t *end = bytes_.data() + guard_bytes + palette_bytes;
    return std::all_of(bytes_.data(), bytes_.data() + guard_bytes, is_guard) &&
           std::all_of(end, end + guard_bytes, is_guard);
}

uint8_t byte_at(const uint8_t *data, size_t size, size_t offset) {
    return offset < size ? data[offset] : 0;
}

uint16_t le16(const uint8_t *data, size_t size, size_t offset) {
    return static_cast<uint16_t>(byte_at(data, size, offset) | byte_at(data, size, offset + 1)
                                                                   << 8);
}

}  // namespace pincel_fuzz
