// What the front-end tests share: a viewer started as a child process with its input in a
// pipe, and waits with deadlines.
#pragma once

#include <sys/types.h>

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
