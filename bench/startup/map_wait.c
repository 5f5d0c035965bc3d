// map_wait PROGRAM [ARGS...]: starts PROGRAM and prints the milliseconds from
// just before its start to the mapping of its first top-level window (an X
// MapNotify on the root window, popups left out), then ends it.
#define _GNU_SOURCE
#include <X11/Xlib.h>

#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static double Now(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

int main(int argc, char** argv)
{
    if (argc < 2) {
        fprintf(stderr, "usage: map_wait PROGRAM [ARGS...]\n");
        return 2;
    }
    Display* d = XOpenDisplay(NULL);
    if (!d) {
        fprintf(stderr, "map_wait: no X display\n");
        return 2;
    }
    XSelectInput(d, DefaultRootWindow(d), SubstructureNotifyMask);
    XSync(d, False);
    const double start = Now();
    const pid_t child = fork();
    if (child == 0) {
        execvp(argv[1], argv + 1);
        _exit(127);
    }
    if (child < 0)
        return 2;
    const double limit = start + 30000;
    int status = 1;
    for (;;) {
        while (XPending(d)) {
            XEvent e;
            XNextEvent(d, &e);
            if (e.type == MapNotify && !e.xmap.override_redirect) {
                printf("%.1f\n", Now() - start);
                status = 0;
                goto done;
            }
        }
        int st;
        if (waitpid(child, &st, WNOHANG) == child) {
            fprintf(stderr, "map_wait: %s ended before it showed a window\n", argv[1]);
            return 1;
        }
        if (Now() > limit) {
            fprintf(stderr, "map_wait: no window within 30 s\n");
            goto done;
        }
        // Sleeps until the server sends something, at most 10 ms.
        struct pollfd x = {ConnectionNumber(d), POLLIN, 0};
        poll(&x, 1, 10);
    }
done:
    kill(child, SIGKILL);
    waitpid(child, NULL, 0);
    XCloseDisplay(d);
    return status;
}
