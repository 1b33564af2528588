// A recording of what the screen shows, as an animated GIF: the adapter's frames placed on
// the recording's timeline and written as they settle. It opens at the first switch to
// graphics mode and is closed on every way out of the program, fatal signals included. A
// recording that cannot be written says so on standard error and stops; the program goes
// on as it would have.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "clock.h"
#include "display.h"
#include "gif_writer.h"
#include "recording_timeline.h"
#include "vga.h"

namespace pc {

class Recorder final : private RecordingSink {
  public:
    Recorder(std::string path, Clock &clock);
    ~Recorder() override;
    Recorder(const Recorder &) = delete;
    Recorder &operator=(const Recorder &) = delete;

    // A BIOS mode set; show() then gives the screen right after it.
    void set_mode(uint8_t mode);
    // The screen as it stands now.
    void show(const Frame &frame);
    // Completes the file and puts it in place; nothing is recorded after.
    void finish();
    // Until finish() or a failure.
    bool active() const { return state_ != State::done; }

  private:
    void frame(const Frame &frame, int64_t start_cs) override;
    void fail();
    void stop_watching();
    static void finish_all(bool in_signal);

    enum class State { waiting, recording, done };
    std::string path_;
    RecordingTimeline timeline_;
    GifWriter writer_;
    State state_ = State::waiting;
    std::atomic<int64_t> now_cs_{0};  // for a signal's end of the recording
    Frame drawn_{};                   // the last frame shown with its pointer drawn in
};

// `display` with a recording of the screen it is given to `path`; `vga` gives the screen
// at each mode set.
std::unique_ptr<Display> recorded(std::unique_ptr<Display> display, const Vga &vga, Clock &clock,
                                  std::string path);
// `display` recorded to PINCEL_RECORD's path when that is set.
std::unique_ptr<Display> with_recording(std::unique_ptr<Display> display, const Vga &vga,
                                        Clock &clock);

}  // namespace pc
