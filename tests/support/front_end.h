// What the front-end tests share: a temporary folder with the viewers' pictures in it, a
// viewer started as a child process with its input in a pipe, and waits with deadlines.
#pragma once

#include <sys/types.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "support/eventually.h"
#include "support/scratch.h"

namespace fe {

using testing_support::eventually;
using testing_support::have_program;
using testing_support::Milliseconds;
using testing_support::TempFolder;

// A picture of palette indices with its 6-bit palette.
struct Picture {
    int width = 0, height = 0;
    std::vector<uint8_t> pixels;
    std::array<uint8_t, 768> palette{};
    uint32_t rgb(uint8_t index) const;  // 0xRRGGBB as the screen shows it
};

// The pictures each viewer shows, written where the viewer looks for them:
// crudo: present.raw and present.pal, four quadrants red, green, blue, white;
// pantalla: eyes.pcx, 320 x 200 in four vertical bands yellow, cyan, magenta, grey;
// recuadro: toast.pcx, 160 x 100 orange on a background of colour 0, dark blue.
Picture write_viewer_picture(const std::string &viewer, const std::filesystem::path &folder);

// The whole 320 x 200 screen that a viewer shows for its picture.
Picture screen_of(const std::string &viewer, const Picture &picture);

// A program run as a child, with standard input from a pipe the test writes to and
// standard output and error gathered.
class Child {
  public:
    Child(const std::string &program, const std::filesystem::path &folder,
          const std::vector<std::string> &environment);
    ~Child();
    Child(const Child &) = delete;
    Child &operator=(const Child &) = delete;

    pid_t pid() const { return pid_; }
    void type(const std::string &keys);
    // Standard input ends, as when it comes from an empty file.
    void end_input();
    // The exit status, or -1 - signal; empty while it still runs after `timeout`.
    std::optional<int> wait(Milliseconds timeout);
    bool running();
    const std::string &output();

  private:
    pid_t pid_ = -1;
    int input_ = -1, output_ = -1;
    std::string out_;
    std::optional<int> status_;
};

// The environment with the variables the front ends look at replaced by `settings`.
std::vector<std::string> environment_with(const std::vector<std::string> &settings);

}  // namespace fe
