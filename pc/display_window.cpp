// Window front end: not yet built.
#include "display.h"

std::unique_ptr<pc::Display> pc::make_window_display(const std::string &) { return nullptr; }
