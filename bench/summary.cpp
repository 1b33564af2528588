/*
 * Runs the registered benchmarks with the usual console report, keeps their times as they are
 * reported, and then prints a table of ratios between pairs of medians. The collector's maps fill
 * during the runs, so its medians are read only once the runs are over. A ratio finds its times by
 * exact run name, suffixes included. The terminal wait and the whole-file read are separate
 * helpers that share no state with this.
 */
#include "summary.h"

#include <benchmark/benchmark.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <stdexcept>

#include "fresh.h"

namespace bench {

namespace {

// The console's report, and each repetition's time per iteration kept by benchmark name.
class Collector : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run> &runs) override {
        for (const Run &r : runs) {
            // Failed runs stay out of the medians, and a zero count would divide by zero. The base
            // class still prints them, since it gets the full list.
            if (r.error_occurred || r.iterations <= 0) continue;
            double per_iteration = r.real_accumulated_time / static_cast<double>(r.iterations);
            if (r.run_type == Run::RT_Iteration) {
                seconds_[r.run_name.str()].push_back(per_iteration);
            } else if (r.aggregate_name == "median") {
                medians_[r.run_name.str()] = per_iteration;
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

    // The median over repetitions, or a negative number for a benchmark that did not run.
    double median(const std::string &name) const {
        if (auto m = medians_.find(name); m != medians_.end()) return m->second;
        auto it = seconds_.find(name);
        if (it == seconds_.end()) return -1;
        std::vector<double> v = it->second;
        std::sort(v.begin(), v.end());
        size_t n = v.size();
        // Times 5, 1, 2 sort to 1, 2, 5 and give v[1] = 2; times 1, 2, 4, 9 give (2 + 4) / 2 = 3.
        // The vector is never empty here, because a push_back creates its key.
        return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
    }

  private:
    std::map<std::string, std::vector<double>> seconds_;
    std::map<std::string, double> medians_;  // the library's own, when it reports them
};

// A benchmark's name as the table shows it, without what registering it with a fixed
// number of iterations and its own timing appended.
std::string shown(const std::string &name) {
    const std::string suffix = fresh_suffix;
    // The strict comparison keeps a name that is nothing but the suffix from becoming blank.
    if (name.size() > suffix.size() && name.ends_with(suffix))
        return name.substr(0, name.size() - suffix.size());
    return name;
}

}  // namespace

int run(int argc, char **argv, const std::vector<Ratio> &ratios) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    Collector collector;
    benchmark::RunSpecifiedBenchmarks(&collector);
    benchmark::Shutdown();

    bool header = false;
    int missed = 0;
    for (const Ratio &r : ratios) {
        double ours = collector.median(r.ours);
        double peer = collector.median(r.peer);
        if (ours < 0 || peer <= 0) continue;  // filtered out of this run
        if (!header) {
            std::printf("\nRatios of median times (below 1: the first is faster)\n");
            std::printf("%-34s %-34s %7s %7s\n", "ours", "against", "ratio", "goal");
            header = true;
        }
        double ratio = ours / peer;
        if (r.goal > 0) {
            bool met = ratio <= r.goal;
            // A ratio equal to the goal meets it. Misses are only counted for the table; the exit
            // status stays 0.
            missed += !met;
            std::printf("%-34s %-34s %7.3f %7.2f %s\n", shown(r.ours).c_str(),
                        shown(r.peer).c_str(), ratio, r.goal, met ? "met" : "MISSED");
        } else {
            std::printf("%-34s %-34s %7.3f\n", shown(r.ours).c_str(), shown(r.peer).c_str(), ratio);
        }
    }
    if (header) std::printf("%d goal(s) missed\n", missed);
    return 0;
}

bool wait_for(int terminal, const std::string &text) {
    std::string seen;
    auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The text can arrive split over several reads, so the search covers everything received so
    // far.
    while (seen.find(text) == std::string::npos) {
        if (std::chrono::steady_clock::now() > give_up) return false;
        pollfd p{terminal, POLLIN, 0};
        // The 100 ms limit brings a silent terminal back to the deadline check; a timeout or a
        // failed poll just goes round again.
        if (poll(&p, 1, 100) <= 0) continue;
        char buffer[4096];
        ssize_t n = read(terminal, buffer, sizeof buffer);
        if (n <= 0) return false;
        seen.append(buffer, static_cast<size_t>(n));
    }
    return true;
}

std::vector<unsigned char> read_file(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace bench
