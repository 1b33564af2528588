// Window front end (SDL2): mode 0x13 in a window of a VGA monitor's 4:3 shape.
//
// One render thread owns everything of SDL's video: it initialises it, makes the window
// and renderer, handles the window's events and presents. The program's thread only hands
// over the latest frame and collects keys, each under a mutex, so show() never waits for
// the monitor.
//
// The render thread sleeps in SDL's event wait and presents only when what the window
// shows changes: a frame that differs from the one on the screen, an expose, a new size,
// a reset of the renderer's device. With vsync it presents at the monitor's pace, always
// the newest frame (a 70 Hz fade on a 60 Hz monitor skips one frame in seven evenly);
// without, never faster than the adapter's frames. A program waiting for a key hands over
// the same frame 70 times a second: that wakes nothing.
//
// Scaling is sharp bilinear (window_render.h), drawn here at the picture's size once per
// new frame into a texture that the renderer copies to the window pixel for pixel. On X11
// the window also keeps what SDL leaves undone there (x11_window.h): a window destroyed from
// outside, and full screen without a window manager that does it.
//
// SDL itself is loaded only when a window is wanted (sdl_library.h).

#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <future>
#include <mutex>
#include <string_view>
#include <thread>
#include <vector>

#include "cp437.h"
#include "input.h"
#include "keyboard.h"
#include "recorder.h"
#include "screenshot.h"
#include "sdl_library.h"
#include "vga.h"
#include "window_display.h"
#include "window_render.h"
#include "x11_window.h"

namespace pc {

namespace {

// Longer than SDL and a window take to open on any live server.
constexpr std::chrono::seconds open_timeout{3};
// How often the render thread looks for work once its X window has been destroyed.
constexpr int gone_poll_ms = 50;

bool named(const char *variable) {
    const char *value = std::getenv(variable);
    return value && *value;
}

// SDL's drivers for the displays named in the environment, as a list for SDL's hint.
std::string named_drivers() {
    std::string drivers;
    if (named("DISPLAY")) drivers = "x11";
    if (named("WAYLAND_DISPLAY")) drivers += drivers.empty() ? "wayland" : ",wayland";
    return drivers;
}

bool graphical_session() {
    return display_named() || named("SDL_VIDEODRIVER");
}

class SdlWindowDisplay;

// The live machine keeps its display to the very end, but the render thread must stop
// before the exit handlers take the X connection and the GL driver away under it.
std::mutex live_mutex;
std::vector<SdlWindowDisplay *> live_displays;
void stop_live_displays();

class SdlWindowDisplay final : public WindowDisplay {
  private:
    // What the window's keyboard and mouse did, in order, for the next pump.
    struct Event {
        enum class Type : uint8_t { press, release, character, mouse };
        Type type;
        uint8_t scan = 0;         // press, release; the character itself for character
        bool characters = false;  // press: the key gives its PC characters
        int x = 0, y = 0;
        uint8_t buttons = 0;
    };

  public:
    SdlWindowDisplay(const SdlLibrary &library, std::string title)
        : sdl(library), title_(std::move(title)) {}

    ~SdlWindowDisplay() override {
        {
            std::lock_guard lock(live_mutex);
            std::erase(live_displays, this);
        }
        stop();
        if (input_fd_ >= 0) ::close(input_fd_);
    }

    void stop() {
        quit_ = true;
        wake();
        if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
    }

    // Starts the render thread and waits for it to open SDL's video and the window.
    enum class Start { opened, failed, stuck };

    // What stood in the way, after a start that failed.
    const std::string &failure() const { return failure_; }

    Start start() {
        auto opened = std::make_shared<std::promise<bool>>();
        std::future<bool> result = opened->get_future();
        thread_ = std::thread([this, opened] { run(*opened); });
        // A server that takes the connection and never answers must not hold the program
        // up: the thread is left to finish by itself when it does.
        if (result.wait_for(open_timeout) != std::future_status::ready) {
            quit_ = true;
            thread_.detach();
            return Start::stuck;
        }
        if (!result.get()) {
            thread_.join();
            return Start::failed;
        }
        static const bool at_exit = std::atexit(stop_live_displays) == 0;
        (void)at_exit;
        std::lock_guard lock(live_mutex);
        live_displays.push_back(this);
        return Start::opened;
    }

    void set_mode(uint8_t mode) override {
        if (recording_) recording_->set_mode(mode);
        {
            std::lock_guard lock(mutex_);
            want_visible_ = mode == mode_graphics;
            has_frame_ = false;
            fresh_ = true;
        }
        wake();
    }

    void show(const Frame &frame) override {
        record(frame);
        {
            std::lock_guard lock(mutex_);
            stats_.frames_shown++;
            if (has_frame_ && frame == latest_) return;
            latest_ = frame;
            has_frame_ = true;
            fresh_ = true;
        }
        wake();
    }

    void pump(Input &input) override {
        std::lock_guard lock(mutex_);
        eventfd_t drained;
        if (input_fd_ >= 0) (void)eventfd_read(input_fd_, &drained);
        for (const Event &e : events_) {
            switch (e.type) {
                case Event::Type::press:
                    input.keyboard.press(e.scan, e.characters);
                    break;
                case Event::Type::release:
                    input.keyboard.release(e.scan);
                    break;
                case Event::Type::character:
                    input.keyboard.push(e.scan);
                    break;
                case Event::Type::mouse:
                    input.mouse.move(e.x, e.y, e.buttons);
                    break;
            }
        }
        events_.clear();
        if (closed_) input.keyboard.close();
    }

    bool has_mouse() const override { return true; }

    int input_fd() const override { return input_fd_; }

    // While the window is up its keys count, whatever standard input does.
    bool has_keyboard() const override {
        std::lock_guard lock(mutex_);
        return want_visible_ && !closed_;
    }

    WindowStats stats() const override {
        std::lock_guard lock(mutex_);
        return stats_;
    }

  private:
    // Safe from any thread: SDL's event queue is.
    void wake() {
        if (wake_event_ == 0 || wake_pending_.exchange(true)) return;
        SDL_Event e{};
        e.type = wake_event_;
        if (sdl.PushEvent(&e) != 1) wake_pending_ = false;
    }

    void run(std::promise<bool> &opened) {
        // The program's own signal handling stays as it is: SDL must not turn SIGINT and
        // SIGTERM into quit events.
        sdl.SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        sdl.SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
        // Only the drivers of the displays named: left to itself, SDL takes its offscreen
        // one, which shows nothing, when none answers. A driver named in SDL_VIDEODRIVER
        // is taken all the same.
        sdl.SetHint(SDL_HINT_VIDEODRIVER, named_drivers().c_str());
        take_x11_errors();
        if (sdl.Init(SDL_INIT_VIDEO) != 0) {
            failure_ = std::string("SDL: ") + sdl.GetError();
            opened.set_value(false);
            return;
        }
        if (!open_window()) {
            failure_ = std::string("SDL makes no window: ") + sdl.GetError();
            close_window();
            sdl.Quit();
            opened.set_value(false);
            return;
        }
        uint32_t wake_type = sdl.RegisterEvents(1);
        wake_event_ = wake_type == static_cast<uint32_t>(-1) ? 0 : wake_type;
        opened.set_value(true);
        // Late for a program that has given up on the window: the loop below ends at once.

        while (!quit_) {
            wait_for_events();
            update();
        }
        close_window();
        sdl.Quit();
    }

    // Sleeps until an event comes, or until a present that waits for its turn may go.
    void wait_for_events() {
        SDL_Event e;
        bool got;
        if (due_) {
            auto wait = std::chrono::ceil<std::chrono::milliseconds>(pacer_.wait(clock_.now()));
            got = wait.count() > 0 ? sdl.WaitEventTimeout(&e, static_cast<int>(wait.count()))
                                   : sdl.PollEvent(&e);
        } else if (x11_window_gone()) {
            // SDL wakes its wait with a message to the window, which no longer comes.
            got = sdl.WaitEventTimeout(&e, gone_poll_ms);
        } else {
            got = sdl.WaitEvent(&e);
        }
        if (got) {
            handle(e);
            while (sdl.PollEvent(&e)) handle(e);
        }
        if (x11_window_gone()) closed();
    }

    bool open_window() {
        int scale = 2;
        SDL_DisplayMode desktop;
        if (sdl.GetDesktopDisplayMode(0, &desktop) == 0) scale = window_scale(desktop.w, desktop.h);
        window_ =
            sdl.CreateWindow(title_.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                             screen_width * scale, monitor_height * scale,
                             SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
        if (!window_) return false;
        sdl.SetWindowMinimumSize(window_, screen_width, monitor_height);
        if (!make_renderer()) return false;
        // After the renderer, which may have made the window again for GL.
        SDL_SysWMinfo wm;
        SDL_VERSION(&wm.version);
        if (sdl.GetWindowWMInfo(window_, &wm) && wm.subsystem == SDL_SYSWM_X11) {
            x11_display_ = wm.info.x11.display;
            x11_window_ = wm.info.x11.window;
            watch_x11_window(x11_window_);
            // For the window's DestroyNotify.
            sdl.EventState(SDL_SYSWMEVENT, SDL_ENABLE);
        }
        SDL_RendererInfo info;
        bool vsync = sdl.GetRendererInfo(renderer_, &info) == 0 &&
                     (info.flags & SDL_RENDERER_PRESENTVSYNC) != 0;
        pacer_ = PresentPacer(vsync);
        std::lock_guard lock(mutex_);
        stats_.vsync = vsync;
        stats_.renderer = info.name ? info.name : "";
        return true;
    }

    // A GPU's renderer with vsync where there is one. GL drawn in software (Mesa's llvmpipe,
    // as on a desktop without a GPU driver) spends several times more on each frame than
    // SDL's own software renderer copying the picture to the window's shared memory, so
    // that is taken instead.
    bool make_renderer() {
        renderer_ = gpu_renderer();
        if (renderer_ && gl_in_software()) {
            sdl.DestroyRenderer(renderer_);
            // The window's own shared memory (X11 has it), not a texture of yet another
            // renderer; where there is none, GL after all.
            sdl.SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
            renderer_ = sdl.CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
            if (!renderer_) {
                sdl.SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "1");
                renderer_ = gpu_renderer();
            }
        }
        return renderer_ != nullptr;
    }

    SDL_Renderer *gpu_renderer() {
        SDL_Renderer *r = sdl.CreateRenderer(window_, -1, SDL_RENDERER_PRESENTVSYNC);
        return r ? r : sdl.CreateRenderer(window_, -1, 0);
    }

    bool gl_in_software() {
        SDL_RendererInfo info;
        if (sdl.GetRendererInfo(renderer_, &info) != 0 || !info.name ||
            std::strncmp(info.name, "opengl", 6) != 0)
            return false;
        // The renderer's context is current on this thread.
        using GetString = const unsigned char *(*)(unsigned int);
        auto get_string = reinterpret_cast<GetString>(sdl.GL_GetProcAddress("glGetString"));
        constexpr unsigned int gl_renderer = 0x1F01;
        const auto *name = get_string ? get_string(gl_renderer) : nullptr;
        if (!name) return false;
        const std::string_view text(reinterpret_cast<const char *>(name));
        for (std::string_view software :
             {"llvmpipe", "softpipe", "Software Rasterizer", "SwiftShader"})
            if (text.find(software) != std::string_view::npos) return true;
        return false;
    }

    void close_window() {
        drop_texture();
        if (renderer_) sdl.DestroyRenderer(renderer_);
        if (window_) sdl.DestroyWindow(window_);
        renderer_ = nullptr;
        window_ = nullptr;
    }

    void drop_texture() {
        if (texture_) sdl.DestroyTexture(texture_);
        texture_ = nullptr;
    }

    void handle(const SDL_Event &e) {
        if (e.type == wake_event_) {
            wake_pending_ = false;
        } else if (e.type == SDL_QUIT) {
            closed();
        } else if (e.type == SDL_WINDOWEVENT) {
            window_event(e.window);
        } else if (e.type == SDL_RENDER_TARGETS_RESET) {
            redraw_ = true;
        } else if (e.type == SDL_RENDER_DEVICE_RESET) {
            // The textures went with the device.
            drop_texture();
            redraw_ = true;
        } else if (e.type == SDL_KEYDOWN) {
            key_down(e.key.keysym);
        } else if (e.type == SDL_KEYUP) {
            key_up(e.key.keysym);
        } else if (e.type == SDL_MOUSEMOTION) {
            mouse(e.motion.x, e.motion.y);
        } else if (e.type == SDL_MOUSEBUTTONDOWN || e.type == SDL_MOUSEBUTTONUP) {
            mouse_button(e.button);
        } else if (e.type == SDL_TEXTINPUT) {
            text(e.text.text);
        } else if (e.type == SDL_SYSWMEVENT) {
            x11_event(*e.syswm.msg);
        }
    }

    // The X window destroyed from outside counts as closed, as a window manager's close.
    void x11_event(const SDL_SysWMmsg &m) {
        if (m.subsystem == SDL_SYSWM_X11 && m.msg.x11.event.type == DestroyNotify &&
            m.msg.x11.event.xdestroywindow.window == x11_window_)
            closed();
    }

    void window_event(const SDL_WindowEvent &w) {
        switch (w.event) {
            case SDL_WINDOWEVENT_CLOSE:
                closed();
                return;
            case SDL_WINDOWEVENT_SHOWN:
            case SDL_WINDOWEVENT_EXPOSED:
            case SDL_WINDOWEVENT_SIZE_CHANGED:
            case SDL_WINDOWEVENT_RESTORED:
                redraw_ = true;
                return;
            default:
                return;
        }
    }

    // The person closed the window: every key wait from now on returns. The program goes
    // on to its end by itself.
    void closed() {
        std::lock_guard lock(mutex_);
        closed_ = true;
    }

    void key_down(const SDL_Keysym &k) {
        if (k.sym == SDLK_F11) {
            record_toggled_ = true;
            return;
        }
        if (k.sym == SDLK_F12) {
            save_screenshot();
            return;
        }
        if ((k.sym == SDLK_RETURN || k.sym == SDLK_KP_ENTER) && (k.mod & KMOD_ALT)) {
            toggle_fullscreen();
            return;
        }
        const uint8_t scan = key_of_usb_usage(k.scancode);
        if (scan == 0) return;
        // Keys that type a character give it as text (the layout's, Shift respected); the
        // others give the PC's characters for the key.
        const bool shift = (k.mod & KMOD_SHIFT) != 0, ctrl = (k.mod & KMOD_CTRL) != 0;
        const std::string chars = bios_characters(scan, shift, ctrl);
        const bool keypad_digit = k.scancode >= SDL_SCANCODE_KP_1 &&
                                  k.scancode <= SDL_SCANCODE_KP_PERIOD && (k.mod & KMOD_NUM);
        const bool typed =
            keypad_digit || (!ctrl && chars.size() == 1 && chars[0] >= 0x20 && chars[0] < 0x7F);
        std::lock_guard lock(mutex_);
        add({Event::Type::press, scan, !typed});
    }

    // Under the mutex: the event, and word to a program thread that waits for it.
    void add(const Event &e) {
        events_.push_back(e);
        if (input_fd_ >= 0) (void)eventfd_write(input_fd_, 1);
    }

    void key_up(const SDL_Keysym &k) {
        const uint8_t scan = key_of_usb_usage(k.scancode);
        if (scan == 0 || k.sym == SDLK_F11 || k.sym == SDLK_F12) return;
        std::lock_guard lock(mutex_);
        add({Event::Type::release, scan});
    }

    // Printable characters come as text, so the keyboard layout and Shift are respected.
    void text(const char *utf8) {
        std::lock_guard lock(mutex_);
        const auto *s = reinterpret_cast<const unsigned char *>(utf8);
        while (*s) {
            int extra = *s < 0x80 ? 0 : *s >= 0xF0 ? 3 : *s >= 0xE0 ? 2 : *s >= 0xC0 ? 1 : -1;
            char32_t c = extra <= 0 ? *s : *s & (0x3F >> extra);
            int n = 1;
            for (; n <= extra && (s[n] & 0xC0) == 0x80; ++n) c = c << 6 | (s[n] & 0x3F);
            if (extra >= 0 && n == extra + 1) {
                std::optional<uint8_t> ch;
                if (c >= 0x20 && c < 0x7F) ch = static_cast<uint8_t>(c);
                if (c >= 0x80) ch = unicode_to_cp437(c);
                if (ch) add({Event::Type::character, *ch});
            }
            s += n;
        }
    }

    // The mouse in picture pixels, whatever the window's size: the window's points are
    // the renderer's pixels scaled (a high-density display has more of them).
    void mouse(int x, int y) {
        int ww = 0, wh = 0, ow = 0, oh = 0;
        sdl.GetWindowSize(window_, &ww, &wh);
        sdl.GetRendererOutputSize(renderer_, &ow, &oh);
        const Rect picture = picture_rect(ow, oh);
        if (ww <= 0 || wh <= 0 || picture.w <= 0 || picture.h <= 0) return;
        const PicturePoint at = picture_point(picture, x * ow / ww, y * oh / wh);
        std::lock_guard lock(mutex_);
        add({Event::Type::mouse, 0, false, at.x, at.y, buttons_});
    }

    void mouse_button(const SDL_MouseButtonEvent &b) {
        // The driver's bits: 0 left, 1 right, 2 middle.
        uint8_t bit = b.button == SDL_BUTTON_LEFT     ? 1
                      : b.button == SDL_BUTTON_RIGHT  ? 2
                      : b.button == SDL_BUTTON_MIDDLE ? 4
                                                      : 0;
        if (bit == 0) return;
        buttons_ = static_cast<uint8_t>(b.state == SDL_PRESSED ? buttons_ | bit : buttons_ & ~bit);
        mouse(b.x, b.y);
    }

    // Full screen by the window manager where it says it does it; else by making the
    // window as large as its display, without borders, and putting it back afterwards.
    // Either way the picture follows the size the window really has.
    void toggle_fullscreen() {
        fullscreen_ = !fullscreen_;
        if (fullscreen_) {
            filled_ = x11_display_ && !x11_manager_does_fullscreen(x11_display_);
            if (filled_) {
                fill_display();
            } else {
                sdl.SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN_DESKTOP);
            }
        } else if (filled_) {
            sdl.SetWindowBordered(window_, SDL_TRUE);
            sdl.SetWindowSize(window_, windowed_.w, windowed_.h);
            sdl.SetWindowPosition(window_, windowed_.x, windowed_.y);
        } else {
            sdl.SetWindowFullscreen(window_, 0);
        }
        redraw_ = true;
    }

    void fill_display() {
        sdl.GetWindowPosition(window_, &windowed_.x, &windowed_.y);
        sdl.GetWindowSize(window_, &windowed_.w, &windowed_.h);
        SDL_Rect bounds;
        if (sdl.GetDisplayBounds(std::max(0, sdl.GetWindowDisplayIndex(window_)), &bounds) != 0)
            return;
        sdl.SetWindowBordered(window_, SDL_FALSE);
        sdl.SetWindowPosition(window_, bounds.x, bounds.y);
        sdl.SetWindowSize(window_, bounds.w, bounds.h);
    }

    // <program>-NNN<extension> in the current folder, with the first number that no
    // earlier file has; empty when all are taken.
    std::string unused_name(const char *extension) const {
        for (int n = 1; n <= 999; ++n) {
            char number[8];
            std::snprintf(number, sizeof number, "-%03d", n);
            std::string path = title_ + number + extension;
            std::error_code error;
            if (!std::filesystem::exists(path, error) && !error) return path;
        }
        return {};
    }

    // F12: what the screen shows, as <program>-NNN.png.
    void save_screenshot() {
        Frame frame;
        {
            std::lock_guard lock(mutex_);
            if (!visible_ || !has_frame_) return;
            frame = latest_;
        }
        std::string path = unused_name(".png");
        if (!path.empty() && !write_screenshot(path, frame))
            std::fprintf(stderr, "pincel: cannot write the screenshot %s\n", path.c_str());
    }

    // F11 starts and stops a recording to <program>-NNN.gif. The program's thread keeps it,
    // so that it is given the screen at every frame, unchanged ones too.
    void record(const Frame &frame) {
        if (record_toggled_.exchange(false)) {
            if (recording_) {
                recording_.reset();
            } else if (std::string path = unused_name(".gif"); !path.empty()) {
                recording_ = std::make_unique<Recorder>(path, record_clock_);
                recording_->set_mode(mode_graphics);
            }
        }
        if (recording_) recording_->show(frame);
    }

    // Brings the window to what the program asked for and presents when what it shows
    // has changed and its turn has come.
    void update() {
        bool want, fresh;
        {
            std::lock_guard lock(mutex_);
            want = want_visible_ && !closed_;
            fresh = fresh_;
        }
        if (want != visible_) {
            visible_ = want;
            if (visible_) {
                sdl.ShowWindow(window_);
                sdl.RaiseWindow(window_);
                redraw_ = true;
            } else if (x11_window_gone()) {
                x11_expect_unmap(x11_display_, x11_window_);
                sdl.HideWindow(window_);
            } else {
                sdl.HideWindow(window_);
                if (fullscreen_) toggle_fullscreen();
            }
        }
        due_ = visible_ && (fresh || redraw_);
        if (due_ && pacer_.wait(clock_.now()) == Nanoseconds{0}) {
            present();
            due_ = false;
        }
    }

    void present() {
        const Nanoseconds start = clock_.now();
        bool changed;
        {
            std::lock_guard lock(mutex_);
            changed = fresh_ && (has_frame_ != has_drawn_ || (has_frame_ && latest_ != drawn_));
            if (changed && has_frame_) drawn_ = latest_;
            has_drawn_ = has_frame_;
            fresh_ = false;
        }
        if (!changed && !redraw_) return;
        redraw_ = false;

        int ow = 0, oh = 0;
        sdl.GetRendererOutputSize(renderer_, &ow, &oh);
        const Rect out = picture_rect(ow, oh);
        const bool drawn = has_drawn_ && out.w > 0 && out.h > 0 && draw_texture(out, changed);
        // Bars only where the picture leaves room for them.
        if (!drawn || out.w != ow || out.h != oh) {
            sdl.SetRenderDrawColor(renderer_, 0, 0, 0, 255);
            sdl.RenderClear(renderer_);
        }
        if (drawn) {
            const SDL_Rect to{out.x, out.y, out.w, out.h};
            sdl.RenderCopy(renderer_, texture_, nullptr, &to);
        }
        sdl.RenderPresent(renderer_);
        const Nanoseconds end = clock_.now();
        pacer_.presented(end);
        std::lock_guard lock(mutex_);
        stats_.presents++;
        if (changed && has_drawn_) {
            stats_.frames_presented++;
            stats_.render_time += end - start;
        }
    }

    // The frame on the screen drawn at the picture's size in `texture_`, which is copied
    // to the window pixel for pixel; drawn again only when the frame or the size changed.
    bool draw_texture(const Rect &out, bool changed) {
        if (!texture_ || out.w != scaler_.width() || out.h != scaler_.height()) {
            drop_texture();
            texture_ = sdl.CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888,
                                         SDL_TEXTUREACCESS_STREAMING, out.w, out.h);
            if (!texture_) return false;
            scaler_.resize(out.w, out.h);
            changed = true;
        }
        if (!changed) return true;
        void *pixels;
        int pitch;
        if (sdl.LockTexture(texture_, nullptr, &pixels, &pitch) != 0) return false;
        scaler_.draw(drawn_, pixels, pitch);
        draw_pointer(drawn_.pointer, out.w, out.h, pixels, pitch);
        sdl.UnlockTexture(texture_);
        return true;
    }

    // Named as SDL's own prefix would be: sdl.Init is SDL_Init.
    const SdlLibrary &sdl;
    const std::string title_;
    std::string failure_;
    std::thread thread_;
    std::atomic<bool> quit_ = false;
    std::atomic<bool> wake_pending_ = false;
    std::atomic<uint32_t> wake_event_ = 0;

    // Shared with the program's thread.
    mutable std::mutex mutex_;
    Frame latest_{};
    // A frame, or a mode set, not yet taken by the render thread.
    bool has_frame_ = false, fresh_ = false;
    bool want_visible_ = false, closed_ = false;
    std::vector<Event> events_;
    // Readable while events_ has something: a waiting program thread wakes for it.
    const int input_fd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    WindowStats stats_;
    std::atomic<bool> record_toggled_ = false;

    // The program's thread's own.
    SteadyClock record_clock_;
    std::unique_ptr<Recorder> recording_;

    // The render thread's own.
    SteadyClock clock_;
    PresentPacer pacer_{false};
    Frame drawn_{};  // the frame on the screen, when has_drawn_
    bool has_drawn_ = false;
    SDL_Window *window_ = nullptr;
    SDL_Renderer *renderer_ = nullptr;
    SDL_Texture *texture_ = nullptr;  // drawn_ at the picture's size
    PictureScaler scaler_;
    bool visible_ = false, fullscreen_ = false;
    bool filled_ = false;               // full screen by size, not by the window manager
    SDL_Rect windowed_{};               // the window's place before it filled the display
    ::Display *x11_display_ = nullptr;  // on X11: SDL's connection and window
    Window x11_window_ = 0;
    bool redraw_ = false;  // the window's contents are lost or the wrong size
    uint8_t buttons_ = 0;
    bool due_ = false;  // a present waits for its turn
};

void stop_live_displays() {
    std::lock_guard lock(live_mutex);
    for (SdlWindowDisplay *d : live_displays) d->stop();
}

}  // namespace

std::unique_ptr<WindowDisplay> open_window_display(const std::string &title, std::string *why) {
    std::string ignored;
    std::string &reason = why ? *why : ignored;
    if (!graphical_session()) {
        reason = "no graphical display: DISPLAY and WAYLAND_DISPLAY are not set";
        return nullptr;
    }
    // Without SDL a window is as unavailable as without a server.
    const SdlLibrary *sdl = sdl_library();
    if (!sdl) {
        reason = "SDL2 (libSDL2-2.0.so.0) cannot be loaded";
        return nullptr;
    }
    auto display = std::make_unique<SdlWindowDisplay>(*sdl, title);
    switch (display->start()) {
        case SdlWindowDisplay::Start::opened:
            return display;
        case SdlWindowDisplay::Start::failed:
            reason = display->failure();
            return nullptr;
        case SdlWindowDisplay::Start::stuck:
            reason = "the display does not answer";
            (void)display.release();
            return nullptr;
    }
    return nullptr;
}

std::unique_ptr<Display> make_window_display(const std::string &title, std::string *why) {
    return open_window_display(title, why);
}

}  // namespace pc
