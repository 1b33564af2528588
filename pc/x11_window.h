// What SDL leaves undone for a window on X11, through Xlib (the library SDL's x11 driver
// opens itself, reached the same way at run time):
//
// - A window destroyed from outside (`xdotool windowclose`, a dying window manager) makes
//   SDL's next request about it fail, and Xlib's default handler of that error ends the
//   program. Errors are taken here instead: one about the watched window marks it gone.
// - Full screen is a request to the window manager (_NET_WM_STATE_FULLSCREEN); with no
//   manager, or one that does not know it (twm), nothing happens while SDL takes the
//   window for the size of the screen. Whether the manager says it can is asked here.
#pragma once

#include <SDL_syswm.h>

namespace pc {

// Before SDL's video starts: errors come here from then on, SDL's own handler passing them
// on. False when Xlib cannot be had.
bool take_x11_errors();

// The window whose errors mean that it is gone.
void watch_x11_window(Window window);
bool x11_window_gone();
// SDL hides a window by waiting for its UnmapNotify, which a window that is gone never
// sends: one is put in SDL's queue in its place, before SDL is asked to hide it.
void x11_expect_unmap(::Display *display, Window window);

// Whether a window manager runs that says it does full screen.
bool x11_manager_does_fullscreen(::Display *display);

}  // namespace pc
