#include "tests/web/request/crafted_response_server.h"

#include <ws2tcpip.h>

#include <algorithm>
#include <cctype>
#include <utility>

namespace pictavo::test {
namespace {

class WinsockSession {
public:
    WinsockSession() { WSAStartup(MAKEWORD(2, 2), &data_); }
    ~WinsockSession() { WSACleanup(); }
    WinsockSession(const WinsockSession&) = delete;
    WinsockSession& operator=(const WinsockSession&) = delete;

private:
    WSADATA data_{};
};

// Closes its socket when the scope ends, on early returns too. Copying is off because two owners
// would close the same handle twice.
class Socket {
public:
    explicit Socket(SOCKET s) : s_(s) {}
    ~Socket() {
        if (s_ != INVALID_SOCKET) closesocket(s_);
    }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    SOCKET Get() const { return s_; }

private:
    SOCKET s_;
};

// The static starts Winsock on the first call and cleans up at program exit. Code that creates a
// socket here calls this first, as socket() fails before WSAStartup.
WinsockSession& Winsock() {
    static WinsockSession session;
    return session;
}

std::string Lower(std::string text) {
    // The unsigned char parameter matters: tolower is undefined for the negative values a plain
    // char can hold.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// Strips spaces only, tabs stay. For "  5 " first is 2 and the last non-space is 2, so substr(2,
// 1) gives "5".
std::string Trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// Returns a socket that is bound but not yet listening, or INVALID_SOCKET with port left
// unchanged.
SOCKET BoundLoopbackListener(int& port) {
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (s == INVALID_SOCKET) return s;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system choose a free port; getsockname below reads back which one it was.
    address.sin_port = 0;
    int length = sizeof(address);
    if (bind(s, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        getsockname(s, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        closesocket(s);
        return INVALID_SOCKET;
    }
    port = ntohs(address.sin_port);
    return s;
}

void ParseHead(ReceivedRequest& request, const std::string& head) {
    std::size_t start = 0;
    bool first = true;
    while (start < head.size()) {
        std::size_t end = head.find("\r\n", start);
        // The caller cuts the head before its blank line, so the last line has no CR LF and runs
        // to the end.
        if (end == std::string::npos) end = head.size();
        std::string line = head.substr(start, end - start);
        if (first) {
            request.requestLine = line;
            const auto a = line.find(' ');
            const auto b = line.rfind(' ');
            // For "GET /x HTTP/1.1" a is 3 and b is 6, so substr(4, 2) gives "/x". With a single
            // space a equals b and the target stays empty.
            if (a != std::string::npos && b > a) request.target = line.substr(a + 1, b - a - 1);
            first = false;
        } else if (!line.empty()) {
            request.headerLines.push_back(line);
        }
        start = end + 2;
    }
}

}  // namespace

std::vector<std::string> ReceivedRequest::HeaderValues(const std::string& name) const {
    std::vector<std::string> values;
    const std::string wanted = Lower(name);
    for (const std::string& line : headerLines) {
        const auto colon = line.find(':');
        if (colon != std::string::npos && Lower(line.substr(0, colon)) == wanted) {
            values.push_back(Trimmed(line.substr(colon + 1)));
        }
    }
    return values;
}

// Header lines come without CR LF. The length is taken from the body, so a test that wants a false
// or absent length must build its response by hand.
std::string CraftResponse(const std::string& statusLine, const std::vector<std::string>& headers,
                          const std::string& body) {
    std::string response = statusLine + "\r\n";
    for (const std::string& line : headers) response += line + "\r\n";
    response += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    response += "Connection: close\r\n\r\n";
    return response + body;
}

CraftedResponseServer::CraftedResponseServer(Responder responder)
    : responder_(std::move(responder)) {
    Winsock();
    listener_ = BoundLoopbackListener(port_);
    if (listener_ != INVALID_SOCKET && listen(listener_, SOMAXCONN) == 0) {
        // Started last, because Serve reads the listener and the responder at once. If binding
        // fails, no thread starts and the port stays 0.
        thread_ = std::thread([this] { Serve(); });
    }
}

CraftedResponseServer::~CraftedResponseServer() {
    // Closing the listener ends the blocked accept and with it the serving thread.
    if (listener_ != INVALID_SOCKET) closesocket(listener_);
    if (thread_.joinable()) thread_.join();
}

std::string CraftedResponseServer::Origin() const {
    return "http://127.0.0.1:" + std::to_string(port_);
}

// Hands out a copy made under the lock, so the caller can walk it while further requests are
// recorded.
std::vector<ReceivedRequest> CraftedResponseServer::Requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

void CraftedResponseServer::Serve() {
    for (;;) {
        SOCKET connection = accept(listener_, nullptr, nullptr);
        if (connection == INVALID_SOCKET) return;
        Socket owned(connection);
        Answer(connection);
    }
}

void CraftedResponseServer::Answer(SOCKET connection) {
    // A client that goes silent makes recv fail after 5 seconds, which frees the serving thread
    // for the next connection and for the destructor's join.
    DWORD timeoutMs = 5000;
    setsockopt(connection, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&timeoutMs),
               sizeof(timeoutMs));

    ReceivedRequest request;
    std::size_t headEnd = std::string::npos;
    std::size_t wanted = std::string::npos;
    char block[4096];
    while (wanted == std::string::npos || request.raw.size() < wanted) {
        const int got = recv(connection, block, sizeof(block), 0);
        if (got <= 0) break;
        request.raw.append(block, static_cast<std::size_t>(got));
        if (headEnd == std::string::npos) {
            // Searches all bytes so far, since the blank line may be split between two reads.
            headEnd = request.raw.find("\r\n\r\n");
            if (headEnd == std::string::npos) continue;
            ParseHead(request, request.raw.substr(0, headEnd));
            std::size_t length = 0;
            for (const std::string& value : request.HeaderValues("Content-Length")) {
                length = static_cast<std::size_t>(std::stoul(value));
            }
            // A 40-byte head announcing 3 body bytes gives 40 + 4 + 3 = 47 bytes to wait for.
            // Without Content-Length the request ends with its head.
            wanted = headEnd + 4 + length;
        }
    }
    // Without a complete head the connection is closed with no answer and no record.
    if (headEnd == std::string::npos) return;
    request.body = request.raw.substr(headEnd + 4);

    // Runs on the serving thread, outside the lock. The request is recorded before the first byte
    // is sent, so a client that has its answer finds the request in Requests().
    const std::string response = responder_(request);
    {
        std::lock_guard lock(mutex_);
        requests_.push_back(std::move(request));
    }
    std::size_t sent = 0;
    while (sent < response.size()) {
        // send may take fewer bytes than offered, so the loop goes on from what was accepted.
        const int n = send(connection, response.data() + sent,
                           static_cast<int>(std::min<std::size_t>(response.size() - sent, 65536)), 0);
        if (n <= 0) break;
        sent += static_cast<std::size_t>(n);
    }
    shutdown(connection, SD_SEND);
}

int UnusedLoopbackPort() {
    Winsock();
    int port = 0;
    Socket probe(BoundLoopbackListener(port));
    return port;  // released again when the probe closes
}

}  // namespace pictavo::test
