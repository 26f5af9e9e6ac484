/*
 * Emulated modem lines for pseudo-terminals, loaded with LD_PRELOAD.
 *
 * A pseudo-terminal has no DTR or RTS, so the open sequence's DTR pulse fails on one with
 * "Inappropriate ioctl for device". For file descriptors of a pseudo-terminal slave (device major
 * 136-143, which holds when the slave is bind-mounted over a serial device node), this library
 * answers TIOCMGET, TIOCMSET, TIOCMBIS and TIOCMBIC from an emulated line state, and TIOCGSERIAL
 * with a 16550A UART so that Qt's port listing accepts the device. Every other call, and every
 * call on other descriptors, goes to the real ioctl.
 *
 * Log: when QUORVEL_MODEM_LOG names a file, each change of DTR or RTS appends one line
 *
 *     <CLOCK_MONOTONIC nanoseconds> DTR <0|1>
 *     <CLOCK_MONOTONIC nanoseconds> RTS <0|1>
 *
 * for example "183748123456789 DTR 0", written with a single write() on a descriptor opened with
 * O_APPEND, so that a simulated board tailing the file sees whole lines in order and can restart
 * when DTR drops. The variable is read at every change.
 *
 * Lines start inactive for each descriptor and keep their state until it is closed, so that every
 * open starts from the same state, as on a real port that drops its lines when closed. close()
 * is therefore intercepted too, only to forget the descriptor's state.
 */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <linux/serial.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

enum { PTS_MAJOR_FIRST = 136, PTS_MAJOR_LAST = 143, MAX_FDS = 4096 };

struct LineState {
    dev_t device;
    ino_t inode;
    int bits;
};

static struct LineState line_states[MAX_FDS];

typedef int (*IoctlFunction)(int, unsigned long, ...);
typedef int (*CloseFunction)(int);

/* ISO C has no cast from dlsym's object pointer to a function pointer; POSIX has this copy. */
static void find_next(const char* name, void* function, size_t size) {
    void* symbol = dlsym(RTLD_NEXT, name);
    memcpy(function, &symbol, size);
}

static IoctlFunction real_ioctl(void) {
    static IoctlFunction real;
    if (real == NULL) {
        find_next("ioctl", &real, sizeof real);
    }
    return real;
}

static CloseFunction real_close(void) {
    static CloseFunction real;
    if (real == NULL) {
        find_next("close", &real, sizeof real);
    }
    return real;
}

static int is_pts_slave(const struct stat* info) {
    const unsigned int device_major = major(info->st_rdev);
    return S_ISCHR(info->st_mode) && device_major >= PTS_MAJOR_FIRST &&
           device_major <= PTS_MAJOR_LAST;
}

/* The emulated state of `fd`, or NULL when `fd` is not a pseudo-terminal slave we can track. */
static struct LineState* line_state(int fd) {
    struct stat info;
    if (fd < 0 || fd >= MAX_FDS || fstat(fd, &info) != 0 || !is_pts_slave(&info)) {
        return NULL;
    }
    struct LineState* state = &line_states[fd];
    if (state->device != info.st_rdev || state->inode != info.st_ino) {
        state->device = info.st_rdev;
        state->inode = info.st_ino;
        state->bits = 0;
    }
    return state;
}

static void log_line(const char* name, int active) {
    const char* path = getenv("QUORVEL_MODEM_LOG");
    if (path == NULL || path[0] == '\0') {
        return;
    }
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    char text[64];
    const int length = snprintf(text, sizeof text, "%lld %s %d\n",
                                (long long)now.tv_sec * 1000000000LL + now.tv_nsec, name, active);
    const int log = open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (log < 0) {
        return;
    }
    if (write(log, text, (size_t)length) < 0) {
        /* A lost log line must not turn into a failed ioctl. */
    }
    real_close()(log);
}

static void set_bits(struct LineState* state, int bits) {
    const int changed = state->bits ^ bits;
    state->bits = bits;
    const int saved_errno = errno;
    if (changed & TIOCM_DTR) {
        log_line("DTR", (bits & TIOCM_DTR) != 0);
    }
    if (changed & TIOCM_RTS) {
        log_line("RTS", (bits & TIOCM_RTS) != 0);
    }
    errno = saved_errno;
}

static void describe_uart(int fd, struct serial_struct* info) {
    memset(info, 0, sizeof *info);
    info->type = PORT_16550A;
    info->line = fd;
    info->baud_base = 115200;
    info->xmit_fifo_size = 16;
    info->close_delay = 50;
    info->closing_wait = 3000;
}

int ioctl(int fd, unsigned long request, ...) {
    va_list arguments;
    va_start(arguments, request);
    void* argument = va_arg(arguments, void*);
    va_end(arguments);

    const int emulated = request == TIOCMGET || request == TIOCMSET || request == TIOCMBIS ||
                         request == TIOCMBIC || request == TIOCGSERIAL;
    struct LineState* state = emulated ? line_state(fd) : NULL;
    if (state == NULL) {
        const IoctlFunction real = real_ioctl();
        if (real == NULL) {
            errno = ENOSYS;
            return -1;
        }
        return real(fd, request, argument);
    }
    if (argument == NULL) {
        errno = EFAULT;
        return -1;
    }
    int* bits = argument;
    switch (request) {
        case TIOCMGET:
            *bits = state->bits;
            break;
        case TIOCMSET:
            set_bits(state, *bits);
            break;
        case TIOCMBIS:
            set_bits(state, state->bits | *bits);
            break;
        case TIOCMBIC:
            set_bits(state, state->bits & ~*bits);
            break;
        default:
            describe_uart(fd, argument);
            break;
    }
    return 0;
}

int close(int fd) {
    if (fd >= 0 && fd < MAX_FDS) {
        memset(&line_states[fd], 0, sizeof line_states[fd]);
    }
    const CloseFunction real = real_close();
    if (real == NULL) {
        errno = ENOSYS;
        return -1;
    }
    return real(fd);
}
