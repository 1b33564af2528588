// The mouse driver's functions, as a program in mode 0x13 calls them.
#include <gtest/gtest.h>

#include "mouse.h"

namespace {

// Each test drives a mouse driver of its own from both sides: move feeds it a position in picture
// pixels with a button mask, and this helper loads four registers, makes the int 33h call and
// hands back what the driver left in them. Driver coordinates have x doubled, while the drawn
// pointer stays in picture pixels. Nearly every test resets the driver with function 0 first,
// since ranges, counts and pointer visibility are carried from call to call.
pc_regs call(pc::Mouse &m, uint16_t ax, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0) {
    pc_regs r{ax, bx, cx, dx};
    m.int33(r);
    return r;
}

struct Position {
    uint16_t buttons, x, y;
    bool operator==(const Position &) const = default;
};

Position where(pc::Mouse &m) {
    pc_regs r = call(m, 3);
    return {r.bx, r.cx, r.dx};
}

pc::Mouse present() {
    pc::Mouse m;
    m.set_present(true);
    return m;
}

TEST(Mouse, WithoutAMouseResetSaysSoAndNothingChanges) {
    pc::Mouse m;
    EXPECT_EQ(call(m, 0).ax, 0);
    for (uint16_t ax = 1; ax <= 9; ++ax) {
        pc_regs r = call(m, ax, 0x1111, 0x2222, 0x3333);
        EXPECT_EQ(r.ax, ax);
        EXPECT_EQ(r.bx, 0x1111);
        EXPECT_EQ(r.cx, 0x2222);
        EXPECT_EQ(r.dx, 0x3333);
    }
}

TEST(Mouse, ResetFindsThreeButtonsAndPutsThePointerHiddenInTheMiddle) {
    pc::Mouse m = present();
    m.move(10, 20, 1);
    // Narrowing x to 100..200 first lets the later jump to 639 prove that the reset widened the
    // range again.
    call(m, 7, 0, 100, 200);
    call(m, 1);
    pc_regs r = call(m, 0);
    EXPECT_EQ(r.ax, 0xFFFF);
    EXPECT_EQ(r.bx, 3);
    // The button from the earlier move is still held: reset clears the press counts, not the
    // button state.
    EXPECT_EQ(where(m), (Position{1, 320, 100}));
    EXPECT_FALSE(m.pointer().shown);
    EXPECT_EQ(call(m, 5, 0).bx, 0) << "counts cleared";
    call(m, 4, 0, 639, 199);
    EXPECT_EQ(where(m), (Position{1, 639, 199})) << "full ranges again";
}

TEST(Mouse, PicturePixelsAreDoubledInXAndKeptInTheRanges) {
    pc::Mouse m = present();
    call(m, 0);
    m.move(160, 50, 2);
    EXPECT_EQ(where(m), (Position{2, 320, 50}));
    m.move(319, 199, 7);
    EXPECT_EQ(where(m), (Position{7, 638, 199}));
    EXPECT_EQ(m.pointer(), (pc::Pointer{false, 319, 199}));
    // The values are taken as signed, so 0xFFFB is -5 and ends at 0, while 700 ends at 639.
    call(m, 4, 0, 700, 0xFFFB);  // beyond the right edge, above the top
    EXPECT_EQ(where(m), (Position{7, 639, 0}));
    call(m, 7, 0, 400, 100);  // either order
    call(m, 8, 0, 50, 150);
    // New ranges pull the pointer in at once, with no move between: 639 becomes 400 and 0 becomes
    // 50.
    EXPECT_EQ(where(m), (Position{7, 400, 50}));
    m.move(0, 199, 0);
    EXPECT_EQ(where(m), (Position{0, 100, 150}));
    call(m, 4, 0, 250, 60);
    EXPECT_EQ(where(m), (Position{0, 250, 60}));
    call(m, 4, 0, 0x8000, 0x7FFF);
    EXPECT_EQ(where(m), (Position{0, 100, 150}));
}

TEST(Mouse, PressesAndReleasesAreCountedUntilAsked) {
    pc::Mouse m = present();
    call(m, 0);
    m.move(10, 10, 1);
    m.move(20, 20, 0);
    m.move(30, 30, 1 | 4);
    m.move(40, 40, 4);
    // Bit 0 rises in the first and third moves, giving two presses, the last at (30, 30), which
    // reads as 60, 30.
    pc_regs left = call(m, 5, 0);
    EXPECT_EQ(left.ax, 4) << "the buttons now";
    EXPECT_EQ(left.bx, 2);
    EXPECT_EQ(left.cx, 60);
    EXPECT_EQ(left.dx, 30);
    EXPECT_EQ(call(m, 5, 0).bx, 0) << "asked, so cleared";
    pc_regs released = call(m, 6, 0);
    EXPECT_EQ(released.bx, 2);
    EXPECT_EQ(released.cx, 80);
    EXPECT_EQ(released.dx, 40);
    // Bit 2 rises in the third move and stays set in the fourth: one press, no release.
    pc_regs middle = call(m, 5, 2);
    EXPECT_EQ(middle.bx, 1);
    EXPECT_EQ(call(m, 6, 2).bx, 0);
    EXPECT_EQ(call(m, 5, 1).bx, 0);
    pc_regs no_such = call(m, 5, 3);
    EXPECT_EQ(no_such.ax, 5);
    EXPECT_EQ(no_such.bx, 3);
}

TEST(Mouse, ThePointerShowsWhileTheCounterIsAtZero) {
    pc::Mouse m = present();
    call(m, 0);
    EXPECT_FALSE(m.pointer().shown);
    call(m, 1);
    EXPECT_TRUE(m.pointer().shown);
    call(m, 1);  // never past 0
    call(m, 2);
    EXPECT_FALSE(m.pointer().shown);
    // Hides add up: after two of them the first show still leaves the pointer hidden and the
    // second brings it back.
    call(m, 2);
    call(m, 1);
    EXPECT_FALSE(m.pointer().shown);
    call(m, 1);
    EXPECT_TRUE(m.pointer().shown);
    EXPECT_EQ(m.pointer(), (pc::Pointer{true, 160, 100}));
}

TEST(Mouse, OtherFunctionsChangeNothing) {
    pc::Mouse m = present();
    call(m, 0);
    call(m, 1);
    m.move(100, 100, 1);
    for (uint16_t ax : {9, 0x0A, 0x10, 0x21, 0x24, 0xFFFF}) {
        pc_regs r = call(m, ax, 0x1111, 0x2222, 0x3333);
        EXPECT_EQ(r.ax, ax);
        EXPECT_EQ(r.bx, 0x1111);
        EXPECT_EQ(r.cx, 0x2222);
        EXPECT_EQ(r.dx, 0x3333);
    }
    EXPECT_EQ(where(m), (Position{1, 200, 100}));
    EXPECT_TRUE(m.pointer().shown);
}

}  // namespace
