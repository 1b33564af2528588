// The GIF writer read back with giflib: each frame as it shows, its delay, the parts of
// the screen it draws, the file put in place whole or not at all.
#include "gif_writer.h"

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <numeric>
#include <string>

#include "support/gif_file.h"
#include "support/scratch.h"

namespace {

namespace fs = std::filesystem;
using testing_support::GifFrame;
using testing_support::read_gif;
using testing_support::TempFolder;

// Every index on the screen, and a palette whose entries all differ, moved by `shift`.
std::unique_ptr<pc::Frame> test_frame(int shift = 0) {
    auto f = std::make_unique<pc::Frame>();
    // The index is x xor y, cut to 8 bits. Row 0 alone has x from 0 to 255 and so holds each index
    // once before it starts again.
    for (int i = 0; i < 64000; ++i) f->pixels[i] = static_cast<uint8_t>((i % 320) ^ (i / 320));
    // Kept below 64, the range of a 6-bit DAC component. Entry 1 is bytes 3 to 5: 22, 29, 36 with
    // no shift and 27, 34, 41 with a shift of 5.
    for (int i = 0; i < 768; ++i) f->dac[i] = static_cast<uint8_t>((i * 7 + i / 3 + shift) % 64);
    return f;
}

// What the screen shows, 8-bit RGB.
std::vector<uint8_t> shown(const pc::Frame &f) {
    std::vector<uint8_t> rgb(64000 * 3);
    // Goes from pixel to palette entry to colour, so pictures are compared by what is seen: the
    // file may number its colours in another way and still match.
    for (int i = 0; i < 64000; ++i)
        for (int c = 0; c < 3; ++c) rgb[i * 3 + c] = pc::expand6(f.dac[f.pixels[i] * 3 + c] & 63);
    return rgb;
}

// Counts the folder's direct entries, so a temporary file left beside the GIF raises the count.
size_t files_in(const fs::path &dir) {
    return static_cast<size_t>(
        std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
}

TEST(GifWriter, EachFrameShowsThroughItsOwnPaletteForItsDelay) {
    TempFolder dir;
    const fs::path path = dir.path() / "rec.gif";
    auto first = test_frame();
    auto faded = test_frame(5);  // every colour changes
    auto drawn = test_frame(5);  // a few pixels change
    // None of these pixels held 7 before: on rows 50 to 59, x xor y is 7 only for x below 64. The
    // area to find in the file is left 100, top 50, width 30, height 10.
    for (int y = 50; y < 60; ++y)
        for (int x = 100; x < 130; ++x) drawn->pixels[y * 320 + x] = 7;
    pc::GifWriter writer;
    ASSERT_TRUE(writer.open(path.string()));
    // The second argument is the time the frame starts, in hundredths of a second. A delay is
    // known only when the next start or the end comes: 2 - 0 = 2, 7 - 2 = 5 and 107 - 7 = 100.
    ASSERT_TRUE(writer.add(*first, 0));
    ASSERT_TRUE(writer.add(*faded, 2));
    ASSERT_TRUE(writer.add(*drawn, 7));
    ASSERT_TRUE(writer.finish(107));
    const auto gif = read_gif(path);
    ASSERT_TRUE(gif) << "not a whole GIF";
    EXPECT_EQ(gif->width, 320);
    EXPECT_EQ(gif->height, 200);
    EXPECT_TRUE(gif->loops);
    ASSERT_EQ(gif->frames.size(), 3u);
    EXPECT_EQ(gif->frames[0].picture.bytes, shown(*first));
    EXPECT_EQ(gif->frames[1].picture.bytes, shown(*faded));
    EXPECT_EQ(gif->frames[2].picture.bytes, shown(*drawn));
    EXPECT_EQ(gif->frames[0].delay_cs, 2);
    EXPECT_EQ(gif->frames[1].delay_cs, 5);
    EXPECT_EQ(gif->frames[2].delay_cs, 100);
    // Only this rectangle is stored for the third frame, yet its `picture`, compared above, is the
    // whole screen with the earlier frames beneath.
    const GifFrame &part = gif->frames[2];
    EXPECT_EQ((std::array{part.left, part.top, part.width, part.height}),
              (std::array{100, 50, 30, 10}))
        << "only the part that changed";
    EXPECT_EQ(files_in(dir.path()), 1u) << "no temporary file left";
}

TEST(GifWriter, AFrameThatLooksTheSameLengthensTheOneBefore) {
    TempFolder dir;
    const fs::path path = dir.path() / "rec.gif";
    auto first = test_frame();
    // Uses indices 0 to 99 only, which leaves entries 150 and 200 free for the changes below.
    for (int i = 0; i < 64000; ++i) first->pixels[i] = static_cast<uint8_t>(i % 100);
    // An unused entry changed, and one pixel through another entry of the same colour.
    auto same_look = std::make_unique<pc::Frame>(*first);
    same_look->dac[200 * 3] ^= 1;
    // Entry 150 takes the colour of pixel 0, so moving that pixel to index 150 changes the data
    // but not the look.
    for (int c = 0; c < 3; ++c) same_look->dac[150 * 3 + c] = first->dac[first->pixels[0] * 3 + c];
    same_look->pixels[0] = 150;
    pc::GifWriter writer;
    ASSERT_TRUE(writer.open(path.string()));
    ASSERT_TRUE(writer.add(*first, 0));
    ASSERT_TRUE(writer.add(*same_look, 4));
    ASSERT_TRUE(writer.finish(10));
    const auto gif = read_gif(path);
    ASSERT_TRUE(gif);
    // The frame added at 4 leaves no trace: the first one runs from 0 to the end at 10.
    ASSERT_EQ(gif->frames.size(), 1u);
    EXPECT_EQ(gif->frames[0].delay_cs, 10);
}

// One entry's colour changes, under a small block: the whole picture coded before is
// written again in the new colours, and shows right.
TEST(GifWriter, NewColoursOfTheSamePixelsShowRight) {
    TempFolder dir;
    const fs::path path = dir.path() / "rec.gif";
    auto first = test_frame();
    // Indices stop at 99 here, so 250 is found only in the block drawn next, and changing that
    // entry recolours those 100 pixels alone.
    for (int i = 0; i < 64000; ++i) first->pixels[i] = static_cast<uint8_t>(i % 100);
    for (int y = 10; y < 20; ++y)
        for (int x = 30; x < 40; ++x) first->pixels[y * 320 + x] = 250;
    auto recoloured = std::make_unique<pc::Frame>(*first);
    recoloured->dac[250 * 3 + 1] ^= 9;
    auto again = std::make_unique<pc::Frame>(*recoloured);
    // Index 0 is spread over the screen, from pixel 0 to pixel 63900 on the last row, so this
    // change reaches far beyond the block.
    again->dac[0] ^= 5;
    pc::GifWriter writer;
    ASSERT_TRUE(writer.open(path.string()));
    ASSERT_TRUE(writer.add(*first, 0));
    ASSERT_TRUE(writer.add(*recoloured, 2));
    ASSERT_TRUE(writer.add(*again, 4));
    ASSERT_TRUE(writer.finish(6));
    const auto gif = read_gif(path);
    ASSERT_TRUE(gif);
    ASSERT_EQ(gif->frames.size(), 3u);
    EXPECT_EQ(gif->frames[1].picture.bytes, shown(*recoloured));
    EXPECT_EQ(gif->frames[2].picture.bytes, shown(*again));
}

// Two frames of different colours, the second from `second_cs` on.
class TwoFrames : public testing::Test {
  protected:
    // Leaves the writer open, since how the recording ends is what the tests vary.
    void write(int64_t second_cs) {
        ASSERT_TRUE(writer.open(path.string()));
        ASSERT_TRUE(writer.add(*first, 0));
        ASSERT_TRUE(writer.add(*second, second_cs));
    }
    // Declared before `path`, which is built from it, and before `writer`, which is therefore
    // destroyed while the folder object still exists.
    TempFolder dir;
    const fs::path path = dir.path() / "rec.gif";
    std::unique_ptr<pc::Frame> first = test_frame(), second = test_frame(3);
    pc::GifWriter writer;
};

TEST_F(TwoFrames, AStillLongerThanADelayCanSayTakesFramesThatChangeNothing) {
    write(150'000);
    // A GIF delay is a 16-bit number, 65535 at most. Both stills are longer, 150000 and 70002, so
    // each needs more than one frame.
    ASSERT_TRUE(writer.finish(150'002 + 70'000));
    const auto gif = read_gif(path);
    ASSERT_TRUE(gif);
    // Sum of the delays so far, which is the time at which the frame being looked at starts.
    int64_t start = 0;
    bool second_shown = false;
    for (const GifFrame &f : gif->frames) {
        EXPECT_GE(f.delay_cs, 2);
        // Frames that only prolong the still show the same picture again, so just the first match
        // is held to the start time.
        if (f.picture.bytes == shown(*second) && !second_shown) {
            EXPECT_EQ(start, 150'000) << "the second frame starts on time";
            second_shown = true;
        }
        start += f.delay_cs;
    }
    // Needed because the check of the start time never runs if no frame matches.
    EXPECT_TRUE(second_shown);
    EXPECT_EQ(start, 150'002 + 70'000);
    EXPECT_EQ(gif->frames.back().picture.bytes, shown(*second));
}

TEST_F(TwoFrames, ASignalsEndLeavesAWholeFile) {
    write(3);
    writer.finish_from_signal(50);
    const auto gif = read_gif(path);
    ASSERT_TRUE(gif) << "not a whole GIF";
    ASSERT_EQ(gif->frames.size(), 2u);
    EXPECT_EQ(gif->frames[0].delay_cs, 3);
    // The end given is 50 and the second frame began at 3, so 47 remain.
    EXPECT_EQ(gif->frames[1].delay_cs, 47);
    EXPECT_EQ(gif->frames[1].picture.bytes, shown(*second));
    EXPECT_EQ(files_in(dir.path()), 1u);
    EXPECT_FALSE(writer.finish(60)) << "closed once";
}

TEST(GifWriter, AFolderThatDoesNotExistIsRefused) {
    TempFolder dir;
    pc::GifWriter writer;
    // The folder "no" is never made, so there is nowhere to put the file, and the count below
    // shows that nothing was created on the way.
    EXPECT_FALSE(writer.open((dir.path() / "no" / "rec.gif").string()));
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(files_in(dir.path()), 0u);
}

// A tmpfs of its own, mounted over a scratch folder (this needs root; else the test is
// skipped).
class SmallDisk : public testing::Test {
  protected:
    void mount_disk(unsigned long flags, const char *size) {
        // The size option caps what the tmpfs can hold, so a recording can fill it quickly.
        const std::string options = std::string("size=") + size;
        if (::mount("tmpfs", dir_.path().c_str(), "tmpfs", flags, options.c_str()) != 0)
            GTEST_SKIP() << "cannot mount a tmpfs: " << std::strerror(errno);
        mounted_ = true;
    }
    void TearDown() override {
        // Runs before `dir_` is destroyed, so the mount is off the folder by then. MNT_DETACH
        // takes it away even if something still has it in use.
        if (mounted_) ::umount2(dir_.path().c_str(), MNT_DETACH);
    }
    TempFolder dir_;
    bool mounted_ = false;
};

TEST_F(SmallDisk, AReadOnlyPlaceIsRefused) {
    mount_disk(MS_RDONLY, "64k");
    pc::GifWriter writer;
    EXPECT_FALSE(writer.open((dir_.path() / "rec.gif").string()));
    EXPECT_EQ(errno, EROFS);
}

TEST_F(SmallDisk, AFullDiskFailsTheFrameAndLeavesNothing) {
    mount_disk(0, "64k");
    pc::GifWriter writer;
    ASSERT_TRUE(writer.open((dir_.path() / "rec.gif").string()));
    bool failed = false;
    // Each shift gives another palette, so no frame looks like the one before and each has to be
    // written. The loop stops at the first failure, which leaves `errno` as that `add` set it.
    for (int k = 0; k < 20 && !failed; ++k) failed = !writer.add(*test_frame(k), 2 * k);
    ASSERT_TRUE(failed);
    EXPECT_EQ(errno, ENOSPC);
    writer.abandon();
    // Zero means neither a temporary file nor a partial rec.gif remains after `abandon`.
    EXPECT_EQ(files_in(dir_.path()), 0u);
}

}  // namespace
