// Every saved fuzz input goes through its target's check again with the test suite: the
// inputs kept from findings (fuzz/regressions) and the seeds (fuzz/corpus).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "checks.h"

namespace {

namespace fs = std::filesystem;

// Feeds the bytes of each saved file to the check of the target it was saved for. A row of the
// table pairs a name with a check, and the name is also the folder searched under both fuzz
// directories and the name of the test case. A new row therefore needs a folder with at least one
// input, or its test fails.
struct Target {
    const char *name;
    void (*check)(const uint8_t *, size_t);
};

const Target targets[] = {
    {"load_raw", pincel_fuzz::check_load_raw},
    {"load_pal", pincel_fuzz::check_load_pal},
    {"load_pcx", pincel_fuzz::check_load_pcx},
    {"carga_pcx", pincel_fuzz::check_carga_pcx},
    {"load_pic_head", pincel_fuzz::check_load_pic_head},
    {"load_pic", pincel_fuzz::check_load_pic},
    {"load_cel", pincel_fuzz::check_load_cel},
    {"load_spr", pincel_fuzz::check_load_spr},
    {"load_sprite", pincel_fuzz::check_load_sprite},
    {"input_script", pincel_fuzz::check_input_script},
    {"terminal_input", pincel_fuzz::check_terminal_input},
};

std::vector<fs::path> saved_inputs(const std::string &target) {
    std::vector<fs::path> inputs;
    for (const char *kind : {"regressions", "corpus"}) {
        fs::path dir = fs::path(PINCEL_SOURCE_DIR) / "fuzz" / kind / target;
        if (!fs::is_directory(dir)) continue;
        for (const auto &e : fs::directory_iterator(dir)) {
            if (e.is_regular_file() && e.path().filename() != "README.md") {
                inputs.push_back(e.path());
            }
        }
    }
    // Directory order is unspecified; sorting makes every run replay the inputs in the same order.
    std::sort(inputs.begin(), inputs.end());
    return inputs;
}

// A file that cannot be opened yields no bytes, the same as an empty one.
std::vector<uint8_t> read_file(const fs::path &path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class Replay : public testing::TestWithParam<Target> {};

// A broken promise aborts the check, so each input runs in a child of its own and the
// report names the input.
TEST_P(Replay, EverySavedInputKeepsTheLoadersPromises) {
    const Target &t = GetParam();
    std::vector<fs::path> inputs = saved_inputs(t.name);
    ASSERT_FALSE(inputs.empty()) << "no seeds for " << t.name;
    for (const fs::path &path : inputs) {
        std::vector<uint8_t> bytes = read_file(path);
        // The child has to leave through exit(0) to pass, so the call follows the check directly.
        // An abort or any other status fails this input, and the loop goes on to the next.
        EXPECT_EXIT(
            {
                t.check(bytes.data(), bytes.size());
                std::exit(0);
            },
            testing::ExitedWithCode(0), "")
            << path;
    }
}

INSTANTIATE_TEST_SUITE_P(Fuzz, Replay, testing::ValuesIn(targets),
                         [](const testing::TestParamInfo<Target> &info) {
                             // Test names may hold only letters, digits and underscores, so target
                             // names must keep to these.
                             return std::string(info.param.name);
                         });

}  // namespace
