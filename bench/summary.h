// What every benchmark program shares: it runs its benchmarks and then prints, for each
// pair of them that does the same work, the ratio of their median times, against a goal.
#pragma once

#include <string>
#include <vector>

namespace bench {

// median time of `ours` / median time of `peer`: below 1, ours is faster. `goal` is the
// largest ratio that meets the goal, 0 when there is none.
struct Ratio {
    std::string ours;
    std::string peer;
    double goal = 0;
};

// Runs the registered benchmarks as Google Benchmark's main would, then the ratio table.
// Returns the exit status.
int run(int argc, char **argv, const std::vector<Ratio> &ratios);

// Reads the terminal `terminal` (a pseudo-terminal's master side) until `text` has come,
// for at most 10 s.
bool wait_for(int terminal, const std::string &text);

// A file of bench/fixtures, read whole.
std::vector<unsigned char> read_file(const std::string &path);

}  // namespace bench
