// An animated GIF written as its frames come, each frame the part of the screen that
// changed with a table of its 256 colours. The file always ends with a whole frame: only
// the last frame's delay and the trailer are still due, so a recording can be closed
// from a signal handler. It is written under a temporary name beside the final one and
// renamed at the end, so nobody ever reads half a recording.
#pragma once

#include <gif_lib.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "display.h"

namespace pc {

class GifWriter {
  public:
    GifWriter() = default;
    ~GifWriter();
    GifWriter(const GifWriter &) = delete;
    GifWriter &operator=(const GifWriter &) = delete;

    // Creates the temporary file for `path` and writes the head. False (errno set) when
    // it cannot.
    bool open(const std::string &path);
    // A frame from `start_cs` hundredths of a second on; starts rise by 2 or more. A
    // frame that looks like the one before only makes that one last longer.
    bool add(const Frame &frame, int64_t start_cs);
    // The last frame lasts until `end_cs`; the file is completed and put in place.
    bool finish(int64_t end_cs);
    // Removes the temporary file; nothing is put in place.
    void abandon();
    // finish() from a signal handler, with async-signal-safe calls only: a frame being
    // written meanwhile is left out.
    void finish_from_signal(int64_t end_cs);

    // The longest delay a frame can give; a longer stretch takes further frames.
    static constexpr int64_t max_delay_cs = 0xFFFF;

  private:
    struct Rect {
        int left = 0, top = 0, width = 0, height = 0;
    };
    static int output(GifFileType *gif, const GifByteType *bytes, int length);
    Rect changed(const std::array<uint32_t, dac_entries> &colours, const uint8_t *pixels) const;
    bool put_frame(const std::array<uint32_t, dac_entries> &colours, const uint8_t *pixels,
                   Rect rect, int64_t start_cs, bool recode);
    bool lengthen_last(int64_t until_cs);
    bool write_out();
    bool close_file(bool keep);

    GifFileType *gif_ = nullptr;
    ColorMapObject *colour_map_ = nullptr;
    std::vector<GifByteType> buffer_;  // what giflib made since the last write
    std::vector<GifByteType> coded_;   // the pixels of the last frame, coded
    Rect coded_rect_;                  // and where on the screen they are
    std::optional<Frame> last_;        // the picture as the file shows it
    std::array<uint32_t, dac_entries> last_colours_{};
    std::string path_, temporary_;

    // What the signal handler needs, kept whole at every moment.
    std::atomic<int> fd_{-1};
    std::atomic<int64_t> end_{0};            // the file's length up to the last whole frame
    std::atomic<int64_t> delay_at_{-1};      // where the last frame's delay is
    std::atomic<int64_t> last_start_cs_{0};  // where the last frame starts
};

}  // namespace pc
