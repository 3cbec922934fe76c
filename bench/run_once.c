/* Runs a program once, the way bench/measure.sh times it: in the current
 * folder, with standard input, output and error on /dev/null and the
 * environment as given. Prints one line, "NANOSECONDS PEAK_KB EXIT_CODE":
 * the time from just before the start to the exit, the peak resident memory
 * (maximum resident set size) in kB, and the exit code (-1 when it did not
 * exit).
 *
 * A launcher of its own rather than the measuring script: the peak memory of
 * a process counts the process it was started from, so started straight
 * from Python every program would show Python's 15 MB. This one is small, and
 * its own memory stays below that of both programs measured.
 *
 * Usage: run_once PROGRAM [ARGUMENT...]      Exit code 0, or 2 when the
 *                                           program could not be started. */
#include <fcntl.h>
#include <spawn.h>
#include <stdio.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

extern char** environ;

static long long Nanoseconds(void) {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (long long)now.tv_sec * 1000000000LL + now.tv_nsec;
}

int main(int argc, char** argv) {
    if (argc < 2) {
        fprintf(stderr, "usage: run_once PROGRAM [ARGUMENT...]\n");
        return 2;
    }
    const int null = open("/dev/null", O_RDWR);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    for (int fd = 0; fd <= 2; ++fd)
        posix_spawn_file_actions_adddup2(&actions, null, fd);

    /* The program's arguments are ours after its name, and argv ends in NULL. */
    char* const* arguments = argv + 1;
    const long long start = Nanoseconds();
    pid_t child;
    if (null < 0 || posix_spawn(&child, argv[1], &actions, NULL, arguments, environ) != 0) {
        perror(argv[1]);
        return 2;
    }
    int status = 0;
    struct rusage usage;
    if (wait4(child, &status, 0, &usage) != child) {
        perror("wait4");
        return 2;
    }
    const long long elapsed = Nanoseconds() - start;
    printf("%lld %ld %d\n", elapsed, usage.ru_maxrss, WIFEXITED(status) ? WEXITSTATUS(status) : -1);
    return 0;
}
