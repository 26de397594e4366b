/*
 * Carries TcpStream on Winsock, with select() for the waiting. Connect starts Winsock if need be,
 * walks the resolved addresses and keeps the first socket that connects in socket_, which SendAll,
 * Receive and Close then use. Sockets are non-blocking: an operation that reports WSAEWOULDBLOCK
 * goes to WaitFor, which returns when the socket is ready, has failed, has run out of time or is
 * told to stop, and the operation is then tried again.
 */
#include <winsock2.h>
#include <ws2tcpip.h>

#include <algorithm>
#include <chrono>
#include <memory>

#include "web/transfer/streams/tcp_stream.h"

namespace pictavo {
namespace {

using Clock = std::chrono::steady_clock;

// Winsock is started once for the process, the first time a connection is made.
void EnsureWinsock() {
  struct Session {
    Session() {
      WSADATA data;
      WSAStartup(MAKEWORD(2, 2), &data);
    }
    ~Session() { WSACleanup(); }
  };
  // A local static is initialized once even when several threads connect at the same time; its
  // destructor runs at process exit.
  static Session session;
}

struct AddrInfoFree {
  void operator()(addrinfo* info) const { freeaddrinfo(info); }
};

SOCKET AsSocket(intptr_t value) { return static_cast<SOCKET>(value); }

// WaitFor treats kWrite and kConnect alike: both watch the write set and the exception set.
enum class Wait { kRead, kWrite, kConnect };

// select() on one socket in steps short enough to notice a stop. A failed non-blocking
// connect shows in the exception set on Windows, not in the write set.
NetResult WaitFor(SOCKET s, Wait what, int timeoutMs, const std::atomic<bool>& stop) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    if (stop.load()) return NetResult::kStopped;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return NetResult::kTimedOut;
    const long step = static_cast<long>(std::min<long long>(left, kStopCheckMs));
    // The microseconds field has to stay below one second: a step is at most 20 ms, so 20000 at
    // most.
    timeval tv{0, step * 1000};
    // select() overwrites the sets it is given, so they are filled again for each step.
    fd_set main;
    fd_set failed;
    FD_ZERO(&main);
    FD_ZERO(&failed);
    FD_SET(s, &main);
    FD_SET(s, &failed);
    // Winsock ignores the first argument, which elsewhere is the highest descriptor plus one.
    const int r =
        what == Wait::kRead ? select(0, &main, nullptr, nullptr, &tv) : select(0, nullptr, &main, &failed, &tv);
    if (r == SOCKET_ERROR) return NetResult::kFailed;
    if (r > 0) return what != Wait::kRead && FD_ISSET(s, &failed) ? NetResult::kFailed : NetResult::kOk;
  }
}

// Why a non-blocking connect failed, once select() has said that it did.
int ConnectError(SOCKET s) {
  int error = 0;
  int length = sizeof error;
  // 0 when the error cannot be read; Connect then leaves its result at kFailed.
  return getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &length) == 0 ? error : 0;
}

}  // namespace

NetResult TcpStream::Connect(const std::string& host, int port, int timeoutMs, const std::atomic<bool>& stop) {
  // Has to come before getaddrinfo and socket, which fail until WSAStartup has run.
  EnsureWinsock();
  Close();
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0) return NetResult::kFailed;
  std::unique_ptr<addrinfo, AddrInfoFree> list(found);
  NetResult result = NetResult::kFailed;
  for (addrinfo* a = list.get(); a != nullptr; a = a->ai_next) {
    const SOCKET s = socket(a->ai_family, a->ai_socktype, a->ai_protocol);
    if (s == INVALID_SOCKET) continue;
    socket_ = static_cast<intptr_t>(s);
    u_long nonBlocking = 1;
    ioctlsocket(s, FIONBIO, &nonBlocking);
    const BOOL one = TRUE;
    setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&one), sizeof one);
    if (connect(s, a->ai_addr, static_cast<int>(a->ai_addrlen)) == 0) return NetResult::kOk;
    // Read at once, since a later Winsock call may replace the thread's last error.
    const int error = WSAGetLastError();
    if (error == WSAEWOULDBLOCK) {
      result = WaitFor(s, Wait::kConnect, timeoutMs, stop);
      if (result == NetResult::kOk) return result;
      // The reason is read from the socket itself, so this has to happen before Close() below.
      if (result == NetResult::kFailed && ConnectError(s) == WSAECONNREFUSED) result = NetResult::kRefused;
    } else {
      result = error == WSAECONNREFUSED ? NetResult::kRefused : NetResult::kFailed;
    }
    Close();
    // Only a stop ends the walk early; after a refusal, a failure or a timeout the next address is
    // tried.
    if (result == NetResult::kStopped) return result;
  }
  return result;
}

NetResult TcpStream::SendAll(std::string_view data, int timeoutMs, const std::atomic<bool>& stop) {
  if (!IsOpen()) return NetResult::kFailed;
  const SOCKET s = AsSocket(socket_);
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!data.empty()) {
    // send() takes its length as an int, so a size_t is capped at 1 MiB (1048576 bytes) before the
    // cast; 3 MiB of data takes at least three rounds.
    const int piece = static_cast<int>(std::min<size_t>(data.size(), 1 << 20));
    const int n = send(s, data.data(), piece, 0);
    if (n > 0) {
      data.remove_prefix(static_cast<size_t>(n));
      continue;
    }
    if (n == SOCKET_ERROR && WSAGetLastError() != WSAEWOULDBLOCK) return NetResult::kFailed;
    // What is left of the one deadline for the whole call; at 0 WaitFor returns kStopped or
    // kTimedOut without waiting.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    const NetResult ready = WaitFor(s, Wait::kWrite, static_cast<int>(std::max<long long>(left, 0)), stop);
    if (ready != NetResult::kOk) return ready;
  }
  return NetResult::kOk;
}

NetResult TcpStream::Receive(char* buffer, size_t size, size_t* received, int timeoutMs,
                             const std::atomic<bool>& stop) {
  *received = 0;
  if (!IsOpen()) return NetResult::kFailed;
  const SOCKET s = AsSocket(socket_);
  // A larger buffer is simply filled less; the caller goes by *received.
  const int piece = static_cast<int>(std::min<size_t>(size, 1 << 20));
  for (;;) {
    const int n = recv(s, buffer, piece, 0);
    if (n > 0) {
      *received = static_cast<size_t>(n);
      return NetResult::kOk;
    }
    // Zero bytes means the peer has ended its side in an orderly way; a reset connection comes
    // back as an error and gives kFailed.
    if (n == 0) return NetResult::kClosed;
    if (WSAGetLastError() != WSAEWOULDBLOCK) return NetResult::kFailed;
    const NetResult ready = WaitFor(s, Wait::kRead, timeoutMs, stop);
    if (ready != NetResult::kOk) return ready;
  }
}

void TcpStream::Close() {
  if (socket_ != kInvalid) {
    closesocket(AsSocket(socket_));
    // Marks the stream as closed, so a second Close(), such as the destructor's, does nothing.
    socket_ = kInvalid;
  }
}

}  // namespace pictavo
