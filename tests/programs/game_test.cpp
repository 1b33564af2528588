// The game played from scripts on the virtual clock: with the arrow keys held, with the
// mouse, into a rock; what it says at the end, and what the screen showed on the way.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../support/gif_file.h"
#include "../support/pty_process.h"
#include "../support/scratch.h"

namespace {

using testing_support::Milliseconds;

constexpr Milliseconds quick{20'000};

testing_support::PlainRun play(const std::string &script, std::vector<std::string> settings = {}) {
    settings.insert(settings.end(), {"PINCEL_DISPLAY=none", "PINCEL_CLOCK=virtual",
                                     "PINCEL_INPUT=" + script, "PATH=/usr/bin:/bin"});
    return testing_support::run_plain({GAME_PATH, ".", settings}, quick);
}

TEST(Game, TheKeysPlayIt) {
    const struct {
        const char *script;
        const char *outcome;
    } cases[] = {
        {"500 down 0x4D\n1100 up 0x4D\n8000 down 1\n", "Left with 2 stars.\n"},
        {"500 down 0x4B\n1100 up 0x4B\n8000 down 1\n", "Hit by a rock with 0 stars.\n"},
        {"500 down 0x4D\n1100 up 0x4D\n", "Left with 0 stars.\n"},  // the input ends at once
    };
    for (const auto &c : cases) {
        testing_support::TempFolder folder;
        std::string text = c.script;
        auto run =
            play(folder.file("keys.txt", std::vector<unsigned char>(text.begin(), text.end())));
        ASSERT_TRUE(run.ending) << c.script;
        EXPECT_EQ(testing_support::describe(*run.ending), "exit status 0") << run.err;
        EXPECT_EQ(run.out, c.outcome) << c.script;
    }
}

// The mouse sweeps for 15 seconds, then Esc: three stars, and a screen that faded out.
TEST(Game, TheMousePlaysItAndEscFadesOut) {
    testing_support::TempFolder folder;
    std::string gif = (folder.path() / "game.gif").string();
    auto run = play(PINCEL_SOURCE_DIR "/examples/game_play.txt", {"PINCEL_RECORD=" + gif});
    ASSERT_TRUE(run.ending);
    EXPECT_EQ(testing_support::describe(*run.ending), "exit status 0") << run.err;
    EXPECT_EQ(run.out, "Left with 3 stars.\n");
    auto recording = testing_support::read_gif(gif);
    ASSERT_TRUE(recording);
    ASSERT_FALSE(recording->frames.empty());
    int total_cs = 0;
    for (const auto &f : recording->frames) total_cs += f.delay_cs;
    // 15 seconds of play, 20 retraces of pause and a fade of 64.
    EXPECT_NEAR(total_cs, 1500 + (20 + 64) * 100 / 70, 30);
    const auto &last = recording->frames.back().picture.bytes;
    int lit = 0;
    for (uint8_t b : last) lit += b != 0;
    EXPECT_EQ(lit, 0) << "the last frame is black";
    // Midway the score is written in white in the top left corner.
    const auto &middle = recording->frames[recording->frames.size() / 2].picture;
    int white = 0;
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 64; ++x) {
            const uint8_t *p = &middle.bytes[(y * middle.width + x) * 3];
            white += p[0] == 255 && p[1] == 255 && p[2] == 255;
        }
    }
    EXPECT_GT(white, 40);
}

}  // namespace
