/*
 * Places changed screens on a timeline counted in adapter frames and passes them to the sink with
 * their start times. show() holds the newest screen back as pending, and a later change either
 * overwrites it in its slot or lets it settle and takes a later one. finish() hands over the last
 * pending screen, so it belongs after the last show().
 */
#include "recording_timeline.h"

#include <algorithm>

#include "vga.h"

namespace pc {

namespace {

constexpr int64_t cs_ns = 10'000'000;

int64_t frames_ns(int64_t frames) {
    return frames * Vga::frame_period_ns.count();
}

int64_t nearest_cs(int64_t ns) {
    return (ns + cs_ns / 2) / cs_ns;
}

int64_t adapter_frame(Nanoseconds t) {
    const int64_t period = Vga::frame_period_ns.count();
    return (t.count() + period / 2) / period;
}

bool same(const Frame &a, const Frame &b) {
    return a.pixels == b.pixels && a.dac == b.dac;
}

}  // namespace

int64_t RecordingTimeline::now_frames() const {
    if (!graphics_) return before_;
    // The screen given at the switch itself counts from the stretch's first frame.
    return before_ + std::max<int64_t>(adapter_frame(clock_.now()) - stretch_start_, 0);
}

int64_t RecordingTimeline::now_cs() const {
    return nearest_cs(frames_ns(now_frames()));
}

void RecordingTimeline::set_mode(uint8_t mode) {
    bool graphics = mode == mode_graphics;
    if (graphics == graphics_) return;
    if (graphics) {
        // The new mode shows from the next frame the adapter scans out.
        stretch_start_ = clock_.now().count() / Vga::frame_period_ns.count() + 1;
    } else {
        // Taken while graphics_ is still true: once that is cleared, now_frames() only returns the
        // old before_ and this stretch would be lost.
        before_ = now_frames();
    }
    graphics_ = graphics;
}

void RecordingTimeline::settle() {
    sink_.frame(*last_, slot_cs_);
    pending_ = false;
}

void RecordingTimeline::show(const Frame &frame) {
    if (!graphics_) return;
    const int64_t n = now_frames();
    const int64_t t_ns = frames_ns(n);
    const int64_t limit_ns = t_ns + max_offset_ns.count();
    // From here on every change finds a place of its own after the pending frame.
    if (pending_ && n != pending_frames_ && (slot_cs_ + min_delay_cs) * cs_ns <= limit_ns) settle();
    // The settling above comes first, so repeated calls with an unchanged picture still hand the
    // pending frame on.
    if (last_ && same(*last_, frame)) return;
    if (pending_) {
        const int64_t slot = std::max(slot_cs_ + min_delay_cs, nearest_cs(t_ns));
        if (n == pending_frames_ || slot * cs_ns > limit_ns) {
            *last_ = frame;
            pending_frames_ = n;
            return;
        }
        settle();
        slot_cs_ = slot;
    } else if (last_) {
        // At about 70 Hz, after a frame in slot 0, a change at 14 ms rounds to 1 but must wait for
        // 2. The next, at 29 ms, would need slot 4, past its limit of 39 ms, so it overwrites the
        // one in 2.
        slot_cs_ = std::max(slot_cs_ + min_delay_cs, nearest_cs(t_ns));
    } else {
        slot_cs_ = nearest_cs(t_ns);
    }
    last_ = frame;
    pending_ = true;
    pending_frames_ = n;
}

int64_t RecordingTimeline::finish() {
    if (pending_) settle();
    return std::max(now_cs(), slot_cs_ + min_delay_cs);
}

}  // namespace pc
