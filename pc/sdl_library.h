// SDL2, reached through a table of its functions loaded when the first window is made, so
// a program that never opens one maps none of SDL's libraries (X11, Wayland, sound, ...).
// The header is only needed for SDL's types and constants.
#pragma once

#include <SDL.h>
#include <SDL_syswm.h>

namespace pc {

// Every SDL function the window front end calls.
#define PC_SDL_FUNCTIONS(X)  \
    X(Init)                  \
    X(Quit)                  \
    X(GetError)              \
    X(SetHint)               \
    X(RegisterEvents)        \
    X(PushEvent)             \
    X(PollEvent)             \
    X(EventState)            \
    X(WaitEvent)             \
    X(WaitEventTimeout)      \
    X(GetDesktopDisplayMode) \
    X(CreateWindow)          \
    X(DestroyWindow)         \
    X(SetWindowMinimumSize)  \
    X(SetWindowFullscreen)   \
    X(SetWindowBordered)     \
    X(GetWindowPosition)     \
    X(SetWindowPosition)     \
    X(GetWindowSize)         \
    X(SetWindowSize)         \
    X(GetWindowDisplayIndex) \
    X(GetDisplayBounds)      \
    X(GetWindowWMInfo)       \
    X(ShowWindow)            \
    X(HideWindow)            \
    X(RaiseWindow)           \
    X(CreateRenderer)        \
    X(DestroyRenderer)       \
    X(GetRendererInfo)       \
    X(GetRendererOutputSize) \
    X(SetRenderDrawColor)    \
    X(RenderClear)           \
    X(RenderCopy)            \
    X(RenderPresent)         \
    X(CreateTexture)         \
    X(DestroyTexture)        \
    X(LockTexture)           \
    X(UnlockTexture)         \
    X(GL_GetProcAddress)

// SDL_Name as sdl.Name.
struct SdlLibrary {
// The name is pasted and declared, never evaluated: it cannot take parentheses.
#define PC_SDL_MEMBER(name) \
    decltype(&::SDL_##name) name = nullptr;  // NOLINT(bugprone-macro-parentheses)
    PC_SDL_FUNCTIONS(PC_SDL_MEMBER)
#undef PC_SDL_MEMBER
};

// Loaded once, on the first call; null when the library or any of the functions is missing.
const SdlLibrary *sdl_library();

}  // namespace pc
