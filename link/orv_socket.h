// OrvSocket: a TCP client link to a gateway that carries messages inside byte-stuffed frames.
// Send frames a message and hands it to the socket; a receive thread takes the messages out of
// the received stream and hands each one to the attached consumer.
#pragma once

#include <atomic>
#include <cstdint>
#include <thread>

#include "link/consumers.h"
#include "link/frame_codec.h"
#include "platform/platform.h"

namespace tcplink {

class OrvSocket {
  public:
    // The receive thread reads into a buffer of this size and takes at most this many
    // messages from one chunk; the rest of such a chunk is dropped.
    static constexpr int kReceiveBufferSize = 1024;
    static constexpr int kMaxMessagesPerChunk = 100;
    // A received message with this first byte is never handed to a consumer.
    static constexpr std::uint8_t kIgnoredCommand = 0x09;
    // Connect gives up after this long: a peer whose accept queue is full never answers, and
    // a blocking connect would wait minutes for it.
    static constexpr unsigned kConnectTimeoutMs = 5000;

    OrvSocket();
    explicit OrvSocket(OrvDataConsumer* consumer);
    OrvSocket(const OrvSocket&) = delete;
    OrvSocket& operator=(const OrvSocket&) = delete;
    // Wakes and joins the receive thread, then closes the socket. Not to be called from the
    // consumer's callbacks.
    virtual ~OrvSocket();

    // Connects to `ipText` (dotted IPv4, not validated) within kConnectTimeoutMs and starts the
    // receive thread. 0 when connected, -1 after a printed failure; the link is then not
    // connected. A link that was connected before first ends that connection.
    int Connect(const char* ipText, std::uint16_t port);
    // Bounds the connect of every later Connect to `ms` (0: the OS's own bound).
    void SetConnectTimeout(unsigned ms) { connectTimeoutMs = ms; }
    // 1 when the frame was handed to the socket, 0 when not connected (nothing printed), -1
    // after a printed failure (message longer than a frame holds, or the socket send failed).
    int Send(const std::uint8_t* data, int len, int flags);
    bool IsConnected() const { return connected.load(); }
    // Ends the connection and joins the receive thread; `connected` keeps its value. Returns 0.
    // Not to be called from the consumer's callbacks.
    int Close();
    void MarkConnected(int);
    // Clears `connected` and tells the consumer, if any, with OnError(channel, 0).
    void ConnectionLost(int);
    void Acquire();
    // One use less, never below 0; true when no use is left.
    bool Release();

    int UseCount() const { return useCount.load(); }
    // The line of the last failure Connect or Send printed, without its line end; "" when none.
    const char* LastFailure() const { return failure; }
    // True while a receive thread of this link runs (it ends when the peer stops sending or a
    // receive fails). A peer that stops sending tells the consumer with OnError(channel, 0) but
    // leaves the link connected: it may still read what the link sends.
    bool IsReceiving() const { return receiving.load(); }

  private:
    // 0 when given no link or when the connection ends (peer closed, or Close); -1 when a
    // receive fails.
    static int ReceiveThread(OrvSocket* link);
    // Joins the receive thread and closes the socket, without telling the consumer.
    void EndConnection();
    // Prints a failure line and keeps it for LastFailure.
    void Failed(const char* format, int code = 0);

    const int channel = 0;  // the link number a consumer is told; this utility has one link
    std::atomic<bool> connected{false};
    const int decodeWithoutConsumer = 0;  // kept at 0: with no consumer, nothing is decoded
    OrvDataConsumer* const consumer = nullptr;
    std::atomic<int> useCount{0};
    platform::UniqueSocket tcpSocket;
    std::thread receiver;
    // Set while Close or the destructor ends the connection: the receive thread then ends
    // without reporting a lost connection.
    std::atomic<bool> stopping{false};
    std::atomic<bool> receiving{false};
    unsigned connectTimeoutMs = 0;
    char failure[96] = {};
    FrameCodec codec;
};

}  // namespace tcplink
