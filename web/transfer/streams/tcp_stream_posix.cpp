/*
 * Carries TcpStream on BSD sockets. Connect resolves the host, tries its addresses in turn and
 * leaves the first that accepts in socket_; SendAll and Receive work on that descriptor and return
 * kFailed while none is open. The socket is non-blocking, so a call is tried first and WaitFor
 * polls only when it cannot proceed yet. WaitFor is also where the time runs out and the stop mark
 * is seen.
 */
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <memory>

#include "web/transfer/streams/tcp_stream.h"

namespace pictavo {
namespace {

using Clock = std::chrono::steady_clock;

struct AddrInfoFree {
  void operator()(addrinfo* info) const { freeaddrinfo(info); }
};

// Waits until the socket is ready for `events`, in steps short enough to notice a stop.
NetResult WaitFor(int fd, short events, int timeoutMs, const std::atomic<bool>& stop) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    if (stop.load()) return NetResult::kStopped;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return NetResult::kTimedOut;
    pollfd p{fd, events, 0};
    // With 50 ms left the steps are about 20, 20 and 10 ms, so the last one does not overrun the
    // deadline.
    const int r = poll(&p, 1, static_cast<int>(std::min<long long>(left, kStopCheckMs)));
    // An error or hang-up on the socket also counts as ready; the caller learns which from
    // SO_ERROR or from its next send or recv.
    if (r > 0) return NetResult::kOk;
    if (r < 0 && errno != EINTR) return NetResult::kFailed;
  }
}

}  // namespace

NetResult TcpStream::Connect(const std::string& host, int port, int timeoutMs, const std::atomic<bool>& stop) {
  Close();
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0) return NetResult::kFailed;
  std::unique_ptr<addrinfo, AddrInfoFree> list(found);
  NetResult result = NetResult::kFailed;
  for (addrinfo* a = list.get(); a != nullptr; a = a->ai_next) {
    const int fd = socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
    if (fd < 0) continue;
    // Stored before the connect is tried, so that Close() can release the descriptor if it fails.
    socket_ = fd;
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    const int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    if (connect(fd, a->ai_addr, a->ai_addrlen) == 0) return NetResult::kOk;
    if (errno == EINPROGRESS) {
      // Each address gets the full timeoutMs, not a share of it.
      result = WaitFor(fd, POLLOUT, timeoutMs, stop);
      if (result == NetResult::kOk) {
        int error = 0;
        socklen_t length = sizeof error;
        // A socket turns writable when its connect fails too; only SO_ERROR tells the two apart.
        if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0) return NetResult::kOk;
        result = error == ECONNREFUSED ? NetResult::kRefused : NetResult::kFailed;
      }
    } else {
      result = errno == ECONNREFUSED ? NetResult::kRefused : NetResult::kFailed;
    }
    // The next address needs a new socket. If none is left, the result of the last one tried is
    // returned.
    Close();
    if (result == NetResult::kStopped) return result;
  }
  return result;
}

NetResult TcpStream::SendAll(std::string_view data, int timeoutMs, const std::atomic<bool>& stop) {
  if (!IsOpen()) return NetResult::kFailed;
  const int fd = static_cast<int>(socket_);
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!data.empty()) {
    // MSG_NOSIGNAL turns a write to a closed peer into an error here instead of a SIGPIPE, which
    // by default ends the process.
    const ssize_t n = send(fd, data.data(), data.size(), MSG_NOSIGNAL);
    if (n > 0) {
      data.remove_prefix(static_cast<size_t>(n));
      continue;
    }
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return NetResult::kFailed;
    // One deadline covers all of data, however many partial sends it takes.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    const NetResult ready = WaitFor(fd, POLLOUT, static_cast<int>(std::max<long long>(left, 0)), stop);
    if (ready != NetResult::kOk) return ready;
  }
  return NetResult::kOk;
}

NetResult TcpStream::Receive(char* buffer, size_t size, size_t* received, int timeoutMs,
                             const std::atomic<bool>& stop) {
  *received = 0;
  if (!IsOpen()) return NetResult::kFailed;
  const int fd = static_cast<int>(socket_);
  for (;;) {
    const ssize_t n = recv(fd, buffer, size, 0);
    if (n > 0) {
      *received = static_cast<size_t>(n);
      return NetResult::kOk;
    }
    if (n == 0) return NetResult::kClosed;
    if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return NetResult::kFailed;
    // The limit applies to this wait for data, not to the whole response.
    const NetResult ready = WaitFor(fd, POLLIN, timeoutMs, stop);
    if (ready != NetResult::kOk) return ready;
  }
}

void TcpStream::Close() {
  if (socket_ != kInvalid) {
    close(static_cast<int>(socket_));
    socket_ = kInvalid;
  }
}

}  // namespace pictavo
