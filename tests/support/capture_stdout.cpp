/*
 * Descriptor 1 is pointed at a pipe while the object lives; Finish restores it and then drains the
 * pipe. The destructor calls Finish as well, which returns an empty string once the capture has
 * ended.
 */
#include "tests/support/capture_stdout.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>

#if defined(_WIN32)
#include <io.h>
#define pipe(fds) _pipe(fds, 1 << 20, _O_BINARY)
#endif

namespace testing_support {

CaptureStdout::CaptureStdout() {
    std::fflush(stdout);
    int fds[2];
    if (pipe(fds) != 0) std::abort();
    saved = dup(1);
    dup2(fds[1], 1);
    // Descriptor 1 must be the only write end left, or the read loop in Finish would never see the
    // end of the data.
    close(fds[1]);
    readEnd = fds[0];
}

std::string CaptureStdout::Finish() {
    std::string out;
    if (finished) return out;
    finished = true;
    std::fflush(stdout);
    // Restoring descriptor 1 also closes the last write end, so this has to come before reading.
    dup2(saved, 1);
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
