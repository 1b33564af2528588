// A library named as SDL2 but with none of its functions, for running where SDL is broken.
int no_sdl_here;
