// Receivers of the messages that a framed TCP link takes out of its stream.
#pragma once

#include <atomic>
#include <cstdint>

namespace tcplink {

// Called on the link's receive thread; a consumer shared by several links is called from
// several threads. The link does not own its consumer.
class OrvDataConsumer {
  public:
    // `msg` lies in the link's receive buffer and is valid only during the call.
    virtual void OnReceive(int channel, const std::uint8_t* msg, int len) = 0;
    // The connection of link `channel` is gone; the link passes `code` 0.
    virtual void OnError(int channel, int code) = 0;
    virtual ~OrvDataConsumer() = default;
};

// Prints every message as one console line, numbered across the whole process.
class OrvTerminal_DataConsumer : public OrvDataConsumer {
  public:
    // "N   OnReceive: ..." with com, addr and value read from the first seven bytes; a field
    // whose bytes did not all arrive shows the bytes that did, the missing ones as 0.
    void OnReceive(int channel, const std::uint8_t* msg, int len) override;
    void OnError(int channel, int code) override;
    ~OrvTerminal_DataConsumer() override = default;
};

// The process's one console consumer; no link is given it.
extern OrvTerminal_DataConsumer terminalConsumer;
// Running number of the messages printed by console consumers, 0 at start.
extern std::atomic<int> messageNumber;

}  // namespace tcplink
