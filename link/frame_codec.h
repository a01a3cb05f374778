// FrameCodec: wraps one message into a byte-stuffed frame for a TCP byte stream, and takes
// messages out of the received stream again, however the stream splits it into chunks.
//
// Frame: start byte 0x01, the payload stuffed, end byte 0x03. A payload byte 0x01, 0x03 or 0x1A
// travels as the escape byte 0x1A followed by the byte plus 0x40. No length, no checksum.
//   payload 05 01 1A 03 7F  ->  frame 01 05 1A 41 1A 5A 1A 43 7F 03
//   empty payload           ->  frame 01 03
// With framing off, messages pass unchanged and every received chunk is one whole message.
//
// One thread may Encode while another Decodes; two threads must not Encode (or Decode) at once.
//
// Encode and Decode look at 16 bytes at a time (8 without vector instructions) and copy the runs
// without stuffed bytes whole; byte by byte they do exactly what EncodeByte and DecodeByte do.
#pragma once

#include <atomic>
#include <cstdint>

namespace tcplink {

class FrameCodec {
  public:
    static constexpr std::uint8_t kStartByte = 0x01;   // ASCII SOH
    static constexpr std::uint8_t kEndByte = 0x03;     // ASCII ETX
    static constexpr std::uint8_t kEscapeByte = 0x1A;  // ASCII SUB
    static constexpr std::uint8_t kEscapeOffset = 0x40;
    // Largest payload, sending and receiving.
    static constexpr int kMaxPayload = 128;
    // Every payload byte stuffed, plus the start and end bytes: 258.
    static constexpr int kMaxFrame = 1 + 2 * kMaxPayload + 1;

    enum RxState : std::uint8_t { Hunting = 0, InFrame = 1 };
    enum DecodeResult { NoByte = 0, DataByte = 1, EndOfFrame = 2 };

    FrameCodec();

    // The frame for `len` payload bytes and its size in `out_size`, or null when the payload
    // cannot be framed (longer than kMaxPayload, or a negative length; `out_size` untouched).
    // With framing off: `data` itself and `out_size` = `len`. Valid until the next Encode.
    const std::uint8_t* Encode(const std::uint8_t* data, int len, int& out_size);

    // Feeds data[index..len) to the receiver and returns the next complete message, its length
    // in `out_size` (possibly 0) and `index` moved past its end byte. Returns null when no
    // further message completes in this chunk: every remaining byte has then been taken in (a
    // partial frame carries over to the next chunk) and `index`, `out_size` are untouched, so
    // the chunk must not be fed again. With framing off: the whole chunk once, then null.
    // The message stays valid until the next Decode.
    const std::uint8_t* Decode(const std::uint8_t* data, int& index, int len, int& out_size);

    // Writes `b` stuffed to `out` (one or two bytes) and returns how many were written.
    int EncodeByte(std::uint8_t b, std::uint8_t* out) const;
    // One row of the receive table (doc/protocol.md); writes to `out` only for a DataByte.
    DecodeResult DecodeByte(std::uint8_t b, std::uint8_t* out);

    // Drops any frame being received and hunts for the next start byte.
    void ResetReceiver();

    void DisableFraming() { framingEnabled.store(false, std::memory_order_relaxed); }
    void EnableFraming() { framingEnabled.store(true, std::memory_order_relaxed); }
    bool IsFramingEnabled() const { return framingEnabled.load(std::memory_order_relaxed); }

    RxState GetRxState() const { return static_cast<RxState>(rxState); }
    bool IsEscapePending() const { return escapePending; }
    int RxCount() const { return rxCount; }
    // Received frames dropped for holding more than kMaxPayload bytes.
    int OverflowCount() const { return overflowCount; }
    // Received frames dropped because a start byte arrived inside them.
    int RestartCount() const { return restartCount; }

  private:
    // The widest block that Decode stores into rxBuf at once.
    static constexpr int kScanBlock = 16;

    // Decode past its quick path for a whole short frame.
    const std::uint8_t* DecodeStream(const std::uint8_t* data, int& index, int len, int& out_size);

    struct Receiver;
    Receiver LoadReceiver() const;
    void StoreReceiver(const Receiver& r);

    std::uint8_t rxState = Hunting;
    bool escapePending = false;
    // The byte that overflows is stored before the count shows the overflow, and Decode stores
    // a whole block at rxCount (at most kMaxPayload) before it knows how much of it to keep.
    std::uint8_t rxBuf[kMaxPayload + kScanBlock];
    int rxCount = 0;
    std::uint8_t txBuf[kMaxFrame + 1];
    int overflowCount = 0;
    // Read by the encoding and the decoding thread alike.
    std::atomic<bool> framingEnabled{true};
    int restartCount = 0;
};

}  // namespace tcplink
