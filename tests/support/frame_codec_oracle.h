// A reference frame codec for tests: one byte at a time, the receive table of doc/protocol.md
// written out row by row, nothing clever. The real FrameCodec must agree with it on every stream,
// however split; a faster FrameCodec is proven against this, so keep it plain.
#pragma once

#include <cstdint>
#include <vector>

namespace testing_support {

class FrameCodecOracle {
  public:
    using Bytes = std::vector<std::uint8_t>;

    // The whole frame for `payload`, or an empty vector when it is longer than 128 bytes.
    static Bytes Encode(const Bytes& payload) {
        if (payload.size() > 128) return {};
        Bytes frame{0x01};
        for (std::uint8_t b : payload) {
            if (b == 0x01 || b == 0x03 || b == 0x1A) {
                frame.push_back(0x1A);
                frame.push_back(static_cast<std::uint8_t>(b + 0x40));
            } else {
                frame.push_back(b);
            }
        }
        frame.push_back(0x03);
        return frame;
    }

    // Takes one received byte; true when it completed a message, which is then in `message`.
    bool Feed(std::uint8_t b, Bytes& message) {
        if (!inFrame) {
            if (b == 0x01) {  // Hunting, start byte
                escapePending = false;
                inFrame = true;
            }
            return false;  // Hunting, any other byte: ignored
        }
        if (b == 0x01) {  // InFrame, start byte: drop the frame, hunt again
            gathered.clear();
            ++restarts;
            inFrame = false;
            return false;
        }
        if (b == 0x03) {  // InFrame, end byte: complete
            inFrame = false;
            message = gathered;
            gathered.clear();
            return true;
        }
        if (b == 0x1A) {  // InFrame, escape byte
            escapePending = true;
            return false;
        }
        // InFrame, any other byte
        gathered.push_back(escapePending ? static_cast<std::uint8_t>(b - 0x40) : b);
        escapePending = false;
        if (gathered.size() > 128) {  // the overflowing byte drops the frame
            gathered.clear();
            ++overflows;
            inFrame = false;
        }
        return false;
    }

    bool InFrame() const { return inFrame; }
    bool EscapePending() const { return escapePending; }
    int Count() const { return static_cast<int>(gathered.size()); }
    int Overflows() const { return overflows; }
    int Restarts() const { return restarts; }

  private:
    bool inFrame = false;
    bool escapePending = false;
    Bytes gathered;
    int overflows = 0;
    int restarts = 0;
};

}  // namespace testing_support
