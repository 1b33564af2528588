// Terminal front end: not yet built.
#include "display.h"

std::unique_ptr<pc::Display> pc::make_terminal_display() { return nullptr; }
