// The page's front end: each frame through its palette onto the 320 x 200 canvas and the
// driver's pointer over it, the mode shown as the canvas or the text console, and the page's
// keyboard and mouse events since the last look handed to the machine's input.
#include <emscripten.h>

#include <array>
#include <string>

#include "input.h"
#include "keyboard.h"
#include "mouse.h"
#include "page.h"
#include "page_keys.h"

namespace pc {

namespace {

EM_JS(void, page_set_mode, (int mode), { pincelPage.setMode(mode); });

EM_JS(void, page_show_frame, (const uint8_t *rgba),
      { pincelPage.showFrame(HEAPU8.subarray(rgba, rgba + 320 * 200 * 4)); });

EM_JS(void, page_set_arrow, (const char *rows), { pincelPage.setArrow(UTF8ToString(rows)); });

EM_JS(void, page_show_pointer, (int shown, int x, int y),
      { pincelPage.showPointer(shown != 0, x, y); });

enum PageEvent { none = -1, key_down = 0, key_up = 1, mouse_moved = 2 };

// The page's next event: a key's `code` and `key` (as UTF-8, cut to `size` bytes) and Shift
// in numbers[0], or the mouse's x, y and buttons in numbers[0..2].
EM_JS(int, page_take_event, (char *code, char *key, int size, int *numbers), {
    const e = pincelPage.takeEvent();
    if (!e) return -1;
    if (e.kind == 'mouse') {
        HEAP32.set([ e.x, e.y, e.buttons ], numbers >> 2);
        return 2;
    }
    stringToUTF8(e.code, code, size);
    stringToUTF8(e.key, key, size);
    HEAP32[numbers >> 2] = e.shift ? 1 : 0;
    return e.kind == 'down' ? 0 : 1;
});

class PageDisplay final : public Display {
  public:
    PageDisplay() {
        std::string rows;
        for (const char *row : arrow_rows) rows += std::string(row) + '\n';
        rows.pop_back();
        page_set_arrow(rows.c_str());
    }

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
        page_show_pointer(frame.pointer.shown, frame.pointer.x, frame.pointer.y);
    }

    void pump(Input &input) override {
        // Longer than any key's name the page gives.
        std::array<char, 32> code{}, key{};
        std::array<int, 3> numbers{};
        for (int kind; (kind = page_take_event(code.data(), key.data(), code.size(),
                                               numbers.data())) != none;) {
            if (kind == mouse_moved) {
                input.mouse.move(numbers[0], numbers[1], static_cast<uint8_t>(numbers[2]));
                continue;
            }
            uint8_t scan = key_of_usb_usage(page_key_usage(code.data()));
            if (kind == key_up) {
                input.keyboard.release(scan);
                continue;
            }
            input.keyboard.press(scan, false);
            input.keyboard.push(page_key_chars(key.data(), scan, numbers[0] == 1));
        }
    }

    bool has_keyboard() const override { return true; }
    bool has_mouse() const override { return true; }

  private:
    std::array<uint8_t, screen_bytes * 4> rgba_{};
};

}  // namespace

std::unique_ptr<Display> make_page_display() {
    return std::make_unique<PageDisplay>();
}

}  // namespace pc
