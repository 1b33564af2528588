// An X server for the window tests: Xvfb on a display number of its own choosing, with a
// small window manager of the test's own that does what a desktop does for full screen
// (_NET_WM_STATE_FULLSCREEN) and focus (_NET_ACTIVE_WINDOW), and the means to look at a
// window as a person would: find it by title, see its size and its pixels, close it.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "support/front_end.h"

namespace fe {

struct Capture {
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;  // 0xRRGGBB, row after row
    uint32_t at(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

struct Box {
    int left = 0, top = 0, width = 0, height = 0;
};

// A window on the server, as the test's own connection sees it.
struct WindowInfo {
    unsigned long id = 0;
    long pid = 0;  // _NET_WM_PID, 0 when the window has none
    std::string title;
    bool viewable = false;
};

// Who manages the windows: the test's own small manager, none at all, or Debian's twm or
// openbox.
enum class Manager { own, none, twm, openbox };

class XServer {
  public:
    // Null when Xvfb or the window manager is not installed or does not start.
    static std::unique_ptr<XServer> start(int width, int height, Manager manager = Manager::own);
    ~XServer();

    const std::string &display() const { return display_; }
    int width() const { return width_; }
    int height() const { return height_; }

    // The viewable top-level window titled `title`, or 0 after `timeout`.
    unsigned long find_window(const std::string &title, Milliseconds timeout);
    Box geometry(unsigned long window);
    // What the screen shows of the window: all of it, or as far as the screen's edge.
    Capture capture(unsigned long window);
    // Every window on the server below the root, mapped or not.
    std::vector<WindowInfo> windows();
    // What a window manager sends when the person clicks the close button.
    void close_window(unsigned long window);
    // The window destroyed from outside, as `xdotool windowclose` does.
    bool destroy_window(unsigned long window);
    // Keys typed into the window (xdotool names, e.g. "F12", "alt+Return").
    bool type(unsigned long window, const std::string &keys);

  private:
    XServer() = default;
    void manage();
    bool run_manager(const char *program);

    pid_t pid_ = -1;
    pid_t manager_pid_ = -1;
    std::string display_;
    int width_ = 0, height_ = 0;
    void *dpy_ = nullptr;  // the test's own connection
    std::thread manager_;
    std::atomic<bool> stop_ = false;
};

// One line for each window, for a failure's message.
std::string listing(const std::vector<WindowInfo> &windows);

// The part of `c` that is not black: the picture without its bars.
Box picture_box(const Capture &c);

}  // namespace fe
