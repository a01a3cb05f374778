// Captures what a piece of code writes to standard output (or to another stream: standard error
// for its notes), through a pipe, so tests can check console texts byte for byte. The capture is
// bounded by the pipe's buffer: keep texts small.
#pragma once

#include <cstdio>
#include <string>

namespace testing_support {

class CaptureStdout {
  public:
    explicit CaptureStdout(std::FILE* stream = stdout);
    ~CaptureStdout();
    CaptureStdout(const CaptureStdout&) = delete;
    CaptureStdout& operator=(const CaptureStdout&) = delete;
    // Ends the capture and returns everything written since it began.
    std::string Finish();

  private:
    std::FILE* stream;
    int fd;  // the stream's
    int saved = -1;
    int readEnd = -1;
    bool finished = false;
};

// Runs `f` and returns what it wrote to `stream`.
template <class F>
std::string Captured(F&& f, std::FILE* stream = stdout) {
    CaptureStdout capture(stream);
    f();
    return capture.Finish();
}

}  // namespace testing_support
