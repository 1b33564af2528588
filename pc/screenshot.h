// What the screen shows, as a 320 x 200 RGB PNG.
#pragma once

#include <string>

#include "display.h"

namespace pc {

// Writes `frame` through its DAC to `path`, by way of a temporary file in the same folder
// renamed into place, so nobody ever reads half a picture. False when it could not.
bool write_screenshot(const std::string &path, const Frame &frame);

// The temporary name a file is written under before it is renamed to `path`.
std::string temporary_path(const std::string &path);

}  // namespace pc
