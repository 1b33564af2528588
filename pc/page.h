// The browser page as the machine: its clock, its console and its front end, for the web
// build. The page's own script (web/pincel.js) draws what these hand it and keeps the keys
// typed until they are asked for; a wait sleeps through the browser's event loop (Asyncify),
// so the page stays alive while the program blocks.
#pragma once

#include <cstdarg>
#include <memory>
#include <string_view>

#include "clock.h"
#include "display.h"
#include "text_screen.h"

namespace pc {

// performance.now() on the page: monotonic, in microsecond steps or finer.
class PageClock final : public Clock {
  public:
    Nanoseconds now() override;
    // Gives the browser its turn until the deadline.
    void sleep_until(Nanoseconds deadline) override;
    bool real() const override { return true; }
};

// Mode 3's text screen shown in the page as 80 x 25 characters.
class PageConsole {
  public:
    PageConsole();
    void clear_screen();
    int print(const char *format, va_list args);
    void write(std::string_view text);

  private:
    void show() const;

    TextScreen screen_;
};

// The canvas for mode 0x13 and the text console for mode 3; the page's keyboard and mouse.
std::unique_ptr<Display> make_page_display();

}  // namespace pc
