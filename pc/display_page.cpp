// The page's front end: each frame through its palette onto the 320 x 200 canvas, the mode
// shown as the canvas or the text console, and the keys the page has taken since the last
// look.
#include <emscripten.h>

#include <array>

#include "input.h"
#include "page.h"
#include "page_keys.h"

namespace pc {

namespace {

EM_JS(void, page_set_mode, (int mode), { pincelPage.setMode(mode); });

EM_JS(void, page_show_frame, (const uint8_t *rgba),
      { pincelPage.showFrame(HEAPU8.subarray(rgba, rgba + 320 * 200 * 4)); });

// The next key typed into `key` as UTF-8 (its KeyboardEvent.key); -1 when none is waiting,
// else 1 when Shift was held and 0 when not.
EM_JS(int, page_take_key, (char *key, int size), {
    const k = pincelPage.takeKey();
    if (!k) return -1;
    stringToUTF8(k.key, key, size);
    return k.shift ? 1 : 0;
});

class PageDisplay final : public Display {
  public:
    void set_mode(uint8_t mode) override { page_set_mode(mode); }

    void show(const Frame &frame) override {
        const std::array<uint32_t, dac_entries> colours = frame_colours(frame);
        for (int i = 0; i < screen_bytes; ++i) {
            uint32_t c = colours[frame.pixels[i]];
            rgba_[i * 4] = static_cast<uint8_t>(c >> 16);
            rgba_[i * 4 + 1] = static_cast<uint8_t>(c >> 8);
            rgba_[i * 4 + 2] = static_cast<uint8_t>(c);
            rgba_[i * 4 + 3] = 0xFF;
        }
        page_show_frame(rgba_.data());
    }

    void pump(Input &input) override {
        // The longest key name the page gives is a dozen letters.
        std::array<char, 32> key{};
        for (int shift; (shift = page_take_key(key.data(), key.size())) >= 0;) {
            for (char ch : page_key_chars(key.data(), shift == 1))
                input.keyboard.push(static_cast<uint8_t>(ch));
        }
    }

    bool has_keyboard() const override { return true; }

  private:
    std::array<uint8_t, screen_bytes * 4> rgba_{};
};

}  // namespace

std::unique_ptr<Display> make_page_display() {
    return std::make_unique<PageDisplay>();
}

}  // namespace pc
