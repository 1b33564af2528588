// The three viewers as a person meets them: started in a terminal or with input from
// /dev/null, in a folder with the right files, the wrong ones or none.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "support/pty_process.h"
#include "support/viewer_fixtures.h"

namespace {

using namespace viewer_fixtures;
using testing_support::describe;
using testing_support::Milliseconds;
using testing_support::PtyProcess;
using testing_support::same_settings;

// A failure or a prompt comes at once; a showing takes two fades of about a second.
constexpr Milliseconds quick{5000};
constexpr Milliseconds showing{15000};

// Kept with bare newlines, as a program writes it. Comparisons with a terminal's output pass it
// through on_terminal first; those with plain output use it as it is.
const std::string prompt = "\n\nPresione cualquier tecla para continuar...";
// ESC [H sends the cursor home and ESC [2J erases the display. It holds no newline, so it is
// joined to the expected text without on_terminal.
const std::string clear_screen = "\x1b[H\x1b[2J";
const std::string utf8 = "LC_ALL=C.UTF-8";

// The folder holds exactly `files`, unchanged.
void expect_only(const TempFolder &folder, const Files &files) {
    // The count catches a file that was added, the loop one that was changed; neither check would
    // do alone, since the loop looks only at the names it knows. Counting uses the iterator up, so
    // `listing` cannot be walked again afterwards.
    const auto listing = std::filesystem::directory_iterator(folder.path());
    EXPECT_EQ(static_cast<size_t>(std::distance(begin(listing), end(listing))), files.size());
    for (const auto &[name, bytes] : files)
        EXPECT_EQ(read_file(folder.path() / name), bytes) << name;
}

// Cuts the bytes to `size` or fills them up with 7s: 64000 bytes resized to 64001 gain a single 7,
// and to 63999 lose their last byte. It works on its own copy, so one good picture can serve
// several cases.
std::vector<uint8_t> resized(std::vector<uint8_t> bytes, size_t size) {
    bytes.resize(size, 7);
    return bytes;
}

// Puts 64 zero bytes behind a bare header, so the refusal of such a file is not that of one that
// ends with its header.
std::vector<uint8_t> with_data(std::vector<uint8_t> header) {
    header.insert(header.end(), 64, 0);
    return header;
}

const std::string preload = std::string("LD_PRELOAD=") + FAILING_MALLOC_PATH;

// A sanitizer's runtime must come first in a program, so nothing can be preloaded there.
constexpr bool sanitized = PINCEL_SANITIZED;

// One way for a viewer to fail: what lies in its folder, the environment it gets as NAME=value
// strings, and the whole of the text it must print, newlines included.
struct FailureCase {
    std::string name;
    const char *program;
    Files files;
    std::vector<std::string> settings;
    std::string message;
};

// Builds the table in three parts: crudo's own rows, the same nine rows for each of the two PCX
// viewers, and one row per viewer for memory running out. The names become test names, so each
// must be unique and hold only letters, digits and underscores.
std::vector<FailureCase> failure_cases() {
    const Picture screen = make_picture(320, 200);
    const std::vector<uint8_t> raw = raw_of(screen), pal = pal_of(screen);
    std::vector<uint8_t> not_zsoft = pcx_of(make_picture(16, 8));
    // A PCX file starts with the byte 10. The rest of this one stays a good picture, so only the
    // first byte can be the cause of the refusal.
    not_zsoft[0] = 11;
    // Each of these two is one past the limit of 320 x 200 in one direction and exactly at it in
    // the other, so each limit is tested by itself.
    const std::vector<uint8_t> wide = pcx_of(make_picture(321, 200));
    const std::vector<uint8_t> high = pcx_of(make_picture(320, 201));
    // One bit in each of 4 planes gives 2^4 = 16 colours; the next line's 8 bits in 3 planes give
    // 24-bit colour. Both are real PCX layouts, but not the 256 colours in one plane that the
    // viewers show.
    const std::vector<uint8_t> sixteen_colours = with_data(pcx_header(16, 8, 1, 4));
    const std::vector<uint8_t> true_colour = with_data(pcx_header(16, 8, 8, 3));

    const std::string raw_missing = "\nNo se encontro el archivo present.raw\n";
    const std::string raw_invalid = "\nEl archivo present.raw no es valido\n";
    const std::string pal_missing = "\nNo se encontro el archivo present.pal\n";
    const std::string pal_invalid = "\nEl archivo present.pal no es valido\n";
    // A4 is "ñ" in code page 437, and C3 B1 is the same letter in UTF-8. The "o" that follows is
    // no hexadecimal digit, so it ends the escape and the literal needs no split.
    const std::string too_large_cp437 = "\nEl tama\xA4o de la imagen es muy grande\n";
    const std::string too_large_utf8 = "\nEl tama\xC3\xB1o de la imagen es muy grande\n";
    const std::string c = "LC_ALL=C";

    // The sizes lie on either side of the right ones: 320 x 200 = 64000 for the raw file and 256 x
    // 3 = 768 for the palette. A raw file of the wrong length with no palette beside it must give
    // the raw file's message, which fixes the order of the checks.
    std::vector<FailureCase> cases = {
        {"CrudoWithNeitherFile", crudo, {}, {}, raw_missing},
        {"CrudoWithOnlyThePalette", crudo, {{"present.pal", pal}}, {}, raw_missing},
        {"CrudoWithTheRawNamedInCapitals",
         crudo,
         {{"PRESENT.RAW", raw}, {"present.pal", pal}},
         {},
         raw_missing},
        {"CrudoRawOneByteLong",
         crudo,
         {{"present.raw", resized(raw, 64001)}, {"present.pal", pal}},
         {},
         raw_invalid},
        {"CrudoRawOneByteLongWithoutPalette",
         crudo,
         {{"present.raw", resized(raw, 64001)}},
         {},
         raw_invalid},
        {"CrudoRawOneByteShort",
         crudo,
         {{"present.raw", resized(raw, 63999)}, {"present.pal", pal}},
         {},
         raw_invalid},
        {"CrudoRawEmpty", crudo, {{"present.raw", {}}, {"present.pal", pal}}, {}, raw_invalid},
        {"CrudoWithoutPalette", crudo, {{"present.raw", raw}}, {}, pal_missing},
        {"CrudoPalette767",
         crudo,
         {{"present.raw", raw}, {"present.pal", resized(pal, 767)}},
         {},
         pal_invalid},
        {"CrudoPalette769",
         crudo,
         {{"present.raw", raw}, {"present.pal", resized(pal, 769)}},
         {},
         pal_invalid},
    };
    for (const Viewer &viewer :
         {viewer_fixtures::viewer("pantalla"), viewer_fixtures::viewer("recuadro")}) {
        const std::string name = case_name(viewer);
        const std::string missing = "\nNo se encontro el archivo " + viewer.file + "\n";
        const std::string refused = "\nEl archivo " + viewer.file + " no es ZSOFT\n";
        // Only the message about size holds an "ñ", so only the rows for width and height come
        // twice, once for each character set; the others are plain ASCII and need no locale.
        std::vector<FailureCase> more = {
            {name + "WithoutFile", viewer.program, {}, {}, missing},
            {name + "FirstByteNot10", viewer.program, {{viewer.file, not_zsoft}}, {}, refused},
            {name + "EmptyFile", viewer.program, {{viewer.file, {}}}, {}, refused},
            {name + "SixteenColours",
             viewer.program,
             {{viewer.file, sixteen_colours}},
             {},
             refused},
            {name + "TrueColour", viewer.program, {{viewer.file, true_colour}}, {}, refused},
            {name + "Width321InC", viewer.program, {{viewer.file, wide}}, {c}, too_large_cp437},
            {name + "Width321InUtf8",
             viewer.program,
             {{viewer.file, wide}},
             {utf8},
             too_large_utf8},
            {name + "Height201InC", viewer.program, {{viewer.file, high}}, {c}, too_large_cp437},
            {name + "Height201InUtf8",
             viewer.program,
             {{viewer.file, high}},
             {utf8},
             too_large_utf8},
        };
        cases.insert(cases.end(), more.begin(), more.end());
    }
    // Memory runs out for the page, or for recuadro's image block of 4 + 37 x 23 bytes.
    const std::vector<std::string> no_page = {preload, "PINCEL_TEST_FAILING_SIZE=64000"};
    // This number belongs to the picture on the next line: 37 x 23 = 851, and 4 more make 855.
    // Change one and the other must follow, or the failing size no longer matches the block.
    const std::vector<std::string> no_block = {preload, "PINCEL_TEST_FAILING_SIZE=855"};
    const Picture small = make_picture(37, 23);
    std::vector<FailureCase> memory;
    for (const Viewer &viewer : viewers()) {
        // crudo gets the full screen because its raw file must be 64000 bytes long; the small
        // picture would fail on its length before memory mattered.
        memory.push_back({case_name(viewer) + "OutOfMemory", viewer.program,
                          viewer.name == "crudo" ? viewer.files(screen) : viewer.files(small),
                          viewer.name == "recuadro" ? no_block : no_page, viewer.no_room});
    }
    cases.insert(cases.end(), memory.begin(), memory.end());
    return cases;
}

// GoogleTest finds this through the argument's namespace, so it must stay beside the struct.
// Without it a failing case would be printed as raw bytes.
void PrintTo(const FailureCase &c, std::ostream *os) {
    *os << c.name;
}

class ViewerFailure : public testing::TestWithParam<FailureCase> {
  protected:
    void SetUp() override {
        const auto &settings = GetParam().settings;
        // The search compares whole strings, so a case must put `preload` itself in its settings
        // to be skipped here. Skipping returns before the files are written, and the test body
        // does not run.
        if (sanitized && std::find(settings.begin(), settings.end(), preload) != settings.end()) {
            GTEST_SKIP() << "cannot preload into a sanitized program";
        }
        write_files(folder_, GetParam().files);
    }
    testing_support::Launch launch() const {
        return launch_in(folder_.path(), GetParam().program, GetParam().settings);
    }
    TempFolder folder_;
};

// The ending is asserted first because the next line dereferences it. The message must come on
// standard output, with nothing on standard error, and the failed run must leave no new file
// behind.
TEST_P(ViewerFailure, PrintsOnlyItsMessageAndEndsWithStatus1) {
    const testing_support::PlainRun run = testing_support::run_plain(launch(), quick);
    ASSERT_TRUE(run.ending) << "still running";
    EXPECT_EQ(describe(*run.ending), "exit status 1");
    EXPECT_EQ(run.out, GetParam().message);
    EXPECT_EQ(run.err, "");
    expect_only(folder_, GetParam().files);
}

TEST_P(ViewerFailure, InATerminalLeavesTheScreenAndTheSettingsAlone) {
    PtyProcess program(launch());
    const auto ending = program.wait_for_end(quick);
    ASSERT_TRUE(ending) << "still running";
    EXPECT_EQ(describe(*ending), "exit status 1");
    // No clearing: the message goes below whatever the screen held.
    EXPECT_EQ(program.output(), on_terminal(GetParam().message));
    EXPECT_TRUE(same_settings(program.settings_before(), program.settings()));
}

// The generator runs each row through both tests above, and the row's name ends the test's name,
// so one case can be picked with a filter.
INSTANTIATE_TEST_SUITE_P(Viewers, ViewerFailure, testing::ValuesIn(failure_cases()),
                         [](const auto &info) { return info.param.name; });

// A showing in a terminal under a UTF-8 locale. The screenshot, written when the program
// waits for a key in graphics mode, tells the test that the fade-in is over.
class ViewerCourse : public testing::TestWithParam<Viewer> {
  protected:
    void SetUp() override { write_files(folder_, GetParam().showing()); }

    // The screenshot goes into the test's own folder, so a picture from another test can never be
    // taken for this one's.
    std::vector<std::string> settings() const {
        return {utf8, "PINCEL_SCREENSHOT=" + shot().string()};
    }
    std::unique_ptr<PtyProcess> start() const {
        return std::make_unique<PtyProcess>(
            launch_in(folder_.path(), GetParam().program, settings()));
    }
    std::filesystem::path shot() const { return folder_.path() / "shot.png"; }
    bool shown() const { return std::filesystem::exists(shot()); }
    // The whole of what a showing puts on the terminal.
    std::string screen_text() const {
        return clear_screen + on_terminal(GetParam().announcement + prompt);
    }

    // The order matters: the prompt shows which wait is coming, and key mode shows that it has
    // begun. A key typed earlier could be echoed into the output, which is compared byte for byte.
    // An ASSERT here leaves only this helper, so callers wrap it in ASSERT_NO_FATAL_FAILURE.
    static void reach_first_wait(PtyProcess &program) {
        ASSERT_TRUE(program.wait_for_output(on_terminal(prompt), quick)) << program.output();
        ASSERT_TRUE(program.wait_for_key_mode(quick)) << "not waiting for a key";
    }
    // The screenshot has to come first: key mode alone does not tell the second wait from the
    // first.
    void reach_second_wait(PtyProcess &program) const {
        ASSERT_TRUE(program.wait_until([&] { return shown(); }, showing)) << "no screenshot";
        ASSERT_TRUE(program.wait_for_key_mode(quick)) << "not waiting for a key";
    }
    // Compares the whole output, so a stray byte at any point of the showing fails here, as does a
    // missing final clear.
    void expect_clean_end(PtyProcess &program) const {
        const auto ending = program.wait_for_end(showing);
        ASSERT_TRUE(ending) << "still running";
        EXPECT_EQ(describe(*ending), "exit status 0");
        // Back in text mode the screen is cleared, so the shell starts on a clean one.
        EXPECT_EQ(program.output(), screen_text() + clear_screen);
        EXPECT_TRUE(same_settings(program.settings_before(), program.settings()));
        EXPECT_EQ(program.unread_input(), 0) << "bytes left over for the shell";
    }

    TempFolder folder_;
};

TEST_P(ViewerCourse, ShowsThePictureBetweenTwoKeysAndRestoresTheTerminal) {
    auto program = start();
    ASSERT_NO_FATAL_FAILURE(reach_first_wait(*program));
    EXPECT_EQ(program->output(), screen_text());
    // A program that did not wait would go on during this pause, and either end or leave its
    // screenshot; both are checked next.
    program->pause(Milliseconds{300});
    EXPECT_TRUE(program->running()) << "did not wait for the first key";
    EXPECT_FALSE(shown());

    program->type("x");
    ASSERT_NO_FATAL_FAILURE(reach_second_wait(*program));
    program->pause(Milliseconds{300});
    EXPECT_TRUE(program->running()) << "did not wait for the second key";

    program->type("y");
    expect_clean_end(*program);
}

// No second key is typed and no second wait looked for, as the program passes straight through it.
// The screenshot checked at the end shows that the picture did come up in full.
TEST_P(ViewerCourse, CursorKeyAtTheFirstWaitSatisfiesBothWaits) {
    auto program = start();
    ASSERT_NO_FATAL_FAILURE(reach_first_wait(*program));
    program->type("\x1b[A");
    expect_clean_end(*program);
    EXPECT_TRUE(shown());
}

TEST_P(ViewerCourse, WithoutAKeyboardRunsItsWholeCourse) {
    const testing_support::PlainRun run = testing_support::run_plain(
        launch_in(folder_.path(), GetParam().program, settings()), showing);
    ASSERT_TRUE(run.ending) << "still running";
    EXPECT_EQ(describe(*run.ending), "exit status 0");
    // Not a terminal: nothing to clear.
    EXPECT_EQ(run.out, GetParam().announcement + prompt);
    EXPECT_EQ(run.err, "");
    EXPECT_TRUE(shown());
}

INSTANTIATE_TEST_SUITE_P(Viewers, ViewerCourse, testing::ValuesIn(viewers()),
                         [](const auto &info) { return case_name(info.param); });

// Each of these keys comes to the program as two characters, so one press at the first
// wait satisfies the second as well, and nothing of its sequence is left for the shell.
class TwoCharacterKey : public testing::TestWithParam<std::pair<std::string, std::string>> {};

TEST_P(TwoCharacterKey, AtTheFirstWaitEndsTheShowing) {
    TempFolder folder;
    const Picture screen = make_picture(320, 200);
    write_files(folder, viewer("crudo").files(screen));
    PtyProcess program(launch_in(folder.path(), crudo, {utf8}));
    ASSERT_TRUE(program.wait_for_output(on_terminal(prompt), quick)) << program.output();
    ASSERT_TRUE(program.wait_for_key_mode(quick)) << "not waiting for a key";
    // `first` is only the test's name; `second` holds the bytes a terminal sends. F5 sends five of
    // them, ESC [ 1 5 ~, and the check on unread input below fails if the program leaves some
    // behind.
    program.type(GetParam().second);
    const auto ending = program.wait_for_end(showing);
    ASSERT_TRUE(ending) << "still running";
    EXPECT_EQ(describe(*ending), "exit status 0");
    EXPECT_EQ(program.unread_input(), 0);
    EXPECT_TRUE(same_settings(program.settings_before(), program.settings()));
}

INSTANTIATE_TEST_SUITE_P(Crudo, TwoCharacterKey,
                         testing::Values(std::pair{"Down", "\x1b[B"}, std::pair{"F1", "\x1bOP"},
                                         std::pair{"F5", "\x1b[15~"},
                                         std::pair{"PageUp", "\x1b[5~"}),
                         [](const auto &info) { return info.param.first; });

// The console writes its code page 437 texts as UTF-8 only when the locale's character
// set is UTF-8: "ñ" is then C3 B1, and otherwise the byte A4 itself.
struct LocaleCase {
    std::string name;
    std::vector<std::string> settings;
    // The bytes expected for "ñ" under these settings, put into the middle of both messages.
    std::string enye;
};

void PrintTo(const LocaleCase &c, std::ostream *os) {
    *os << c.name;
}

class ViewerLocale : public testing::TestWithParam<LocaleCase> {};

TEST_P(ViewerLocale, SpellsTheEnyeOfItsCharacterSet) {
    TempFolder folder;
    // At 321 wide this picture is refused, which brings out the "ñ" of "tamaño"; the next one fits
    // and brings out that of "pequeña". So one folder serves both an error message and an
    // announcement.
    write_file(folder.path() / "eyes.pcx", pcx_of(make_picture(321, 200)));
    write_file(folder.path() / "toast.pcx", pcx_of(make_picture(31, 17)));

    const auto refused =
        testing_support::run_plain(launch_in(folder.path(), pantalla, GetParam().settings), quick);
    EXPECT_EQ(refused.out, "\nEl tama" + GetParam().enye + "o de la imagen es muy grande\n");

    const auto announced = testing_support::run_plain(
        launch_in(folder.path(), recuadro, GetParam().settings), showing);
    ASSERT_TRUE(announced.ending) << "still running";
    EXPECT_EQ(describe(*announced.ending), "exit status 0");
    EXPECT_EQ(announced.out, "\nVisualizacion de una imagen peque" + GetParam().enye +
                                 "a en formato PCX" + prompt);
}

// POSIX takes LC_ALL before LC_CTYPE and LC_CTYPE before LANG. The first three rows reach UTF-8
// through each variable in turn, and the last sets LC_ALL=C against a UTF-8 LANG and must get A4.
INSTANTIATE_TEST_SUITE_P(
    Viewers, ViewerLocale,
    testing::Values(LocaleCase{"LcAllUtf8", {"LC_ALL=C.UTF-8"}, "\xC3\xB1"},
                    LocaleCase{"LangUtf8", {"LANG=C.UTF-8"}, "\xC3\xB1"},
                    LocaleCase{"LcCtypeUtf8", {"LC_CTYPE=C.UTF-8"}, "\xC3\xB1"},
                    LocaleCase{"NoLocale", {}, "\xA4"}, LocaleCase{"LcAllC", {"LC_ALL=C"}, "\xA4"},
                    LocaleCase{"LangPosix", {"LANG=POSIX"}, "\xA4"},
                    LocaleCase{"LcAllCOverLangUtf8", {"LANG=C.UTF-8", "LC_ALL=C"}, "\xA4"}),
    [](const auto &info) { return info.param.name; });

// Under C the terminal receives the byte A4 in the announcement, too.
TEST(ViewerLocaleInTerminal, RecuadroAnnouncesInCodePage437UnderC) {
    TempFolder folder;
    write_file(folder.path() / "toast.pcx", pcx_of(make_picture(31, 17)));
    PtyProcess program(launch_in(folder.path(), recuadro, {"LC_ALL=C"}));
    ASSERT_TRUE(program.wait_for_output(on_terminal(prompt), quick)) << program.output();
    ASSERT_TRUE(program.wait_for_key_mode(quick));
    program.type("\x1b[A");
    const auto ending = program.wait_for_end(showing);
    ASSERT_TRUE(ending) << "still running";
    EXPECT_EQ(describe(*ending), "exit status 0");
    // The literal is split after \xA4 because the "a" that follows is a hexadecimal digit and
    // would otherwise be read as part of the escape.
    EXPECT_EQ(program.output(), clear_screen +
                                    on_terminal("\nVisualizacion de una imagen peque\xA4"
                                                "a en formato PCX" +
                                                prompt) +
                                    clear_screen);
}

}  // namespace
