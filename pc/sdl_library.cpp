#include "sdl_library.h"

#include <dlfcn.h>

#include <optional>

namespace pc {

namespace {

std::optional<SdlLibrary> load_sdl() {
    // Never closed: SDL's threads and exit handlers may outlive any display using it.
    void *handle = dlopen("libSDL2-2.0.so.0", RTLD_NOW | RTLD_LOCAL);
    if (!handle) return std::nullopt;
    SdlLibrary sdl;
    bool complete = true;
#define PC_SDL_LOAD(name)                                                         \
    sdl.name = reinterpret_cast<decltype(sdl.name)>(dlsym(handle, "SDL_" #name)); \
    complete = complete && sdl.name;
    PC_SDL_FUNCTIONS(PC_SDL_LOAD)
#undef PC_SDL_LOAD
    if (!complete) return std::nullopt;
    return sdl;
}

}  // namespace

const SdlLibrary *sdl_library() {
    static const std::optional<SdlLibrary> library = load_sdl();
    return library ? &*library : nullptr;
}

}  // namespace pc
