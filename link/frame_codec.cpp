#include "link/frame_codec.h"

namespace tcplink {
namespace {

bool NeedsStuffing(std::uint8_t b) {
    return b == FrameCodec::kStartByte || b == FrameCodec::kEndByte || b == FrameCodec::kEscapeByte;
}

}  // namespace

FrameCodec::FrameCodec() { ResetReceiver(); }

void FrameCodec::ResetReceiver() {
    rxState = Hunting;
    rxCount = 0;
}

const std::uint8_t* FrameCodec::Encode(const std::uint8_t* data, int len, int& out_size) {
    if (!IsFramingEnabled()) {
        out_size = len;
        return data;
    }
    if (len < 0 || len > kMaxPayload) return nullptr;
    int size = 0;
    txBuf[size++] = kStartByte;
    for (int i = 0; i < len; ++i) size += EncodeByte(data[i], txBuf + size);
    txBuf[size++] = kEndByte;
    out_size = size;
    return txBuf;
}

int FrameCodec::EncodeByte(std::uint8_t b, std::uint8_t* out) const {
    if (!IsFramingEnabled() || !NeedsStuffing(b)) {
        out[0] = b;
        return 1;
    }
    out[0] = kEscapeByte;
    out[1] = static_cast<std::uint8_t>(b + kEscapeOffset);
    return 2;
}

FrameCodec::DecodeResult FrameCodec::DecodeByte(std::uint8_t b, std::uint8_t* out) {
    if (!IsFramingEnabled()) {
        *out = b;
        return EndOfFrame;
    }
    if (rxState == Hunting) {
        // Everything outside a frame is noise, end and escape bytes included.
        if (b == kStartByte) {
            escapePending = false;
            rxState = InFrame;
        }
        return NoByte;
    }
    switch (b) {
        case kStartByte:
            // A start byte inside a frame spoils it; it does not open a new one either.
            rxCount = 0;
            ++restartCount;
            rxState = Hunting;
            return NoByte;
        case kEndByte:
            rxState = Hunting;
            return EndOfFrame;
        case kEscapeByte:
            escapePending = true;
            return NoByte;
        default:
            // Any byte after an escape is taken minus the offset, stuffed by the sender or not.
            *out = escapePending ? static_cast<std::uint8_t>(b - kEscapeOffset) : b;
            escapePending = false;
            return DataByte;
    }
}

const std::uint8_t* FrameCodec::Decode(const std::uint8_t* data, int& index, int len,
                                       int& out_size) {
    if (!IsFramingEnabled()) {
        if (index == len) return nullptr;
        out_size = len;
        index = len;
        return data;
    }
    if (index < 0) return nullptr;
    for (int i = index; i < len; ++i) {
        switch (DecodeByte(data[i], rxBuf + rxCount)) {
            case DataByte:
                if (++rxCount > kMaxPayload) {
                    // Too long to be a message: drop it and ignore the rest up to the next start.
                    ResetReceiver();
                    ++overflowCount;
                }
                break;
            case EndOfFrame:
                out_size = rxCount;
                index = i + 1;
                rxCount = 0;
                return rxBuf;
            case NoByte:
                break;
        }
    }
    return nullptr;
}

}  // namespace tcplink
