#pragma once
// One client TCP connection with time limits. Every wait looks at a stop mark about
// every 20 ms, so a stopped task lets go of its connections quickly. The platform part
// lives in tcp_stream_win.cpp (Winsock) and tcp_stream_posix.cpp (BSD sockets).

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

namespace pictavo {

// kRefused comes from Connect only: the peer answered the connect with a refusal (nothing
// listens there, or a host at its limit turns connections away), which tells a host that
// is busy or down from one that cannot be found.
enum class NetResult { kOk, kClosed, kFailed, kTimedOut, kStopped, kRefused };

inline constexpr int kStopCheckMs = 20;

class TcpStream {
 public:
  TcpStream() = default;
  ~TcpStream() { Close(); }
  TcpStream(const TcpStream&) = delete;
  TcpStream& operator=(const TcpStream&) = delete;
  // A connection opened ahead of time moves into the one that sends the request.
  TcpStream(TcpStream&& other) noexcept : socket_(std::exchange(other.socket_, kInvalid)) {}
  TcpStream& operator=(TcpStream&& other) noexcept {
    if (this != &other) {
      Close();
      socket_ = std::exchange(other.socket_, kInvalid);
    }
    return *this;
  }

  NetResult Connect(const std::string& host, int port, int timeoutMs, const std::atomic<bool>& stop);
  NetResult SendAll(std::string_view data, int timeoutMs, const std::atomic<bool>& stop);
  // kOk with *received > 0, kClosed when the peer has ended the stream.
  NetResult Receive(char* buffer, size_t size, size_t* received, int timeoutMs, const std::atomic<bool>& stop);
  void Close();
  bool IsOpen() const { return socket_ != kInvalid; }

 private:
  // Wide enough for a SOCKET (UINT_PTR) and an int descriptor.
  static constexpr intptr_t kInvalid = -1;
  intptr_t socket_ = kInvalid;
};

}  // namespace pictavo
