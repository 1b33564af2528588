// Which of the adapter's frames a recording keeps, and when each starts.
//
// Time is the adapter's: a frame handed over counts at the start of the adapter frame
// nearest the clock (a retrace's picture shows from the next frame on), on a timeline
// that runs only in graphics mode, from the first frame scanned out after the switch to
// it, so the text-mode stretches between graphics are left out. In whole frames, a
// recording does not depend on where in its frame the program switched: on the virtual
// clock it is the one made in real time. A recording's frames start on whole hundredths of a
// second, at least two apart, each within max_offset_ns of its true start:
//   - a change of screen takes the hundredth nearest its time, or the first one free
//     after the previous frame's, when that is still close enough;
//   - else it takes the place of the previous frame, which is left out (that place is
//     always close enough: the previous frame was placed no later than its own start plus
//     max_offset_ns, and no earlier than this change's start minus max_offset_ns);
//   - a frame is settled, handed on, once no later change could take its place.
// A 70 Hz fade so keeps five frames of seven, evenly. Frames identical to the one before
// are no change.
#pragma once

#include <cstdint>
#include <optional>

#include "clock.h"
#include "display.h"

namespace pc {

// Where the settled frames go.
class RecordingSink {
  public:
    virtual ~RecordingSink() = default;
    // `start_cs`: hundredths of a second from the recording's start, rising by 2 or more.
    virtual void frame(const Frame &frame, int64_t start_cs) = 0;
};

class RecordingTimeline {
  public:
    static constexpr int64_t min_delay_cs = 2;
    static constexpr Nanoseconds max_offset_ns{10'000'000};

    RecordingTimeline(Clock &clock, RecordingSink &sink) : clock_(clock), sink_(sink) {}

    // A BIOS mode set: 0x13 starts or resumes the timeline, anything else pauses it.
    void set_mode(uint8_t mode);
    // The screen as it stands now. Ignored outside graphics mode.
    void show(const Frame &frame);
    // Settles the last frame. Returns the recording's end, in hundredths of a second.
    int64_t finish();
    // The recording's time now, in hundredths of a second.
    int64_t now_cs() const;

  private:
    int64_t now_frames() const;
    void settle();

    Clock &clock_;
    RecordingSink &sink_;
    bool graphics_ = false;
    int64_t stretch_start_ = 0;   // adapter frame number where this graphics stretch began
    int64_t before_ = 0;          // frames of the stretches before it
    std::optional<Frame> last_;   // the screen last shown
    bool pending_ = false;        // last_ is placed but not settled
    int64_t pending_frames_ = 0;  // its true start, in frames
    int64_t slot_cs_ = 0;         // where the last frame placed starts
};

}  // namespace pc
