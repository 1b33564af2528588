// Scratch space for tests: a folder of their own and the reading of a file in it, a page
// with guard bytes around it, and a count of the open descriptors that shows a loader
// closed its file.
#pragma once

#include <stdlib.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

namespace testing_support {

// A folder of the test's own, removed with everything in it afterwards.
class TempFolder {
  public:
    TempFolder() {
        std::string name = (std::filesystem::temp_directory_path() / "pincel-XXXXXX").string();
        if (!mkdtemp(name.data())) throw std::runtime_error("mkdtemp failed");
        path_ = name;
    }
    ~TempFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TempFolder(const TempFolder &) = delete;
    TempFolder &operator=(const TempFolder &) = delete;

    const std::filesystem::path &path() const { return path_; }

    // Writes `bytes` into the file `name` of the folder and gives its path.
    std::string file(const std::string &name, const std::vector<unsigned char> &bytes) const {
        std::string p = (path_ / name).string();
        std::ofstream(p, std::ios::binary)
            .write(reinterpret_cast<const char *>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
        return p;
    }

  private:
    std::filesystem::path path_;
};

// The whole of a file as text; empty when it cannot be read.
inline std::string read_text(const std::filesystem::path &path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The descriptors the test's process has open.
inline int open_descriptors() {
    int n = 0;
    for ([[maybe_unused]] auto &e : std::filesystem::directory_iterator("/proc/self/fd")) ++n;
    return n;
}

// A page with a page's worth of guard bytes on either side, to catch stray writes.
class GuardedPage {
  public:
    static constexpr int page_bytes = 64000;
    static constexpr unsigned char guard = 0xEE;

    explicit GuardedPage(unsigned char value = 0x11) : bytes_(3 * page_bytes, guard) {
        fill(value);
    }
    void fill(unsigned char value) { std::fill_n(data(), page_bytes, value); }
    unsigned char *data() { return bytes_.data() + page_bytes; }
    const unsigned char *data() const { return bytes_.data() + page_bytes; }
    std::vector<unsigned char> contents() const {
        return {bytes_.begin() + page_bytes, bytes_.begin() + 2 * page_bytes};
    }
    bool guards_intact() const {
        auto is_guard = [](unsigned char b) { return b == guard; };
        return std::all_of(bytes_.begin(), bytes_.begin() + page_bytes, is_guard) &&
               std::all_of(bytes_.begin() + 2 * page_bytes, bytes_.end(), is_guard);
    }

  private:
    std::vector<unsigned char> bytes_;
};

}  // namespace testing_support
