/*
 * Draws frames in a terminal as coloured half-block characters, sending only the cells that
 * changed. sample() averages screen pixels into cells, render() compares them with the cells last
 * drawn and appends escape sequences, and the writer queues those bytes for its descriptor. The
 * renderer updates its record of the terminal's cells, colours and cursor while it builds the
 * bytes, so each rendered string has to be sent whole and in order. Frames are therefore dropped
 * before rendering, while earlier bytes are still waiting, and not after it.
 */
#include "terminal_render.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstring>
#include <string_view>

namespace pc {

namespace {

constexpr std::string_view upper_half = "\xE2\x96\x80";  // U+2580
constexpr std::string_view full_block = "\xE2\x96\x88";  // U+2588

void append_number(std::string &out, unsigned value) {
    char digits[12];
    auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    out.append(digits, end);
}

// The six levels of each axis of the xterm colour cube.
constexpr int cube_level[6] = {0, 95, 135, 175, 215, 255};

// The limits lie halfway between neighbouring levels. From 95 up the levels are 40 apart, so one
// division does: 154 gives step 2 (135) and 155 gives step 3 (175).
int nearest_cube_step(int c) {
    if (c < 48) return 0;
    if (c < 115) return 1;
    return (c - 35) / 40;
}

int distance2(int r, int g, int b, int r2, int g2, int b2) {
    return (r - r2) * (r - r2) + (g - g2) * (g - g2) + (b - b2) * (b - b2);
}

}  // namespace

TerminalFit fit_picture(int term_cols, int term_rows) {
    if (term_cols <= 0 || term_rows <= 0) return {};
    // Half cells are square, so a 4:3 picture of w columns takes 3w/8 rows of cells.
    int cols = std::min({term_cols, screen_width, term_rows * 8 / 3});
    // The 4 rounds to the nearest row. A terminal of 80 x 24 is limited by its height: 24 * 8 / 3
    // = 64 columns, (192 + 4) / 8 = 24 rows, and a left margin of (80 - 64) / 2 = 8.
    int rows = std::min(term_rows, (cols * 3 + 4) / 8);
    if (cols <= 0 || rows <= 0) return {};
    return {cols, rows, (term_cols - cols) / 2, (term_rows - rows) / 2};
}

// Takes a cell counted from 1 and gives the screen pixel at its centre; a cell in the margins
// counts as the nearest one of the picture. With 64 x 24 cells and a left margin of 8, column 9,
// row 1 gives pixel (320 / 128, 200 / 48) = (2, 4).
std::optional<std::pair<int, int>> picture_pixel(const TerminalFit &fit, int col, int row) {
    if (fit.cols <= 0 || fit.rows <= 0) return std::nullopt;
    int u = std::clamp(col - 1 - fit.left, 0, fit.cols - 1);
    int v = std::clamp(row - 1 - fit.top, 0, fit.rows - 1);
    return std::pair{(2 * u + 1) * screen_width / (2 * fit.cols),
                     (2 * v + 1) * screen_height / (2 * fit.rows)};
}

namespace {
TerminalFit shown;
}  // namespace

void set_shown_fit(const TerminalFit &fit) {
    shown = fit;
}

TerminalFit shown_fit() {
    return shown;
}

// colorterm is looked at first, so a 256-colour term name does not hold back a terminal that
// announces direct colour. Null counts as empty, and a terminal that matches nothing gets direct
// colour.
TerminalColours terminal_colours(const char *colorterm, const char *term) {
    std::string_view ct = colorterm ? colorterm : "";
    if (ct == "truecolor" || ct == "24bit") return TerminalColours::direct;
    std::string_view t = term ? term : "";
    if (t.find("256color") != std::string_view::npos) return TerminalColours::xterm256;
    return TerminalColours::direct;
}

uint8_t xterm256_nearest(uint32_t rgb) {
    int r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
    int cr = nearest_cube_step(r), cg = nearest_cube_step(g), cb = nearest_cube_step(b);
    int cube_d = distance2(r, g, b, cube_level[cr], cube_level[cg], cube_level[cb]);
    // Greys run 8, 18, ..., 238.
    int grey = std::clamp(((r + g + b) / 3 - 3) / 10, 0, 23);
    int level = 8 + 10 * grey;
    int grey_d = distance2(r, g, b, level, level, level);
    // A tie goes to the cube. The grey 0x808080 is 147 from the cube's 135 level but exactly on
    // grey step 12 (8 + 120 = 128), so it becomes 232 + 12 = 244.
    if (grey_d < cube_d) return static_cast<uint8_t>(232 + grey);
    return static_cast<uint8_t>(16 + 36 * cr + 6 * cg + cb);
}

void TerminalRenderer::resize(int term_cols, int term_rows) {
    term_cols_ = term_cols;
    term_rows_ = term_rows;
    fit_ = fit_picture(term_cols, term_rows);
    // A terminal too small for any of the picture gets none of it: no spans to divide.
    col_start_.clear();
    row_start_.clear();
    if (fit_.cols > 0 && fit_.rows > 0) {
        // Each cell shows two half rows. Both tables hold one boundary more than there are spans,
        // so that entry i + 1 always ends span i.
        const int halves = 2 * fit_.rows;
        for (int u = 0; u <= fit_.cols; ++u) col_start_.push_back(u * screen_width / fit_.cols);
        for (int v = 0; v <= halves; ++v) row_start_.push_back(v * screen_height / halves);
    }
    cells_.assign(static_cast<size_t>(fit_.cols) * fit_.rows, Cell{});
    shown_ = cells_;
    // cells_ and shown_ now hold equal blank cells that say nothing about the terminal; this flag
    // makes the next render() clear it and draw every cell.
    full_ = true;
}

// Each half cell takes the average of the screen pixels it covers; when the picture is
// taller than the screen a row may cover none, and then it repeats the row it starts on.
void TerminalRenderer::sample(const Frame &frame) {
    const std::array<uint32_t, dac_entries> colours = frame_colours(frame);
    const int cols = fit_.cols;
    std::vector<uint32_t> sum(static_cast<size_t>(cols) * 3);
    for (int v = 0; v < 2 * fit_.rows; ++v) {
        int y0 = row_start_[v];
        // With 240 half rows the first one starts and ends at screen row 0; the lower bound of y0
        // + 1 makes it read that row.
        int y1 = std::max(y0 + 1, row_start_[v + 1]);
        std::fill(sum.begin(), sum.end(), 0);
        for (int y = y0; y < y1; ++y) {
            const uint8_t *row = frame.pixels.data() + y * screen_width;
            for (int u = 0; u < cols; ++u) {
                uint32_t r = 0, g = 0, b = 0;
                for (int x = col_start_[u]; x < col_start_[u + 1]; ++x) {
                    uint32_t c = colours[row[x]];
                    r += c >> 16;
                    g += (c >> 8) & 0xFF;
                    b += c & 0xFF;
                }
                sum[3 * u] += r;
                sum[3 * u + 1] += g;
                sum[3 * u + 2] += b;
            }
        }
        for (int u = 0; u < cols; ++u) {
            // Never zero: y1 is above y0, and fit_picture() allows at most 320 columns, so each
            // covers at least one pixel. Adding n / 2 rounds the averages to the nearest value.
            uint32_t n = static_cast<uint32_t>((y1 - y0) * (col_start_[u + 1] - col_start_[u]));
            uint32_t rgb = ((sum[3 * u] + n / 2) / n) << 16 | ((sum[3 * u + 1] + n / 2) / n) << 8 |
                           ((sum[3 * u + 2] + n / 2) / n);
            // From here on the cell holds a palette index instead of RGB. Two colours that map to
            // the same index therefore compare equal in render() and cause no output.
            if (colours_ == TerminalColours::xterm256) rgb = xterm256_nearest(rgb);
            Cell &cell = cells_[static_cast<size_t>(v / 2) * cols + u];
            (v % 2 == 0 ? cell.top : cell.bottom) = rgb;
        }
    }
    // The mouse pointer: its hot spot's half cell in white, an arrow being a few half
    // cells at most.
    const Pointer &p = frame.pointer;
    if (p.shown && p.x >= 0 && p.x < screen_width && p.y >= 0 && p.y < screen_height) {
        // upper_bound() finds the first span that starts past the pointer, and the one before it
        // contains the pointer. Where several half rows start on the same screen row, this picks
        // the last of them.
        int u = static_cast<int>(std::upper_bound(col_start_.begin(), col_start_.end(), p.x) -
                                 col_start_.begin()) -
                1;
        int v = static_cast<int>(std::upper_bound(row_start_.begin(), row_start_.end(), p.y) -
                                 row_start_.begin()) -
                1;
        u = std::clamp(u, 0, cols - 1);
        v = std::clamp(v, 0, 2 * fit_.rows - 1);
        // 231 is the white corner of the colour cube: 16 + 36 * 5 + 6 * 5 + 5.
        uint32_t white = colours_ == TerminalColours::xterm256 ? 231 : 0xFFFFFF;
        Cell &cell = cells_[static_cast<size_t>(v / 2) * cols + u];
        (v % 2 == 0 ? cell.top : cell.bottom) = white;
    }
}

// Columns and rows count from 0 here and from 1 in the absolute sequence. A move to the right
// within the row is sent as a relative step; an unknown cursor (-1) always gets the absolute form.
void TerminalRenderer::move_to(int col, int row, std::string &out) {
    if (row == cursor_row_ && col == cursor_col_) return;
    if (row == cursor_row_ && cursor_col_ >= 0 && col > cursor_col_) {
        out += "\x1b[";
        append_number(out, static_cast<unsigned>(col - cursor_col_));
        out += 'C';
    } else {
        out += "\x1b[";
        append_number(out, static_cast<unsigned>(row + 1));
        out += ';';
        append_number(out, static_cast<unsigned>(col + 1));
        out += 'H';
    }
    cursor_col_ = col;
    cursor_row_ = row;
}

// A colour of -1 is left as it is.
void TerminalRenderer::set_colours(int64_t fg, int64_t bg, std::string &out) {
    // A remembered colour of -1 is unknown and differs from every real one, so the first colour
    // asked for after a full redraw is always sent.
    bool set_fg = fg >= 0 && fg_ != fg, set_bg = bg >= 0 && bg_ != bg;
    if (!set_fg && !set_bg) return;
    auto colour = [&](int64_t value, const char *direct, const char *indexed) {
        auto c = static_cast<uint32_t>(value);
        if (colours_ == TerminalColours::direct) {
            out += direct;
            append_number(out, c >> 16);
            out += ';';
            append_number(out, (c >> 8) & 0xFF);
            out += ';';
            append_number(out, c & 0xFF);
        } else {
            out += indexed;
            append_number(out, c);
        }
    };
    // Both colours share one sequence: red over black is 38;2;255;0;0;48;2;0;0;0 in direct colour
    // and 38;5;196;48;5;16 in indexed colour.
    out += "\x1b[";
    if (set_fg) colour(fg, "38;2;", "38;5;");
    if (set_fg && set_bg) out += ';';
    if (set_bg) colour(bg, "48;2;", "48;5;");
    out += 'm';
    if (set_fg) fg_ = fg;
    if (set_bg) bg_ = bg;
}

void TerminalRenderer::render(const Frame &frame, std::string &out) {
    if (full_) {
        // The reset and the clearing change colours and contents behind the tracked state, so
        // colours and cursor are marked unknown with them.
        out += "\x1b[0m\x1b[2J";
        fg_ = bg_ = -1;
        cursor_col_ = cursor_row_ = -1;
    }
    if (fit_.cols > 0) {
        sample(frame);
        for (int row = 0; row < fit_.rows; ++row) {
            for (int col = 0; col < fit_.cols; ++col) {
                size_t i = static_cast<size_t>(row) * fit_.cols + col;
                const Cell cell = cells_[i];
                if (!full_ && cell == shown_[i]) continue;
                move_to(fit_.left + col, fit_.top + row, out);
                // A cell of one colour needs only one of the two set.
                if (cell.top == cell.bottom && bg_ == cell.top) {
                    out += ' ';
                } else if (cell.top == cell.bottom && fg_ == cell.top) {
                    out += full_block;
                } else if (cell.top == cell.bottom) {
                    set_colours(-1, cell.bottom, out);
                    out += ' ';
                } else {
                    set_colours(cell.top, cell.bottom, out);
                    out += upper_half;
                }
                // Records the cell as drawn although its bytes are only in `out` so far. If the
                // caller threw them away, later frames would skip this cell and leave the old
                // picture there.
                shown_[i] = cell;
                // Past the last column the cursor waits to wrap: treat it as unknown.
                cursor_col_ = cursor_col_ + 1 < term_cols_ ? cursor_col_ + 1 : -1;
                if (cursor_col_ < 0) cursor_row_ = -1;
            }
        }
    }
    full_ = false;
}

bool FrameWriter::drain() {
    while (sent_ < pending_.size()) {
        ssize_t n = ::write(fd_, pending_.data() + sent_, pending_.size() - sent_);
        if (n > 0) {
            sent_ += static_cast<size_t>(n);
            bytes_written_ += static_cast<uint64_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            return false;
        } else {
            // The terminal is gone: nothing will ever take these bytes.
            break;
        }
    }
    // Also reached after a write error, when the unsent bytes are discarded. True thus means that
    // nothing is waiting, not that everything arrived.
    pending_.clear();
    sent_ = 0;
    return true;
}

// New bytes go behind any unsent rest, so an escape sequence cut by a partial write is completed
// first. The part already sent is removed beforehand, which keeps the queue from growing with it.
void FrameWriter::send(const std::string &bytes) {
    if (sent_ > 0) {
        pending_.erase(0, sent_);
        sent_ = 0;
    }
    pending_ += bytes;
    drain();
}

bool FrameWriter::flush(int timeout_ms) {
    using std::chrono::steady_clock;
    const auto deadline = steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (!drain()) {
        auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - steady_clock::now());
        if (left.count() <= 0) return false;
        pollfd p{fd_, POLLOUT, 0};
        // A timeout gets one last drain(). An interrupted poll() returns -1 and goes round again
        // with the time left to the fixed deadline, so signals do not prolong the wait.
        if (::poll(&p, 1, static_cast<int>(left.count())) == 0) return drain();
    }
    return true;
}

// While earlier bytes are waiting, the frame is kept unrendered in place of any older kept one,
// which counts as dropped. True means the frame was rendered and queued, though part of it may
// still be unsent.
bool TerminalScreen::offer(const Frame &frame) {
    if (!writer_.drain()) {
        if (has_kept_) frames_dropped_++;
        kept_ = frame;
        has_kept_ = true;
        return false;
    }
    if (has_kept_) {
        frames_dropped_++;
        has_kept_ = false;
    }
    send(frame);
    return true;
}

// Sends the kept frame once the queue is empty. Without this call, the last frame offered to a
// busy terminal would stay undrawn until another offer().
void TerminalScreen::catch_up() {
    if (!writer_.drain() || !has_kept_) return;
    has_kept_ = false;
    send(kept_);
}

void TerminalScreen::send(const Frame &frame) {
    bytes_.clear();
    renderer_.render(frame, bytes_);
    frames_sent_++;
    writer_.send(bytes_);
}

}  // namespace pc
