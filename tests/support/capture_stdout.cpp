#include "tests/support/capture_stdout.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>

#if defined(_WIN32)
#include <io.h>
#define pipe(fds) _pipe(fds, 1 << 20, _O_BINARY)
#define fileno _fileno
#endif

namespace testing_support {

CaptureStdout::CaptureStdout(std::FILE* stream) : stream(stream), fd(fileno(stream)) {
    std::fflush(stream);
    int fds[2];
    if (fd < 0 || pipe(fds) != 0) std::abort();
    saved = dup(fd);
    dup2(fds[1], fd);
    close(fds[1]);
    readEnd = fds[0];
}

std::string CaptureStdout::Finish() {
    std::string out;
    if (finished) return out;
    finished = true;
    std::fflush(stream);
    dup2(saved, fd);
    close(saved);
    char buf[4096];
    for (;;) {
        auto n = read(readEnd, buf, sizeof buf);
        if (n <= 0) break;
        out.append(buf, static_cast<std::size_t>(n));
    }
    close(readEnd);
    return out;
}

CaptureStdout::~CaptureStdout() { Finish(); }

}  // namespace testing_support
