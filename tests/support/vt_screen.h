// A small model of a terminal screen, enough to read back what the terminal front end and
// tmux write: cursor moves, SGR colours (24-bit and 256), clears, and the characters the
// front end draws with. Each cell keeps its top and bottom colour as the eye sees them.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace fe {

// The terminal's default colour: nothing drawn there.
constexpr uint32_t unset = 0xFFFFFFFF;

struct VtCell {
    uint32_t top = unset, bottom = unset;
};

class Vt {
  public:
    Vt(int cols, int rows) : cols_(cols), rows_(rows), cells_(cols * rows) {}

    void feed(std::string_view bytes);

    const VtCell &at(int col, int row) const { return cells_[row * cols_ + col]; }
    int cols() const { return cols_; }
    int rows() const { return rows_; }
    // Characters put on the screen, cursor moves and SGR sequences seen so far.
    int cells_written() const { return cells_written_; }
    int cursor_moves() const { return cursor_moves_; }
    int colour_changes() const { return colour_changes_; }
    int clears() const { return clears_; }
    // Characters that fell outside the screen or that the model does not know.
    int faults() const { return faults_; }

  private:
    void csi(std::string_view params, char final);
    void sgr(std::string_view params);
    void put(uint32_t top, uint32_t bottom);

    int cols_, rows_;
    std::vector<VtCell> cells_;
    int col_ = 0, row_ = 0;
    uint32_t fg_ = unset, bg_ = unset;
    int cells_written_ = 0, cursor_moves_ = 0, colour_changes_ = 0, clears_ = 0, faults_ = 0;
};

// 0xRRGGBB of xterm colour n, 16 to 255.
uint32_t xterm_colour(int n);
// The xterm colour 16 to 255 nearest to 0xRRGGBB, found by trying them all.
int nearest_xterm(uint32_t rgb);

}  // namespace fe
