#pragma once
// A small HTTP server on 127.0.0.1 for tests and benchmarks: it records every request
// byte for byte and answers with scripted replies (a file with byte ranges, a status
// with headers, raw bytes, or silence). Each connection gets one reply, then is closed.

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace pictavo::testing {

struct RecordedRequest {
  std::string raw;                    // the request head as received, up to and including the blank line
  std::string target;                 // the request line's second word
  std::string body;                   // the request body, as many bytes as "Content-Length" announced
  std::optional<int64_t> rangeStart;  // from "Range: bytes=N-"
  int connection = 0;                 // the connection that carried it, counted from 1 in the order accepted
  std::string Header(const std::string& name) const;  // first value, "" when absent
};

struct Reply {
  enum class Kind { kFile, kStatus, kRaw, kStall, kReset };

  // The bytes as a file: 200 with Content-Length, or 206 for "Range: bytes=N-" when
  // honourRange (a server without range support answers 200 with the whole file).
  static Reply File(std::string bytes, bool honourRange = true);
  static Reply File(std::shared_ptr<const std::string> bytes, bool honourRange = true);
  // Any status with extra header lines (each ending in "\r\n") and a body.
  static Reply Status(int code, std::string headers = "", std::string body = "");
  static Reply Raw(std::string bytes);
  // Reads the request and never answers, until the client or the server goes away.
  static Reply Stall();
  // Reads the request and resets the connection without a byte of answer.
  static Reply Reset();

  // Sends the body at about this rate (0: as fast as possible).
  Reply& Throttle(int bytesPerSecond) {
    this->bytesPerSecond = bytesPerSecond;
    return *this;
  }
  // Sends only the first bytes of the body, then holds the connection open without a word
  // until the client or the server goes away.
  Reply& HoldAfter(size_t bodyBytes) {
    holdAfter = bodyBytes;
    return *this;
  }
  // A file's validators, sent as "ETag" and "Last-Modified" when not empty. A request with
  // "If-Range" gets its range only when that names one of them exactly; otherwise the
  // whole file, as the range would belong to another version of it.
  Reply& Validators(std::string etag, std::string lastModified = "") {
    this->etag = std::move(etag);
    this->lastModified = std::move(lastModified);
    return *this;
  }

  Kind kind = Kind::kStatus;
  int status = 200;
  std::string headers;
  std::shared_ptr<const std::string> body;
  bool honourRange = true;
  int bytesPerSecond = 0;
  std::optional<size_t> holdAfter;
  std::string etag;
  std::string lastModified;
};

class LoopbackHttpServer {
 public:
  using Handler = std::function<Reply(const RecordedRequest&)>;

  // Listens on 127.0.0.1 at a free port (or `port` when not 0). Unrouted paths get 404.
  explicit LoopbackHttpServer(int port = 0);
  ~LoopbackHttpServer();
  LoopbackHttpServer(const LoopbackHttpServer&) = delete;
  LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

  bool Listening() const { return listener_ >= 0; }
  int Port() const { return port_; }
  std::string Url(const std::string& path) const;  // "http://127.0.0.1:port" + path

  void Route(const std::string& target, Reply reply);
  // Consulted for targets without a route.
  void SetFallback(Handler handler);
  // Answers at most `most` requests at a time, as nginx's limit_conn counts them (from
  // the request head until the answer has gone out); a request past that gets `busy`
  // instead of its route's reply, and does not count itself. 0: no limit.
  void LimitRequests(int most, Reply busy);

  std::vector<RecordedRequest> Requests() const;
  std::vector<RecordedRequest> RequestsFor(const std::string& target) const;
  int ConnectionsAccepted() const { return accepted_.load(); }
  // Connections that ended before a whole request head came.
  int ConnectionsWithoutRequest() const { return withoutRequest_.load(); }
  // Requests being answered now, and the most ever answered at once.
  int RequestsAnswering() const { return answering_.load(); }
  int PeakRequestsAnswering() const { return peakAnswering_.load(); }
  // Requests answered with LimitRequests' busy reply.
  int BusyAnswers() const { return busyAnswers_.load(); }
  // Connections accepted and not yet closed, whether a request came on them or not, and
  // the most ever open at once.
  int OpenConnections() const { return open_.load(); }
  int PeakOpenConnections() const { return peakOpen_.load(); }

 private:
  void AcceptLoop();
  void Serve(intptr_t client, int ordinal);
  Reply ReplyFor(const RecordedRequest& request);
  // Counts the request as answered now, unless the limit is reached: then the busy reply.
  std::optional<Reply> Admit();

  intptr_t listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<int> accepted_{0};
  std::atomic<int> withoutRequest_{0};
  std::atomic<int> answering_{0};
  std::atomic<int> peakAnswering_{0};
  std::atomic<int> busyAnswers_{0};
  std::atomic<int> open_{0};
  std::atomic<int> peakOpen_{0};
  mutable std::mutex mutex_;
  int limit_ = 0;  // mutex_
  Reply busy_;
  std::map<std::string, Reply> routes_;
  Handler fallback_;
  std::vector<RecordedRequest> requests_;
  std::vector<std::thread> workers_;
  std::thread acceptor_;
};

// A listening socket on 127.0.0.1 that never accepts, its queue filled at once by a
// connection of its own: a further connect is never answered and times out, as with a
// host that has stopped taking connections.
class UnacceptingListener {
 public:
  UnacceptingListener();
  ~UnacceptingListener();
  UnacceptingListener(const UnacceptingListener&) = delete;
  UnacceptingListener& operator=(const UnacceptingListener&) = delete;

  bool Listening() const { return listener_ >= 0; }
  std::string Url(const std::string& path) const;

 private:
  intptr_t listener_ = -1;
  std::vector<intptr_t> fillers_;
  int port_ = 0;
};

}  // namespace pictavo::testing
