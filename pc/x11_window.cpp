#include "x11_window.h"

#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <optional>
#include <vector>

namespace pc {

namespace {

#define PC_XLIB_FUNCTIONS(X) \
    X(SetErrorHandler)       \
    X(InternAtom)            \
    X(GetWindowProperty)     \
    X(Free)                  \
    X(PutBackEvent)

// XName as xlib.Name.
struct Xlib {
// The name is pasted and declared, never evaluated: it cannot take parentheses.
#define PC_XLIB_MEMBER(name) \
    decltype(&::X##name) name = nullptr;  // NOLINT(bugprone-macro-parentheses)
    PC_XLIB_FUNCTIONS(PC_XLIB_MEMBER)
#undef PC_XLIB_MEMBER
};

std::optional<Xlib> load_xlib() {
    // Never closed, as SDL's own.
    void *handle = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
    if (!handle) return std::nullopt;
    Xlib xlib;
    bool complete = true;
#define PC_XLIB_LOAD(name)                                                       \
    xlib.name = reinterpret_cast<decltype(xlib.name)>(dlsym(handle, "X" #name)); \
    complete = complete && xlib.name;
    PC_XLIB_FUNCTIONS(PC_XLIB_LOAD)
#undef PC_XLIB_LOAD
    if (!complete) return std::nullopt;
    return xlib;
}

const Xlib *xlib() {
    static const std::optional<Xlib> library = load_xlib();
    return library ? &*library : nullptr;
}

std::atomic<Window> watched{0};
std::atomic<bool> gone{false};

// An X error is no reason to end the program; one about its window means the window went.
int on_error(::Display *, XErrorEvent *e) {
    if (e->resourceid == watched && (e->error_code == BadWindow || e->error_code == BadDrawable))
        gone = true;
    return 0;
}

// The items of a 32-bit property of `w` (windows, atoms) into `out`, up to `room`: how many.
int property(::Display *display, Window w, Atom name, Atom type, unsigned long *out, int room) {
    Atom actual;
    int format;
    unsigned long count = 0, after;
    unsigned char *data = nullptr;
    if (xlib()->GetWindowProperty(display, w, name, 0, room, False, type, &actual, &format, &count,
                                  &after, &data) != Success ||
        !data)
        return 0;
    int n = 0;
    if (actual == type && format == 32) {
        // Xlib hands 32-bit items over as longs.
        const auto *items = reinterpret_cast<const unsigned long *>(data);
        for (; n < static_cast<int>(count) && n < room; ++n) out[n] = items[n];
    }
    xlib()->Free(data);
    return n;
}

}  // namespace

bool take_x11_errors() {
    if (!xlib()) return false;
    xlib()->SetErrorHandler(on_error);
    return true;
}

void watch_x11_window(Window window) {
    watched = window;
    gone = false;
}

bool x11_window_gone() {
    return gone;
}

void x11_expect_unmap(::Display *display, Window window) {
    if (!xlib()) return;
    XEvent e{};
    e.xunmap.type = UnmapNotify;
    e.xunmap.display = display;
    e.xunmap.event = window;
    e.xunmap.window = window;
    xlib()->PutBackEvent(display, &e);
}

bool x11_manager_does_fullscreen(::Display *display) {
    if (!xlib()) return false;
    const Window root = DefaultRootWindow(display);
    const Atom check = xlib()->InternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
    // The manager names a window of its own on the root, and the window names itself: a
    // name left behind by a manager that has gone fails the second test.
    unsigned long manager = 0, self = 0;
    if (property(display, root, check, XA_WINDOW, &manager, 1) != 1 ||
        property(display, manager, check, XA_WINDOW, &self, 1) != 1 || self != manager)
        return false;
    const Atom supported = xlib()->InternAtom(display, "_NET_SUPPORTED", False);
    const Atom fullscreen = xlib()->InternAtom(display, "_NET_WM_STATE_FULLSCREEN", False);
    std::vector<unsigned long> atoms(1024);
    const int n =
        property(display, root, supported, XA_ATOM, atoms.data(), static_cast<int>(atoms.size()));
    return std::find(atoms.begin(), atoms.begin() + n, fullscreen) != atoms.begin() + n;
}

}  // namespace pc
