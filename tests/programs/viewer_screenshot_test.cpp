// What each viewer shows once the colours have faded in, taken from the screenshot the
// stand-in PC writes at the second key wait, pixel for pixel.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "support/pty_process.h"
#include "support/viewer_fixtures.h"

namespace {

using namespace viewer_fixtures;
using testing_support::describe;
using testing_support::Milliseconds;

// Upper limit on one viewer's whole run; a viewer that has not ended by then is reported as still
// running.
constexpr Milliseconds showing{15000};

// Runs `program` in `folder` without a keyboard and returns what its screenshot shows.
std::optional<Rgb> screenshot_of(const TempFolder &folder, const char *program) {
    const std::filesystem::path shot = folder.path() / "shot.png";
    const auto run = testing_support::run_plain(
        launch_in(folder.path(), program, {"PINCEL_SCREENSHOT=" + shot.string()}), showing);
    if (!run.ending) {
        ADD_FAILURE() << "still running";
    } else {
        EXPECT_EQ(describe(*run.ending), "exit status 0") << run.out << run.err;
    }
    return read_png(shot);
}

// One row of the parameterised test: the files to put in the folder, the viewer to run there, and
// the screen and palette its screenshot must match.
struct ScreenshotCase {
    std::string name;
    const char *program;
    Files files;
    Screen screen;
    // 256 colours of three bytes each.
    std::array<uint8_t, 768> palette;
};

std::vector<ScreenshotCase> screenshot_cases() {
    // At 320 by 200 this picture covers the screen, so its pixels serve directly as the expected
    // screen. The smaller ones have to be placed on one with screen_with.
    const Picture full = make_picture(320, 200);
    const Picture small = make_picture(201, 117);
    // Both sizes are odd, so centring has to round: (320 - 101) / 2 gives 109 and (200 - 51) / 2
    // gives 74, the offsets expected below.
    const Picture toast = make_picture(101, 51);
    return {
        {"CrudoShowsTheRawScreen", crudo, viewer("crudo").files(full), full.pixels, full.palette},
        {"PantallaPutsASmallPictureTopLeft", pantalla, viewer("pantalla").files(small),
         screen_with(small, 0, 0), small.palette},
        {"PantallaFillsTheScreen", pantalla, viewer("pantalla").files(full), full.pixels,
         full.palette},
        // 101 pixels a line padded to 102, as Pillow writes them.
        {"RecuadroCentresAPaddedPicture", recuadro, viewer("recuadro").files(toast),
         screen_with(toast, 109, 74), toast.palette},
        // No padding, as ImageMagick writes them.
        {"RecuadroCentresAnUnpaddedPicture",
         recuadro,
         {{"toast.pcx", pcx_of(toast, 101)}},
         screen_with(toast, 109, 74),
         toast.palette},
        {"RecuadroFillsTheScreen", recuadro, viewer("recuadro").files(full), full.pixels,
         full.palette},
    };
}

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ScreenshotCase. Without it, a failure would print the case as raw bytes.
void PrintTo(const ScreenshotCase &c, std::ostream *os) {
    *os << c.name;
}

class ViewerScreenshot : public testing::TestWithParam<ScreenshotCase> {};

TEST_P(ViewerScreenshot, EqualsThePictureThroughItsPalette) {
    const ScreenshotCase &c = GetParam();
    TempFolder folder;
    write_files(folder, c.files);
    const auto actual = screenshot_of(folder, c.program);
    ASSERT_TRUE(actual) << "no readable screenshot";
    // The comparison yields a text describing the mismatch, empty when the images agree, so a
    // failure prints that text.
    EXPECT_EQ(first_difference(shown(c.screen, c.palette), *actual), "");
}

// The case names become test names, so they must be unique and hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Viewers, ViewerScreenshot, testing::ValuesIn(screenshot_cases()),
                         [](const auto &info) { return info.param.name; });

// The samples that ship in examples/, shown by their own viewers.
class ShippedSample : public testing::Test {
  protected:
    // All four samples must exist for any of these tests to run, even one that needs a single
    // file. GTEST_SKIP returns from SetUp and keeps the test body from running.
    void SetUp() override {
        for (const char *name : {"present.raw", "present.pal", "eyes.pcx", "toast.pcx"}) {
            const std::filesystem::path sample = examples / name;
            if (!std::filesystem::exists(sample)) GTEST_SKIP() << sample << " is not there yet";
            // The copy keeps the sample's name because screenshot_of passes the viewer no file
            // name.
            std::filesystem::copy_file(sample, folder_.path() / name);
        }
    }
    const std::filesystem::path examples = std::filesystem::path(PINCEL_SOURCE_DIR) / "examples";
    TempFolder folder_;
};

TEST_F(ShippedSample, CrudoShowsPresent) {
    std::array<uint8_t, 768> palette{};
    const std::vector<uint8_t> pal = read_file(examples / "present.pal");
    // The size must be checked before the copy, since a longer file would write past the end of
    // the array.
    ASSERT_EQ(pal.size(), palette.size());
    std::copy(pal.begin(), pal.end(), palette.begin());
    const Screen screen = read_file(examples / "present.raw");
    // 320 x 200 pixels, one byte each.
    ASSERT_EQ(screen.size(), 64000u);
    const auto actual = screenshot_of(folder_, crudo);
    ASSERT_TRUE(actual) << "no readable screenshot";
    EXPECT_EQ(first_difference(shown(screen, palette), *actual), "");
}

TEST_F(ShippedSample, PantallaShowsEyesTopLeft) {
    const auto eyes = decode_pcx(read_file(examples / "eyes.pcx"));
    ASSERT_TRUE(eyes) << "eyes.pcx is not a 256-colour PCX file";
    const auto actual = screenshot_of(folder_, pantalla);
    ASSERT_TRUE(actual) << "no readable screenshot";
    EXPECT_EQ(first_difference(shown(screen_with(*eyes, 0, 0), eyes->palette), *actual), "");
}

TEST_F(ShippedSample, RecuadroShowsToastCentred) {
    const auto toast = decode_pcx(read_file(examples / "toast.pcx"));
    ASSERT_TRUE(toast) << "toast.pcx is not a 256-colour PCX file";
    // A larger picture would make the offsets computed below negative.
    ASSERT_LE(toast->ancho, 320);
    ASSERT_LE(toast->alto, 200);
    const auto actual = screenshot_of(folder_, recuadro);
    ASSERT_TRUE(actual) << "no readable screenshot";
    const Screen screen = screen_with(*toast, (320 - toast->ancho) / 2, (200 - toast->alto) / 2);
    EXPECT_EQ(first_difference(shown(screen, toast->palette), *actual), "");
}

}  // namespace
