/*
 * Records what a display shows while the program runs. A wrapper passes each mode set and frame to
 * the real display, then to a recorder, whose timeline puts times to the frames before they reach
 * the file writer. The recorder waits for the first set of mode 0x13, records from then on, and is
 * done for good after finishing or a failed write. Recordings under way also stand in a small
 * table of atomic slots, so that the exit hook can complete their files when the program ends
 * early.
 */
#include "recorder.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "mouse.h"
#include "terminal.h"

namespace pc {

namespace {

// The recordings under way, for the way out: the live machine's and one from the window.
std::atomic<Recorder *> watched[2];

class RecordedDisplay final : public Display {
  public:
    RecordedDisplay(std::unique_ptr<Display> shown, const Vga &vga, Clock &clock, std::string path)
        : shown_(std::move(shown)), vga_(vga), recorder_(std::move(path), clock) {}

    void set_mode(uint8_t mode) override {
        shown_->set_mode(mode);
        recorder_.set_mode(mode);
        // Records the picture as it stands at the mode set, without waiting for the next frame
        // shown. It has to follow the recorder's set_mode, since show() drops frames until
        // recording has begun.
        recorder_.show(vga_.frame());
    }
    void show(const Frame &frame) override {
        shown_->show(frame);
        recorder_.show(frame);
    }
    void pump(Input &input) override { shown_->pump(input); }
    bool has_keyboard() const override { return shown_->has_keyboard(); }
    bool has_mouse() const override { return shown_->has_mouse(); }

  private:
    std::unique_ptr<Display> shown_;
    const Vga &vga_;
    Recorder recorder_;
};

// The frame as the screen shows it, the mouse pointer drawn in: a GIF frame has the
// picture's 256 colours only, so the arrow takes the palette's darkest and lightest
// entries, as a driver drawing into the picture would.
const Frame &with_pointer(const Frame &frame, Frame &drawn) {
    // Without a pointer the frame itself goes back uncopied; otherwise the result lives in `drawn`
    // and lasts until the next call overwrites it.
    if (!frame.pointer.shown) return frame;
    // Three 6-bit levels add up to at most 189, so 192 and -1 make entry 0 the first candidate for
    // both. On a tie the lower entry stays.
    int darkest = 0, lightest = 0, dark = 3 * 64, light = -1;
    for (int i = 0; i < dac_entries; ++i) {
        const int sum =
            (frame.dac[i * 3] & 63) + (frame.dac[i * 3 + 1] & 63) + (frame.dac[i * 3 + 2] & 63);
        if (sum < dark) dark = sum, darkest = i;
        if (sum > light) light = sum, lightest = i;
    }
    drawn = frame;
    for_each_arrow_pixel(frame.pointer, [&](int x, int y, bool outline) {
        drawn.pixels[y * screen_width + x] = static_cast<uint8_t>(outline ? darkest : lightest);
    });
    return drawn;
}

}  // namespace

Recorder::Recorder(std::string path, Clock &clock)
    : path_(std::move(path)), timeline_(clock, *this) {}

Recorder::~Recorder() {
    finish();
}

void Recorder::finish_all(bool in_signal) {
    for (auto &slot : watched) {
        // Taking the pointer out of its slot keeps a second call from finishing the same recording
        // again.
        Recorder *r = slot.exchange(nullptr);
        if (!r) continue;
        if (in_signal) {
            // In a signal the timeline is left alone, as it may have been interrupted halfway; the
            // end time is the one show() last stored.
            r->writer_.finish_from_signal(r->now_cs_.load());
        } else {
            r->finish();
        }
    }
}

void Recorder::stop_watching() {
    for (auto &slot : watched) {
        // A failed exchange overwrites `self` with what the slot held, so it is set anew for each
        // slot.
        Recorder *self = this;
        slot.compare_exchange_strong(self, nullptr);
    }
}

void Recorder::fail() {
    // The message comes first, while errno still tells of the failed write.
    std::fprintf(stderr, "pincel: cannot write the recording %s: %s\n", path_.c_str(),
                 std::strerror(errno));
    stop_watching();
    writer_.abandon();
    state_ = State::done;
}

void Recorder::set_mode(uint8_t mode) {
    timeline_.set_mode(mode);
    // Later sets of mode 0x13 reach the timeline but do not open the file again, and a finished
    // recording does not restart.
    if (mode != mode_graphics || state_ != State::waiting) return;
    if (!writer_.open(path_)) {
        fail();
        return;
    }
    state_ = State::recording;
    terminal::set_exit_hook(finish_all);
    for (auto &slot : watched) {
        Recorder *none = nullptr;
        if (slot.compare_exchange_strong(none, this)) break;
    }
}

void Recorder::show(const Frame &frame) {
    if (state_ != State::recording) return;
    timeline_.show(with_pointer(frame, drawn_));
    now_cs_.store(timeline_.now_cs());
}

void Recorder::frame(const Frame &frame, int64_t start_cs) {
    if (state_ == State::recording && !writer_.add(frame, start_cs)) fail();
}

void Recorder::finish() {
    if (state_ == State::recording) {
        // Leaves the table first, so that a signal from here on does not finish the same file a
        // second time.
        stop_watching();
        const int64_t end_cs = timeline_.finish();
        // The state is tested again because a write that fails in frame() during the timeline's
        // finish has already called fail().
        if (state_ == State::recording && !writer_.finish(end_cs)) fail();
    }
    state_ = State::done;
}

std::unique_ptr<Display> recorded(std::unique_ptr<Display> display, const Vga &vga, Clock &clock,
                                  std::string path) {
    return std::make_unique<RecordedDisplay>(std::move(display), vga, clock, std::move(path));
}

std::unique_ptr<Display> with_recording(std::unique_ptr<Display> display, const Vga &vga,
                                        Clock &clock) {
    const char *path = std::getenv("PINCEL_RECORD");
    if (!path || !*path) return display;
    return recorded(std::move(display), vga, clock, path);
}

}  // namespace pc
