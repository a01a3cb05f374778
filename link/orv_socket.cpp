#include "link/orv_socket.h"

#include <cstdio>
#include <cstring>
#include <system_error>

namespace tcplink {

OrvSocket::OrvSocket() = default;

OrvSocket::OrvSocket(OrvDataConsumer* c) : consumer(c) {}

OrvSocket::~OrvSocket() { EndConnection(); }

void OrvSocket::EndConnection() {
    stopping.store(true);
    platform::StopReceiver(tcpSocket, receiver);
    stopping.store(false);
}

void OrvSocket::Failed(const char* format, int code) {
    std::snprintf(failure, sizeof failure, format, code);
    std::fputs(failure, stdout);
    std::fflush(stdout);
    const std::size_t n = std::strlen(failure);
    if (n > 0 && failure[n - 1] == '\n') failure[n - 1] = '\0';
}

int OrvSocket::Connect(const char* ipText, std::uint16_t port) {
    EndConnection();
    connected.store(false);
    tcpSocket.Reset(platform::OpenTcpSocket());
    if (!tcpSocket.Valid()) {
        Failed("Can't create tcp socket. Error code = %d", platform::LastSocketError());
        return -1;
    }
    if (!platform::ConnectWithin(tcpSocket.Get(), platform::InetAddr(ipText), port,
                                 connectTimeoutMs > 0 ? connectTimeoutMs : kConnectTimeoutMs)) {
        Failed("Can't connect to remote tcp socket. Error code = %d\n",
               platform::LastSocketError());
        tcpSocket.Reset();
        return -1;
    }
    // Connected before the thread starts: a peer that closes at once must find the flag set,
    // or its ConnectionLost would be overwritten afterwards.
    connected.store(true);
    receiving.store(true);
    try {
        receiver = std::thread([this] { ReceiveThread(this); });
    } catch (const std::system_error&) {
        Failed("Error Creating Thread in OrvSocket::OrvSocket\n");
        receiving.store(false);
        connected.store(false);
        EndConnection();
        return -1;
    }
    return 0;
}

int OrvSocket::Send(const std::uint8_t* data, int len, int flags) {
    if (!connected.load()) return 0;
    int out_size = 0;
    const std::uint8_t* frame = codec.Encode(data, len, out_size);
    if (frame == nullptr) {
        Failed("OrvSocket::Send: Can't transpare message\n");
        return -1;
    }
    // One send call; whatever it reports short of an error counts as sent.
    if (platform::Send(tcpSocket.Get(), frame, out_size, flags) < 0) {
        Failed("Can't send to remote tcp socket. Error code = %d\n", platform::LastSocketError());
        return -1;
    }
    return 1;
}

int OrvSocket::Close() {
    EndConnection();
    return 0;
}

void OrvSocket::MarkConnected(int) { connected.store(true); }

void OrvSocket::ConnectionLost(int) {
    connected.store(false);
    if (consumer != nullptr) consumer->OnError(channel, 0);
}

void OrvSocket::Acquire() { useCount.fetch_add(1); }

bool OrvSocket::Release() {
    int n = useCount.load();
    while (n > 0 && !useCount.compare_exchange_weak(n, n - 1)) {
    }
    return n <= 1;  // n is the count this call found: 0 stays 0, 1 became 0
}

int OrvSocket::ReceiveThread(OrvSocket* link) {
    if (link == nullptr) return 0;
    // Whichever way the thread ends, the link no longer receives.
    struct Done {
        std::atomic<bool>& flag;
        ~Done() { flag.store(false); }
    } done{link->receiving};

    std::uint8_t buff[kReceiveBufferSize];
    for (;;) {
        const int n = platform::Receive(link->tcpSocket.Get(), buff, sizeof buff);
        if (link->stopping.load()) return 0;
        if (n < 0) return -1;
        if (n == 0) {
            // The peer has stopped sending: nothing more will come. It may still read, so the
            // link stays connected for sending; a send to a peer that is gone fails by itself.
            if (link->consumer != nullptr) link->consumer->OnError(link->channel, 0);
            return 0;
        }
        OrvDataConsumer* const c = link->consumer;
        if (c == nullptr && link->decodeWithoutConsumer == 0) continue;
        // The chunk's messages in one pass of the decoder, at most kMaxMessagesPerChunk; it
        // takes in nothing behind the last of them.
        FrameCodec::Message msgs[kMaxMessagesPerChunk];
        int index = 0;
        for (int taken = 0; taken < kMaxMessagesPerChunk && index < n;) {
            const int got =
                link->codec.Decode(buff, index, n, msgs + taken, kMaxMessagesPerChunk - taken);
            for (int k = taken; k < taken + got; ++k) {
                if (msgs[k].size > 0 && msgs[k].data[0] != kIgnoredCommand && c != nullptr)
                    c->OnReceive(link->channel, msgs[k].data, msgs[k].size);
            }
            taken += got;
        }
    }
}

}  // namespace tcplink
