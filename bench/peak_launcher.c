/* peak_launcher OUT PROGRAM [ARG...]: runs PROGRAM and writes to OUT one line, "PEAK STATUS":
 * PROGRAM's own peak resident memory in KiB (VmHWM, read as it exits) and its wait status.
 *
 * Why not wait4's ru_maxrss: a forked child starts with the resident pages of the process that
 * forked it, and at exec the kernel keeps their count as the new program's peak, so a program
 * forked from a benchmark of a few MiB shows the benchmark's pages; and on this kernel the
 * figure is taken from per-CPU counters that lag by dozens of pages. VmHWM is the peak of the
 * program's own address space, made at exec, and /proc sums the counters exactly. It is gone
 * once the program has exited, so PROGRAM runs traced (ptrace) and is held at its exit, its
 * memory still mapped, while the line is read; nothing else of its run is touched: its signals
 * are passed on, and the threads and children it starts are not traced. Streams and environment
 * pass through; the caller bounds the run.
 */
#include <fcntl.h>
#include <signal.h>
#include <string.h>
#include <sys/ptrace.h>
#include <sys/wait.h>
#include <unistd.h>

/* The number after "VmHWM:" in /proc/PID/status, or -1. */
static long PeakKib(pid_t pid) {
    char path[64] = "/proc/";
    char* end = path + strlen(path);
    char rev[16];
    int n = 0;
    do rev[n++] = (char)('0' + pid % 10);
    while ((pid /= 10) > 0);
    while (n > 0) *end++ = rev[--n];
    strcpy(end, "/status");
    char text[4096];
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    const ssize_t got = read(fd, text, sizeof text - 1);
    close(fd);
    if (got <= 0) return -1;
    text[got] = '\0';
    const char* at = strstr(text, "VmHWM:");
    if (at == NULL) return -1;
    at += 6;
    while (*at == ' ' || *at == '\t') ++at;
    long kib = 0;
    while (*at >= '0' && *at <= '9') kib = kib * 10 + (*at++ - '0');
    return kib;
}

/* Appends the decimal digits of v (not negative) and then `after`; returns the end. */
static char* Number(char* out, long v, char after) {
    char rev[24];
    int n = 0;
    do rev[n++] = (char)('0' + v % 10);
    while ((v /= 10) > 0);
    while (n > 0) *out++ = rev[--n];
    *out++ = after;
    return out;
}

int main(int argc, char** argv, char** envp) {
    if (argc < 3) return 2;
    const pid_t pid = fork();
    if (pid < 0) return 2;
    if (pid == 0) {
        /* Stops at the exec, before PROGRAM's first instruction, for the options below. */
        if (ptrace(PTRACE_TRACEME, 0, NULL, NULL) != 0) _exit(126);
        execve(argv[2], argv + 2, envp);
        _exit(127);
    }
    long peak = -1;
    int status = 0;
    int first = 1;
    for (;;) {
        if (waitpid(pid, &status, 0) != pid) return 2;
        if (WIFEXITED(status) || WIFSIGNALED(status)) break;
        int pass = 0;
        if (first) {
            first = 0;
            ptrace(PTRACE_SETOPTIONS, pid, NULL,
                   (void*)(long)(PTRACE_O_TRACEEXIT | PTRACE_O_EXITKILL));
        } else if (status >> 8 == (SIGTRAP | (PTRACE_EVENT_EXIT << 8))) {
            peak = PeakKib(pid);
        } else if (WIFSTOPPED(status)) {
            pass = WSTOPSIG(status);
        }
        ptrace(PTRACE_CONT, pid, NULL, (void*)(long)pass);
    }
    if (peak < 0) return 2;
    char line[64];
    char* end = Number(line, peak, ' ');
    end = Number(end, status, '\n');
    const int fd = open(argv[1], O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return 2;
    const ssize_t want = end - line;
    const int ok = write(fd, line, (size_t)want) == want;
    return close(fd) == 0 && ok ? 0 : 2;
}
