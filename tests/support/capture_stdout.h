// Captures what a piece of code writes to standard output, through a pipe, so tests can check
// console texts byte for byte. The capture is bounded by the pipe's buffer: keep texts small.
#pragma once

#include <cstdio>
#include <string>

namespace testing_support {

class CaptureStdout {
  public:
    CaptureStdout();
    ~CaptureStdout();
    CaptureStdout(const CaptureStdout&) = delete;
    CaptureStdout& operator=(const CaptureStdout&) = delete;
    // Ends the capture and returns everything written since it began.
    std::string Finish();

  private:
    int saved = -1;
    int readEnd = -1;
    bool finished = false;
};

// Runs `f` and returns what it wrote to standard output.
template <class F>
std::string Captured(F&& f) {
    CaptureStdout capture;
    f();
    return capture.Finish();
}

}  // namespace testing_support
