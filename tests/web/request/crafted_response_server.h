#pragma once
// A loopback HTTP server for tests: records every request byte for byte and answers each
// with the raw response bytes a test crafts for it. One connection at a time, each
// closed after its answer.

#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <winsock2.h>

namespace pictavo::test {

struct ReceivedRequest {
    std::string raw;                       // everything read, head and body
    std::string requestLine;               // "GET /x HTTP/1.1"
    std::string target;                    // "/x"
    std::vector<std::string> headerLines;  // in the order sent, without CR LF
    std::string body;

    // The values of every header line with this name (case ignored), in order.
    std::vector<std::string> HeaderValues(const std::string& name) const;
};

// A complete response: the status line, the given lines, "Content-Length" and
// "Connection: close", a blank line and the body.
std::string CraftResponse(const std::string& statusLine, const std::vector<std::string>& headers,
                          const std::string& body);

class CraftedResponseServer {
public:
    using Responder = std::function<std::string(const ReceivedRequest&)>;

    explicit CraftedResponseServer(Responder responder);
    ~CraftedResponseServer();
    CraftedResponseServer(const CraftedResponseServer&) = delete;
    CraftedResponseServer& operator=(const CraftedResponseServer&) = delete;

    int Port() const { return port_; }
    std::string Origin() const;  // "http://127.0.0.1:<port>"
    std::vector<ReceivedRequest> Requests() const;

private:
    void Serve();
    void Answer(SOCKET connection);

    Responder responder_;
    SOCKET listener_ = INVALID_SOCKET;
    int port_ = 0;
    mutable std::mutex mutex_;
    std::vector<ReceivedRequest> requests_;
    std::thread thread_;
};

// A loopback port on which nothing listens.
int UnusedLoopbackPort();

}  // namespace pictavo::test
