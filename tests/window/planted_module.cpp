// A library that says so on the standard error as soon as it is loaded,
// before anything of it is called: put where a program must not look for
// its window module (beside a copy of the program), it shows whether the
// program ran code it should never have loaded.
#include <unistd.h>

__attribute__((constructor)) static void SayLoaded() {
    static const char line[] = "planted module ran\n";
    (void)!write(STDERR_FILENO, line, sizeof line - 1);
}
