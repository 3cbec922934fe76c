// A library named like SDL2 (libSDL2-2.0.so.0) that holds none of its
// functions. Found first on LD_LIBRARY_PATH, it makes the window module
// impossible to load, as an SDL2 that is missing or broken would; put in the
// window module's place, it is a loadable library that is no window module.
extern "C" int psk_sdl2_stand_in() {
    return 0;
}
