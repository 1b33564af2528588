// SDL2 is opened only when a window is wanted: a program without one maps none of SDL's
// libraries, and where SDL cannot be had the programs run as without a graphical display.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <string>
#include <vector>

#include "display.h"
#include "support/viewer_fixtures.h"

namespace {

using namespace viewer_fixtures;
using testing_support::describe;
using testing_support::Milliseconds;

constexpr Milliseconds showing{15000};

bool sdl_mapped() {
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line))
        if (line.find("libSDL2") != std::string::npos) return true;
    return false;
}

class HeadlessChoice : public testing::TestWithParam<const char *> {};

TEST_P(HeadlessChoice, MakesADisplayWithoutLoadingSdl) {
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"}) unsetenv(name);
    setenv("PINCEL_DISPLAY", GetParam(), 1);
    EXPECT_NE(pc::make_display("sdl_loading_test"), nullptr);
    EXPECT_FALSE(sdl_mapped());
}

INSTANTIATE_TEST_SUITE_P(Settings, HeadlessChoice,
                         testing::Values("none", "terminal", "window", ""), [](const auto &info) {
                             return *info.param ? std::string(info.param) : "unset";
                         });

// A library of SDL's name without its functions comes first in the search path. With SDL
// the dummy window would hold the key wait open; without it the viewer runs headless to
// its end and its screenshot still shows the picture.
TEST(WithoutSdl, AWindowSettingFallsBackAndTheViewerFinishes) {
    const Picture full = make_picture(320, 200);
    TempFolder folder;
    write_files(folder, viewer("crudo").files(full));
    const std::filesystem::path shot = folder.path() / "shot.png";
    const testing_support::Launch launch{
        crudo,
        folder.path().string(),
        {"PINCEL_DISPLAY=window", "SDL_VIDEODRIVER=dummy", "TERM=xterm",
         "LD_LIBRARY_PATH=" NO_SDL_DIR, "PINCEL_SCREENSHOT=" + shot.string()}};
    const testing_support::PlainRun run = testing_support::run_plain(launch, showing);
    ASSERT_TRUE(run.ending) << "still running";
    EXPECT_EQ(describe(*run.ending), "exit status 0") << run.out << run.err;
    const std::optional<Rgb> seen = read_png(shot);
    ASSERT_TRUE(seen);
    EXPECT_EQ(first_difference(shown(full.pixels, full.palette), *seen), "");
}

}  // namespace
