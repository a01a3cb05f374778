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
// Encode and Decode take 8, 16 or 32 bytes at a time, on the widest vector instructions the CPU
// has (picked at run time when the codec is made; see CpuPath); byte by byte they do exactly what
// EncodeByte and DecodeByte do.
#pragma once

#include <atomic>
#include <cstdint>

namespace tcplink {

namespace codec {
// The CPU paths and the receive fields they work on: link/frame_codec_paths.h.
struct Path;
struct Receiver;
}  // namespace codec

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

    // One received message: its payload bytes, valid until the next Decode.
    struct Message {
        const std::uint8_t* data;
        int size;
    };

    // The instructions Encode and Decode run on. Every path gives the same bytes, messages and
    // receive state; Portable takes 8-byte words, the others 16-byte blocks (AVX2: 32).
    // Avx2Bmi2 is AVX2 with BMI2's bit extract, which only some CPUs run fast; Avx512 is that
    // with AVX-512's byte masks and VBMI2's byte compress and expand.
    enum class CpuPath { Portable, Sse2, Ssse3, Avx2, Avx2Bmi2, Avx512, Neon };
    static constexpr CpuPath kEveryPath[] = {CpuPath::Portable, CpuPath::Sse2,     CpuPath::Ssse3,
                                             CpuPath::Avx2,     CpuPath::Avx2Bmi2, CpuPath::Avx512,
                                             CpuPath::Neon};
    static const char* PathName(CpuPath path);
    // Whether this build has `path` and the CPU runs it.
    static bool HasPath(CpuPath path);
    // The fastest path that this build and CPU run: the one a FrameCodec takes unless told.
    static CpuPath FastestPath();

    // On the fastest path.
    FrameCodec();
    // On `path` where HasPath(path), else on the fastest: how tests and benchmarks run each
    // path. The path is this codec's own; no other codec of the process changes.
    explicit FrameCodec(CpuPath path);

    // The path this codec runs on.
    CpuPath PathTaken() const;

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

    // The same for up to `most` messages at once, into out[0..returned): data[index..len) is
    // taken in up to the end byte of the `most`-th message, or to the chunk's end, and `index`
    // moved there; the messages are valid until the next Decode. A chunk longer than
    // kArenaInput bytes takes more than one call: call again while `index` < `len`. With framing
    // off: the whole chunk as one message, as above.
    //   01 0A 03 01 0B 03 01 0C 03, most 2  ->  0A, 0B; index 6
    int Decode(const std::uint8_t* data, int& index, int len, Message* out, int most);

    // Writes `b` stuffed to `out` (one or two bytes) and returns how many were written.
    int EncodeByte(std::uint8_t b, std::uint8_t* out) const;
    // One row of the receive table (doc/protocol.md); writes to `out` only for a DataByte.
    DecodeResult DecodeByte(std::uint8_t b, std::uint8_t* out);

    // Drops any frame being received and hunts for the next start byte.
    void ResetReceiver();

    void DisableFraming() { framingEnabled.store(false, std::memory_order_relaxed); }
    void EnableFraming() { framingEnabled.store(true, std::memory_order_relaxed); }
    bool IsFramingEnabled() const { return framingEnabled.load(std::memory_order_relaxed); }

    RxState GetRxState() const;
    bool IsEscapePending() const;
    int RxCount() const;
    // Received frames dropped for holding more than kMaxPayload bytes.
    int OverflowCount() const;
    // Received frames dropped because a start byte arrived inside them.
    int RestartCount() const;

    // The most bytes of a chunk that one Decode call takes in.
    static constexpr int kArenaInput = 2048;

  private:
    // How far past the bytes they keep Encode and Decode may store: a whole block, or a
    // stuffed one.
    static constexpr int kStoreSlack = 64;

    codec::Receiver& Rx();
    const codec::Receiver& Rx() const;

    const codec::Path* path;
    // The receive fields, a codec::Receiver made here by the constructors: the paths work on
    // them in place (a copy in and out for each call would load bytes right after they were
    // stored), and only they and this class's source know their layout.
    static constexpr int kReceiverSize = 20;
    alignas(int) unsigned char rxFields[kReceiverSize];
    // Decode unstuffs a chunk here whole (the frame carried over from the chunk before, then
    // what it takes in).
    alignas(64) std::uint8_t rxBuf[kMaxPayload + kArenaInput + kStoreSlack];
    // Encode writes the frame from kFrameLead on, so that its payload, one past the start
    // byte, begins on a cache line whatever the codec's own address: the block stores of a
    // payload with nothing or everything to stuff then never split a line.
    static constexpr int kFrameLead = 63;
    alignas(64) std::uint8_t txBuf[kFrameLead + kMaxFrame + kStoreSlack];
    // Read by the encoding and the decoding thread alike.
    std::atomic<bool> framingEnabled{true};
};

}  // namespace tcplink
