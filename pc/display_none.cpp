// The headless front end: shows nothing. The adapter's timeline runs on all the same.
#include "display.h"

namespace pc {

namespace {

class NoneDisplay final : public Display {
  public:
    void set_mode(uint8_t) override {}
    void show(const Frame &) override {}
};

}  // namespace

std::unique_ptr<Display> make_none_display() {
    return std::make_unique<NoneDisplay>();
}

}  // namespace pc
