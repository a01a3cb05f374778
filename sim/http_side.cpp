/*
 * Serves the device's status page over HTTP, one request per connection. Open has to succeed
 * before Run, which passes each accepted connection to Serve. Serve reads up to the end of the
 * header, picks a status from the request line, logs the outcome and sends the reply. The device
 * does its own locking, so a page can be built while other threads change it.
 */
#include "sim/http_side.h"

#include <chrono>
#include <cstdio>
#include <string>

#include "sim/stream.h"

namespace sim {
namespace {

std::string Response(const char* status, const char* type, const std::string& body) {
    std::string r = "HTTP/1.0 ";
    r += status;
    r += "\r\nContent-Type: ";
    r += type;
    r += "\r\nContent-Length: " + std::to_string(body.size());
    r += "\r\nConnection: close\r\n\r\n";
    return r + body;
}

}  // namespace

HttpSide::HttpSide(std::uint16_t port, int maxConnections, const Device& device, Journal& log)
    : port(port), maxConnections(maxConnections), device(device), log(log) {}

bool HttpSide::Open() {
    listener = ListenOn(port, "HTTP");
    return listener.Valid();
}

void HttpSide::Run(const std::atomic<bool>& stop) {
    ServeConnections(
        listener.Get(), maxConnections, stop,
        [&](platform::UniqueSocket conn, platform::Ipv4 peer) { Serve(conn.Get(), peer); });
}

void HttpSide::Serve(platform::Socket conn, platform::Ipv4 peer) {
    // Read up to the end of the header, within a size and a time bound.
    std::string request;
    char chunk[512];
    auto until =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(kHttpRequestTimeoutMs);
    // The size is tested before each read, so the text can pass the limit by up to 511 bytes. The
    // deadline covers the whole header, and a client sending slowly does not extend it.
    while (request.find("\r\n\r\n") == std::string::npos &&
           request.size() < static_cast<std::size_t>(kMaxHttpRequest) &&
           std::chrono::steady_clock::now() < until) {
        // Waiting in short slices lets the loop look at the deadline again while the client is
        // silent.
        if (!platform::WaitReadable(conn, kPollMs)) continue;
        int n = platform::Receive(conn, chunk, sizeof chunk);
        if (n <= 0) break;
        request.append(chunk, static_cast<std::size_t>(n));
    }
    // Without a line end, find gives npos and substr keeps everything received, so the log still
    // shows a partial request.
    std::string line = request.substr(0, request.find("\r\n"));
    const char* status = nullptr;
    if (request.find("\r\n\r\n") == std::string::npos) {
        status = "400 Bad Request";
    } else if (line.rfind("GET ", 0) != 0) {
        status = "405 Method Not Allowed";
    } else if (line.rfind("GET / ", 0) != 0 && line.rfind("GET /index.html ", 0) != 0) {
        // The space after the path makes the match exact: "GET /x HTTP/1.0" and "GET /?a HTTP/1.0"
        // both end here.
        status = "404 Not Found";
    }
    std::string response =
        status ? Response(status, "text/plain", std::string(status) + "\n")
               : Response("200 OK", "text/html; charset=utf-8", device.StatusPage());
    // Set only now, because a null status is what selects the page above.
    if (!status) status = "200 OK";
    // Logged before sending, so a client that has its reply can already find the line.
    log.Write(log.Line("http")
                  .Str("from", AddressText(peer))
                  .Str("outcome", status)
                  .Str("request", line.substr(0, 200)));
    SendAll(conn, response.data(), static_cast<int>(response.size()));
    platform::Shutdown(conn);
}

}  // namespace sim
