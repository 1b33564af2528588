// What every fuzz target and the tests built on them share: inputs as files, descriptor
// counts, guarded pages and palettes, and the reading of little-endian header numbers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "support/scratch.h"

namespace pincel_fuzz {

constexpr size_t page_bytes = 64000;
constexpr size_t palette_bytes = 768;

// Reports a broken promise and aborts, so that the fuzzer keeps the input.
[[noreturn]] void broken(const char *target, const char *promise);

inline void require(bool kept, const char *target, const char *promise) {
    if (!kept) broken(target, promise);
}

// The same before and after a loader call if it closed its file.
using testing_support::open_descriptors;

// The input as an anonymous in-memory file, opened by name through /proc/self/fd.
class MemFile {
  public:
    MemFile(const uint8_t *data, size_t size);
    explicit MemFile(const std::vector<uint8_t> &bytes) : MemFile(bytes.data(), bytes.size()) {}
    ~MemFile();
    MemFile(const MemFile &) = delete;
    MemFile &operator=(const MemFile &) = delete;
    const char *path() const { return path_.c_str(); }

  private:
    int fd_;
    std::string path_;
};

using testing_support::GuardedPage;

// A palette with guard bytes on both sides, like the page's.
class GuardedPalette {
  public:
    static constexpr size_t guard_bytes = 64;

    GuardedPalette();
    int8_t *palette() { return reinterpret_cast<int8_t *>(bytes_.data() + guard_bytes); }
    const uint8_t *bytes() const { return bytes_.data() + guard_bytes; }
    bool guards_intact() const;

  private:
    std::vector<uint8_t> bytes_;
};

// Little-endian header numbers; bytes past the end of the input read as 0, as the loaders
// read a header that the file does not supply in full.
uint16_t le16(const uint8_t *data, size_t size, size_t offset);
uint8_t byte_at(const uint8_t *data, size_t size, size_t offset);

}  // namespace pincel_fuzz
