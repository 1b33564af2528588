// The terminal front end's drawing, apart from any terminal: a frame becomes the bytes
// that bring the terminal's cells from the last frame sent to this one, and those bytes go
// out without ever blocking, a frame the terminal cannot take yet being dropped.
//
// Each character cell shows two pixels with an upper half block (U+2580): foreground the
// top pixel, background the bottom one. Cells are taken as twice as tall as wide, so the
// half cells are square and the picture is drawn at 4:3 in `cols` x `2 * rows` of them,
// each the average colour of the screen pixels it covers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "display.h"

namespace pc {

// The picture's cells within a terminal of `term_cols` x `term_rows`: `cols` x `rows`
// cells with their top left cell at (left, top), counted from 0.
struct TerminalFit {
    int cols = 0, rows = 0, left = 0, top = 0;
};
TerminalFit fit_picture(int term_cols, int term_rows);

// The picture pixel at the middle of terminal cell (col, row), counted from 1 as mouse
// reports count them; a cell beside the picture gives the nearest pixel of its edge.
// Nothing when the fit holds no picture.
std::optional<std::pair<int, int>> picture_pixel(const TerminalFit &fit, int col, int row);

// The fit of the picture the terminal shows now (empty when it shows none), for the
// console's mouse. One terminal per program: the front end sets it, the console reads it.
void set_shown_fit(const TerminalFit &fit);
TerminalFit shown_fit();

enum class TerminalColours { direct, xterm256 };

// 24-bit colour unless the terminal says it has 256 colours and not more.
TerminalColours terminal_colours(const char *colorterm, const char *term);

// Nearest of the xterm colours 16 to 255 (the 6x6x6 cube and the 24 greys) to 0xRRGGBB.
uint8_t xterm256_nearest(uint32_t rgb);

class TerminalRenderer {
  public:
    explicit TerminalRenderer(TerminalColours colours) : colours_(colours) {}

    // A terminal of a new size: the next frame is drawn on a cleared screen.
    void resize(int term_cols, int term_rows);
    // The terminal's cells are unknown (a resume, a redraw): the next frame sends them all.
    void invalidate() { full_ = true; }

    // Appends to `out` the bytes that bring the terminal from the last rendered frame to
    // `frame`: only cells that changed, moving the cursor and setting colours only when
    // they are not already right.
    void render(const Frame &frame, std::string &out);

    const TerminalFit &fit() const { return fit_; }

  private:
    struct Cell {
        uint32_t top, bottom;  // 0xRRGGBB, or the xterm colour number
        bool operator==(const Cell &) const = default;
    };
    void sample(const Frame &frame);
    void move_to(int col, int row, std::string &out);
    void set_colours(int64_t fg, int64_t bg, std::string &out);

    TerminalColours colours_;
    int term_cols_ = 0, term_rows_ = 0;
    TerminalFit fit_;
    std::vector<int> col_start_, row_start_;  // source spans of each half cell
    std::vector<Cell> cells_, shown_;
    bool full_ = true;
    // What the terminal holds now, while a frame is written; -1 when unknown.
    int cursor_col_ = -1, cursor_row_ = -1;
    int64_t fg_ = -1, bg_ = -1;
};

// Writes to a non-blocking descriptor without ever waiting: bytes that do not go out at
// once are kept and go out first on the next call.
class FrameWriter {
  public:
    explicit FrameWriter(int fd) : fd_(fd) {}
    // Writes what the descriptor takes of the kept bytes; true when none are left.
    bool drain();
    // Keeps `bytes` after any already kept and writes what goes out now.
    void send(const std::string &bytes);
    // Waits up to `timeout_ms` for every kept byte to go out; true when they did.
    bool flush(int timeout_ms);
    // Forgets the kept bytes: the terminal was reset meanwhile and they would be garbage.
    void discard() {
        pending_.clear();
        sent_ = 0;
    }
    size_t pending() const { return pending_.size() - sent_; }
    uint64_t bytes_written() const { return bytes_written_; }

  private:
    int fd_;
    std::string pending_;
    size_t sent_ = 0;
    uint64_t bytes_written_ = 0;
};

// Frames to the terminal: the renderer and the writer together. A frame offered while the
// previous one is still going out is not rendered; it is kept, and the newest kept frame is
// sent complete once the terminal has taken the earlier bytes.
class TerminalScreen {
  public:
    TerminalScreen(int fd, TerminalColours colours) : renderer_(colours), writer_(fd) {}

    void resize(int term_cols, int term_rows) { renderer_.resize(term_cols, term_rows); }
    void invalidate() { renderer_.invalidate(); }
    // The terminal was reset under the screen (a resume from Ctrl-Z): what was on its way
    // is dropped and the next frame draws everything.
    void restart() {
        writer_.discard();
        has_kept_ = false;
        renderer_.invalidate();
    }
    // True when the frame went out (or began to), false when it waits for the terminal.
    bool offer(const Frame &frame);
    // Sends the kept frame if the terminal has taken the earlier bytes meanwhile.
    void catch_up();
    bool flush(int timeout_ms) { return writer_.flush(timeout_ms); }
    // Raw bytes (mode changes) after what is already on its way.
    void send_raw(const std::string &bytes) { writer_.send(bytes); }

    // Nothing waits to go out: neither bytes nor a kept frame.
    bool idle() const { return writer_.pending() == 0 && !has_kept_; }
    uint64_t frames_sent() const { return frames_sent_; }
    uint64_t frames_dropped() const { return frames_dropped_; }
    uint64_t bytes_written() const { return writer_.bytes_written(); }
    const TerminalRenderer &renderer() const { return renderer_; }

  private:
    void send(const Frame &frame);

    TerminalRenderer renderer_;
    FrameWriter writer_;
    Frame kept_{};
    bool has_kept_ = false;
    std::string bytes_;
    uint64_t frames_sent_ = 0, frames_dropped_ = 0;
};

}  // namespace pc
