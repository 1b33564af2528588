/*
 * Bytes given to feed change a grid of cells as a terminal would: printable characters go through
 * put, escape sequences through csi, and colour sequences from there to sgr. The cursor and the
 * current colours last from one feed to the next, but an escape sequence cut off at the end of a
 * call is dropped, so each must arrive whole. Characters that are unknown or land outside the grid
 * are counted as faults, and reading goes on.
 */
#include "support/vt_screen.h"

namespace fe {

namespace {

// A missing number counts as 0 and the result is never empty, so callers may read n[0] unchecked:
// "" gives {0} and "5;" gives {5, 0}.
std::vector<int> numbers(std::string_view params) {
    std::vector<int> out;
    int value = 0;
    bool any = false;
    for (char c : params) {
        if (c >= '0' && c <= '9') {
            value = value * 10 + (c - '0');
            any = true;
        } else if (c == ';' || c == ':') {
            out.push_back(any ? value : 0);
            value = 0;
            any = false;
        }
    }
    out.push_back(any ? value : 0);
    return out;
}

}  // namespace

uint32_t xterm_colour(int n) {
    static constexpr int level[6] = {0, 95, 135, 175, 215, 255};
    if (n >= 232) {
        uint32_t g = 8 + 10 * (n - 232);
        return g << 16 | g << 8 | g;
    }
    // The colours from 16 to 231 are a 6 x 6 x 6 cube, red changing slowest: 196 leaves 180, so
    // levels 5, 0, 0 and 0xFF0000.
    n -= 16;
    return uint32_t(level[n / 36]) << 16 | uint32_t(level[n / 6 % 6]) << 8 | level[n % 6];
}

int nearest_xterm(uint32_t rgb) {
    auto d2 = [](uint32_t a, uint32_t b) {
        int dr = int(a >> 16) - int(b >> 16), dg = int(a >> 8 & 255) - int(b >> 8 & 255),
            db = int(a & 255) - int(b & 255);
        return dr * dr + dg * dg + db * db;
    };
    int best = 16;
    // Only a strictly nearer colour replaces the best, so of two equally near the lower number
    // stays.
    for (int n = 17; n < 256; ++n)
        if (d2(rgb, xterm_colour(n)) < d2(rgb, xterm_colour(best))) best = n;
    return best;
}

void Vt::feed(std::string_view bytes) {
    for (size_t i = 0; i < bytes.size(); ++i) {
        unsigned char c = bytes[i];
        if (c == 0x1b && i + 1 < bytes.size() && bytes[i + 1] == '[') {
            size_t j = i + 2;
            while (j < bytes.size() && (bytes[j] < 0x40 || bytes[j] > 0x7e)) ++j;
            if (j == bytes.size()) return;
            csi(bytes.substr(i + 2, j - i - 2), bytes[j]);
            i = j;
        } else if (c == '\n') {
            row_++;
            col_ = 0;
        } else if (c == '\r') {
            col_ = 0;
        } else if (c == ' ') {
            put(bg_, bg_);
        } else if (bytes.substr(i, 3) == "\xE2\x96\x80") {
            put(fg_, bg_);
            // Two of the character's three bytes; the loop's own step passes the third.
            i += 2;
        } else if (bytes.substr(i, 3) == "\xE2\x96\x88") {
            put(fg_, fg_);
            i += 2;
        } else {
            faults_++;
            col_++;
        }
    }
}

// There is no wrapping: past the last column a character is a fault, yet it is still counted and
// still moves the cursor.
void Vt::put(uint32_t top, uint32_t bottom) {
    if (col_ < 0 || col_ >= cols_ || row_ < 0 || row_ >= rows_) {
        faults_++;
    } else {
        cells_[row_ * cols_ + col_] = {top, bottom};
    }
    cells_written_++;
    col_++;
}

void Vt::csi(std::string_view params, char final) {
    if (!params.empty() && params[0] == '?') return;  // modes: nothing drawn
    std::vector<int> n = numbers(params);
    switch (final) {
        case 'H':
            // Positions count from 1, and a missing or zero one means 1: "5;10H" gives row 4,
            // column 9.
            row_ = (n[0] ? n[0] : 1) - 1;
            col_ = (n.size() > 1 && n[1] ? n[1] : 1) - 1;
            cursor_moves_++;
            break;
        case 'C':
            col_ += n[0] ? n[0] : 1;
            cursor_moves_++;
            break;
        case 'J':
            if (n[0] == 2) {
                cells_.assign(cells_.size(), VtCell{});
                clears_++;
            }
            break;
        case 'm':
            sgr(params);
            break;
        default:
            faults_++;
    }
}

void Vt::sgr(std::string_view params) {
    std::vector<int> n = numbers(params);
    for (size_t i = 0; i < n.size(); ++i) {
        uint32_t *target = n[i] == 38 ? &fg_ : n[i] == 48 ? &bg_ : nullptr;
        if (n[i] == 0) {
            fg_ = bg_ = unset;
        } else if (n[i] == 39) {
            fg_ = unset;
        } else if (n[i] == 49) {
            bg_ = unset;
        } else if (target && i + 4 < n.size() && n[i + 1] == 2) {
            *target = uint32_t(n[i + 2]) << 16 | uint32_t(n[i + 3]) << 8 | uint32_t(n[i + 4]);
            // The components are skipped, or a 0 among them would be taken for a reset.
            i += 4;
        } else if (target && i + 2 < n.size() && n[i + 1] == 5) {
            *target = xterm_colour(n[i + 2]);
            i += 2;
        } else if (target) {
            faults_++;
        }
    }
    colour_changes_++;
}

}  // namespace fe
