// An X server of the benchmark's own: Xvfb on a display number it chooses itself.
#pragma once

#include <sys/types.h>

#include <string>

namespace bench {

struct Xvfb {
    pid_t pid = -1;
    std::string display;  // empty when it did not start
};

Xvfb start_xvfb(int width, int height);
void stop_xvfb(Xvfb &x);

}  // namespace bench
