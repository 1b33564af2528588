/*
 * Starts Xvfb, and a window manager if one is asked for, then finds, reads and drives windows
 * through Xlib and xdotool. Two connections are in use: the test's own, which the lookups and
 * captures share, and a second one that belongs to the manager's thread alone. That thread shares
 * with the test only the display name, the screen size, both set before it starts, and the atomic
 * stop flag. Windows belong to other programs and may vanish between two calls, so lookups check
 * results and waiting is done by asking again until a timeout.
 */
#include "support/x_server.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <map>

#include "support/xvfb.h"

namespace fe {

namespace {

Display *as_display(void *p) {
    return static_cast<Display *>(p);
}

// A test looks at windows that may go away under it: an error is no reason to stop.
int ignore_errors(Display *, XErrorEvent *) {
    // Xlib's default handler would end the whole test program. With this one, a request on a
    // window that has gone just fails, and the caller sees a zero status or a null result.
    return 0;
}

std::string property_text(Display *dpy, Window w, Atom property) {
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char *data = nullptr;
    std::string text;
    // The length counts 32-bit units, so up to 4096 bytes are read. Any type is accepted because
    // WM_NAME is commonly STRING while _NET_WM_NAME is UTF8_STRING.
    if (XGetWindowProperty(dpy, w, property, 0, 1024, False, AnyPropertyType, &type, &format,
                           &count, &after, &data) == Success &&
        data) {
        if (format == 8) text.assign(reinterpret_cast<char *>(data), count);
        XFree(data);
    }
    return text;
}

long property_number(Display *dpy, Window w, Atom property) {
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char *data = nullptr;
    long number = 0;
    if (XGetWindowProperty(dpy, w, property, 0, 1, False, XA_CARDINAL, &type, &format, &count,
                           &after, &data) == Success &&
        data) {
        // Xlib hands over format 32 items as longs, even where a long has 64 bits. A missing
        // property or one of another type leaves the count at 0, and so the answer at 0.
        if (format == 32 && count == 1) number = *reinterpret_cast<long *>(data);
        XFree(data);
    }
    return number;
}

}  // namespace

std::unique_ptr<XServer> XServer::start(int width, int height, Manager manager) {
    const char *program = manager == Manager::twm       ? "twm"
                          : manager == Manager::openbox ? "openbox"
                                                        : nullptr;
    if (!have_program("Xvfb") || (program && !have_program(program))) return nullptr;
    // Two threads will use Xlib, so this has to come before the other Xlib calls.
    XInitThreads();
    std::unique_ptr<XServer> x(new XServer);
    x->width_ = width;
    x->height_ = height;
    testing_support::Xvfb xvfb = testing_support::start_xvfb(width, height);
    // Kept before the display name is checked: on an early return the destructor still stops and
    // reaps whatever was started.
    x->pid_ = xvfb.pid;
    if (xvfb.display.empty()) return nullptr;
    x->display_ = xvfb.display;
    x->dpy_ = XOpenDisplay(x->display_.c_str());
    if (!x->dpy_) return nullptr;
    // The handler holds for the whole process, so it also covers the manager's connection and is
    // in place before that thread starts.
    XSetErrorHandler(ignore_errors);
    if (manager == Manager::own) x->manager_ = std::thread([raw = x.get()] { raw->manage(); });
    if (program && !x->run_manager(program)) return nullptr;
    return x;
}

// Starts `program` on the display and waits until it has taken the root window over.
bool XServer::run_manager(const char *program) {
    manager_pid_ = fork();
    if (manager_pid_ == 0) {
        int null = open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(null, 1);
        dup2(null, 2);
        setenv("DISPLAY", display_.c_str(), 1);
        execlp(program, program, static_cast<char *>(nullptr));
        // Reached only if the program could not be run. _exit leaves the child without running the
        // exit handlers it inherited from the test.
        _exit(127);
    }
    Display *dpy = as_display(dpy_);
    return eventually(
        [&] {
            XWindowAttributes a{};
            XGetWindowAttributes(dpy, DefaultRootWindow(dpy), &a);
            // Only one client at a time may select SubstructureRedirect on the root window, and a
            // window manager must, so the bit in the combined masks shows that it is in charge. If
            // the program never starts, the bit stays clear and the wait ends as false after 10
            // seconds.
            return (a.all_event_masks & SubstructureRedirectMask) != 0;
        },
        Milliseconds(10000));
}

XServer::~XServer() {
    stop_ = true;
    // The order matters: both connections are closed before the server is stopped, because Xlib
    // ends the process when a connection breaks under it. The manager's thread closes its own
    // connection, so it is joined first.
    if (manager_.joinable()) manager_.join();
    if (manager_pid_ > 0) {
        kill(manager_pid_, SIGTERM);
        waitpid(manager_pid_, nullptr, 0);
    }
    if (dpy_) XCloseDisplay(as_display(dpy_));
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
}

// Just enough of a window manager: it names itself on the root window the way EWMH asks,
// gives focus to windows as they appear and when asked, and does full screen.
void XServer::manage() {
    Display *dpy = XOpenDisplay(display_.c_str());
    if (!dpy) return;
    Window root = DefaultRootWindow(dpy);
    Atom check = XInternAtom(dpy, "_NET_SUPPORTING_WM_CHECK", False);
    Atom supported = XInternAtom(dpy, "_NET_SUPPORTED", False);
    Atom state = XInternAtom(dpy, "_NET_WM_STATE", False);
    Atom fullscreen = XInternAtom(dpy, "_NET_WM_STATE_FULLSCREEN", False);
    Atom active = XInternAtom(dpy, "_NET_ACTIVE_WINDOW", False);
    Atom name = XInternAtom(dpy, "_NET_WM_NAME", False);
    Atom utf8 = XInternAtom(dpy, "UTF8_STRING", False);

    // This window is never mapped. EWMH wants the check property on the root and on this window,
    // both naming this window, so that clients can tell a live manager from a property left
    // behind.
    Window self = XCreateSimpleWindow(dpy, root, -10, -10, 1, 1, 0, 0, 0);
    XChangeProperty(dpy, root, check, XA_WINDOW, 32, PropModeReplace,
                    reinterpret_cast<unsigned char *>(&self), 1);
    XChangeProperty(dpy, self, check, XA_WINDOW, 32, PropModeReplace,
                    reinterpret_cast<unsigned char *>(&self), 1);
    XChangeProperty(dpy, self, name, utf8, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char *>("fe-wm"), 5);
    Atom list[] = {state, fullscreen, active};
    XChangeProperty(dpy, root, supported, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<unsigned char *>(list), 3);
    // Notify, not redirect: windows map and resize by themselves, without a frame, and the manager
    // hears of it afterwards. Client messages sent to the root with this mask arrive here too.
    XSelectInput(dpy, root, SubstructureNotifyMask);
    XFlush(dpy);

    std::map<Window, XWindowAttributes> before_fullscreen;
    while (!stop_) {
        while (XPending(dpy)) {
            XEvent e;
            XNextEvent(dpy, &e);
            // Override-redirect windows, such as menus, ask to be left alone by the manager and
            // get no focus.
            if (e.type == MapNotify && !e.xmap.override_redirect) {
                XSetInputFocus(dpy, e.xmap.window, RevertToPointerRoot, CurrentTime);
            } else if (e.type == ClientMessage && e.xclient.message_type == active) {
                XRaiseWindow(dpy, e.xclient.window);
                XSetInputFocus(dpy, e.xclient.window, RevertToPointerRoot, CurrentTime);
            } else if (e.type == ClientMessage && e.xclient.message_type == state &&
                       (static_cast<Atom>(e.xclient.data.l[1]) == fullscreen ||
                        static_cast<Atom>(e.xclient.data.l[2]) == fullscreen)) {
                Window w = e.xclient.window;
                long action = e.xclient.data.l[0];  // 0 remove, 1 add, 2 toggle
                // Being in the map is what marks a window as full screen. A second "add" therefore
                // changes nothing and cannot overwrite the saved geometry with the full-screen
                // one.
                bool is_full = before_fullscreen.count(w) != 0;
                bool want = action == 1 || (action == 2 && !is_full);
                if (want && !is_full) {
                    XWindowAttributes a;
                    XGetWindowAttributes(dpy, w, &a);
                    before_fullscreen[w] = a;
                    XChangeProperty(dpy, w, state, XA_ATOM, 32, PropModeReplace,
                                    reinterpret_cast<unsigned char *>(&fullscreen), 1);
                    XMoveResizeWindow(dpy, w, 0, 0, width_, height_);
                } else if (!want && is_full) {
                    XWindowAttributes a = before_fullscreen[w];
                    before_fullscreen.erase(w);
                    // Written with no atoms, so the property stays but lists no state.
                    XChangeProperty(dpy, w, state, XA_ATOM, 32, PropModeReplace, nullptr, 0);
                    XMoveResizeWindow(dpy, w, a.x, a.y, a.width, a.height);
                }
            }
            XFlush(dpy);
        }
        // Reached once Xlib's own queue is empty, since events already read from the socket would
        // not wake poll. The 20 ms limit lets the loop notice stop_ when no events come.
        pollfd p{ConnectionNumber(dpy), POLLIN, 0};
        poll(&p, 1, 20);
    }
    XDestroyWindow(dpy, self);
    XCloseDisplay(dpy);
}

unsigned long XServer::find_window(const std::string &title, Milliseconds timeout) {
    Display *dpy = as_display(dpy_);
    Atom net_name = XInternAtom(dpy, "_NET_WM_NAME", False);
    Window found = 0;
    // A window manager puts each window in a frame of its own: the tree is searched.
    eventually(
        [&] {
            // Each try starts afresh from the root and goes down at most four levels, one level at
            // a time, so an outer window is found before an inner one with the same title.
            std::vector<Window> level{DefaultRootWindow(dpy)};
            for (int depth = 0; depth < 4 && !found && !level.empty(); ++depth) {
                std::vector<Window> next;
                for (Window parent_window : level) {
                    Window root_back, parent, *children = nullptr;
                    unsigned int n = 0;
                    if (!XQueryTree(dpy, parent_window, &root_back, &parent, &children, &n))
                        continue;
                    for (unsigned int i = 0; i < n && !found; ++i) {
                        XWindowAttributes a;
                        // A window that is not viewable is passed over with all it contains, as
                        // nothing inside it can be on show.
                        if (!XGetWindowAttributes(dpy, children[i], &a) ||
                            a.map_state != IsViewable)
                            continue;
                        if (property_text(dpy, children[i], net_name) == title ||
                            property_text(dpy, children[i], XA_WM_NAME) == title)
                            found = children[i];
                        next.push_back(children[i]);
                    }
                    if (children) XFree(children);
                }
                level = std::move(next);
            }
            return found != 0;
        },
        timeout);
    return found;
}

// The position is relative to the parent, which is the manager's frame if there is one. A window
// that has gone gives an empty box.
Box XServer::geometry(unsigned long window) {
    XWindowAttributes a{};
    XGetWindowAttributes(as_display(dpy_), window, &a);
    return {a.x, a.y, a.width, a.height};
}

Capture XServer::capture(unsigned long window) {
    Display *dpy = as_display(dpy_);
    Box g = geometry(window);
    // Only what is on the screen can be read: a window that reaches past its edge (pushed
    // down by a title bar) is read to the edge.
    int left = 0, top = 0;
    Window child;
    // Since geometry may be relative to a frame, the place on the screen is asked for. On a screen
    // 480 high, a window 480 high with its top at 20 is read for 460 rows.
    XTranslateCoordinates(dpy, window, DefaultRootWindow(dpy), 0, 0, &left, &top, &child);
    const int width = std::min(g.width, width_ - std::max(0, left));
    const int height = std::min(g.height, height_ - std::max(0, top));
    Capture c;
    if (width <= 0 || height <= 0) return c;
    XImage *image = XGetImage(dpy, window, 0, 0, width, height, AllPlanes, ZPixmap);
    if (!image) return c;
    c.width = width;
    c.height = height;
    c.pixels.resize(static_cast<size_t>(width) * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            c.pixels[static_cast<size_t>(y) * width + x] = XGetPixel(image, x, y) & 0xFFFFFF;
    XDestroyImage(image);
    return c;
}

std::vector<WindowInfo> XServer::windows() {
    Display *dpy = as_display(dpy_);
    const Atom pid = XInternAtom(dpy, "_NET_WM_PID", False);
    const Atom net_name = XInternAtom(dpy, "_NET_WM_NAME", False);
    const Window root = DefaultRootWindow(dpy);
    std::vector<WindowInfo> found;
    std::vector<Window> todo{root};
    while (!todo.empty()) {
        Window w = todo.back();
        todo.pop_back();
        Window root_back, parent, *children = nullptr;
        unsigned int n = 0;
        // If the window has gone meanwhile its children are skipped, but it is still listed, with
        // whatever could be read of it.
        if (XQueryTree(dpy, w, &root_back, &parent, &children, &n)) {
            todo.insert(todo.end(), children, children + n);
            if (children) XFree(children);
        }
        if (w == root) continue;
        WindowInfo window;
        window.id = w;
        window.pid = property_number(dpy, w, pid);
        window.title = property_text(dpy, w, net_name);
        if (window.title.empty()) window.title = property_text(dpy, w, XA_WM_NAME);
        XWindowAttributes a;
        window.viewable = XGetWindowAttributes(dpy, w, &a) && a.map_state == IsViewable;
        found.push_back(window);
    }
    return found;
}

std::string listing(const std::vector<WindowInfo> &windows) {
    std::string text;
    for (const WindowInfo &w : windows) {
        // For example: window 42 of process 7 titled "crudo" on show. Process 0 means that the
        // window gave none.
        text += "window " + std::to_string(w.id) + " of process " + std::to_string(w.pid) +
                " titled \"" + w.title + "\"" + (w.viewable ? " on show\n" : " hidden\n");
    }
    return text;
}

void XServer::close_window(unsigned long window) {
    Display *dpy = as_display(dpy_);
    XEvent e{};
    // This is a request to the program, which decides what to do with it; the window may still be
    // there on return.
    e.xclient.type = ClientMessage;
    e.xclient.window = window;
    e.xclient.message_type = XInternAtom(dpy, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(XInternAtom(dpy, "WM_DELETE_WINDOW", False));
    e.xclient.data.l[1] = CurrentTime;
    XSendEvent(dpy, window, False, NoEventMask, &e);
    // No reply is waited for, so without the flush the message could stay in Xlib's buffer.
    XFlush(dpy);
}

bool XServer::destroy_window(unsigned long window) {
    // DISPLAY is set for this command alone and the test's own environment stays as it was. A
    // missing xdotool gives a non-zero status, hence false.
    const std::string command =
        "DISPLAY=" + display_ + " xdotool windowclose " + std::to_string(window);
    return std::system(command.c_str()) == 0;
}

bool XServer::type(unsigned long window, const std::string &keys) {
    // The focus is set first because the keys go to whichever window has it. Several key names
    // parted by spaces are typed in turn, 30 ms apart.
    std::string command = "DISPLAY=" + display_ + " xdotool windowfocus " + std::to_string(window) +
                          " key --delay 30 " + keys;
    return std::system(command.c_str()) == 0;
}

Box picture_box(const Capture &c) {
    // The edges start inside out, so the first bright pixel sets all four, and right stays at -1
    // if there is none.
    int left = c.width, top = c.height, right = -1, bottom = -1;
    for (int y = 0; y < c.height; ++y)
        for (int x = 0; x < c.width; ++x) {
            uint32_t p = c.at(x, y);
            // One component above 24 is enough: 0x190000 (red 25) belongs to the picture, 0x181818
            // counts as black.
            if ((p >> 16) > 24 || ((p >> 8) & 255) > 24 || (p & 255) > 24) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    if (right < 0) return {};
    // Both edges are inside the box, hence the 1: columns 40 to 679 are 640 wide.
    return {left, top, right - left + 1, bottom - top + 1};
}

}  // namespace fe
