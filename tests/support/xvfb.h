// Xvfb on a display number it chooses itself, for the tests' X server and the benchmarks.
#pragma once

#include <sys/types.h>

#include <string>

namespace testing_support {

struct Xvfb {
    pid_t pid = -1;
    std::string display;  // empty when it did not start
};

// Kept alive when its last client goes (-noreset), so a server can serve many cases.
Xvfb start_xvfb(int width, int height);
void stop_xvfb(Xvfb &x);

}  // namespace testing_support
