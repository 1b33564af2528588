// Waits with deadlines, and whether a program the test would run is installed.
#pragma once

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <sstream>
#include <string>
#include <thread>

namespace testing_support {

using Milliseconds = std::chrono::milliseconds;

// Polls `done` every few milliseconds until it holds or `timeout` passes.
inline bool eventually(const std::function<bool()> &done, Milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(Milliseconds{10});
    }
    return true;
}

// True when `program` is found on PATH.
inline bool have_program(const std::string &program) {
    const char *path = std::getenv("PATH");
    std::stringstream dirs(path ? path : "/usr/bin:/bin");
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        if (!dir.empty() && access((dir + "/" + program).c_str(), X_OK) == 0) return true;
    }
    return false;
}

}  // namespace testing_support
