#include "tests/support/loopback_http_server.h"

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#endif

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstring>
#include <utility>

namespace pictavo::testing {
namespace {

#ifdef _WIN32
using Socket = SOCKET;
constexpr Socket kNoSocket = INVALID_SOCKET;
void CloseSocket(Socket s) { closesocket(s); }
void EnsureWinsock() {
  struct Session {
    Session() {
      WSADATA data;
      WSAStartup(MAKEWORD(2, 2), &data);
    }
    ~Session() { WSACleanup(); }
  };
  // Built on the first call only, even when several threads call at once; WSACleanup runs at
  // program exit.
  static Session session;
}
// Ready to read within timeoutMs.
bool Readable(Socket s, int timeoutMs) {
  fd_set set;
  FD_ZERO(&set);
  FD_SET(s, &set);
  // The whole timeout goes into the microseconds field (20 ms becomes 20000), so callers must stay
  // below one second.
  timeval tv{0, timeoutMs * 1000};
  return select(0, &set, nullptr, nullptr, &tv) > 0;
}
bool Writable(Socket s, int timeoutMs) {
  fd_set set;
  FD_ZERO(&set);
  FD_SET(s, &set);
  timeval tv{0, timeoutMs * 1000};
  return select(0, nullptr, &set, nullptr, &tv) > 0;
}
void MakeNonBlocking(Socket s) {
  u_long on = 1;
  ioctlsocket(s, FIONBIO, &on);
}
bool WouldBlock() { return WSAGetLastError() == WSAEWOULDBLOCK; }
int SendSome(Socket s, const char* data, size_t size) {
  // At most 1 MiB a call, so that the size fits the int Winsock takes; SendAll loops for the rest.
  return send(s, data, static_cast<int>(std::min<size_t>(size, 1 << 20)), 0);
}
#else
using Socket = int;
constexpr Socket kNoSocket = -1;
void CloseSocket(Socket s) { close(s); }
void EnsureWinsock() {}
bool Readable(Socket s, int timeoutMs) {
  pollfd p{s, POLLIN, 0};
  // poll also returns above 0 for a hang-up or an error; the recv that follows then reports the
  // end.
  return poll(&p, 1, timeoutMs) > 0;
}
bool Writable(Socket s, int timeoutMs) {
  pollfd p{s, POLLOUT, 0};
  return poll(&p, 1, timeoutMs) > 0;
}
void MakeNonBlocking(Socket s) { fcntl(s, F_SETFL, fcntl(s, F_GETFL) | O_NONBLOCK); }
// An interrupted call counts as "try again" too, so a signal does not end an answer halfway.
bool WouldBlock() { return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR; }
int SendSome(Socket s, const char* data, size_t size) {
  // Without MSG_NOSIGNAL, sending to a client that has closed would raise SIGPIPE and by default
  // end the whole test process.
  return static_cast<int>(send(s, data, std::min<size_t>(size, 1 << 20), MSG_NOSIGNAL));
}
#endif

Socket AsSocket(intptr_t value) { return static_cast<Socket>(value); }

// Non-blocking sends: a blocking send() to a client that has gone away does not always
// return under Wine, and the server must be able to end while a client stops reading.
bool SendAll(Socket s, const char* data, size_t size, const std::atomic<bool>& stop) {
  // Adds up only waits in which the socket took nothing; any progress sets it back to 0. After
  // 1500 such waits of 20 ms, about 30 s, the client is given up.
  int idleMs = 0;
  while (size > 0) {
    if (stop) return false;
    const int n = SendSome(s, data, size);
    if (n > 0) {
      data += n;
      size -= static_cast<size_t>(n);
      idleMs = 0;
      continue;
    }
    if (n == 0 || !WouldBlock() || idleMs >= 30000) return false;
    if (!Writable(s, 20)) idleMs += 20;
  }
  return true;
}

// Keeps the connection open, silent, until the client gives up or the server ends.
void HoldUntilGone(Socket client, const std::atomic<bool>& stop) {
  char buffer[4096];
  while (!stop) {
    // Whatever the client still sends is read and dropped; 0 (closed) or an error ends the wait.
    if (Readable(client, 20) && recv(client, buffer, sizeof buffer, 0) <= 0) break;
  }
  // The socket is closed here, so callers return without closing it again.
  CloseSocket(client);
}

std::string Lower(std::string text) {
  // tolower is undefined for negative values, which a plain char above 127 can be; hence the cast.
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

std::string ReasonOf(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 206:
      return "Partial Content";
    case 301:
      return "Moved Permanently";
    case 302:
      return "Found";
    case 400:
      return "Bad Request";
    case 403:
      return "Forbidden";
    case 404:
      return "Not Found";
    case 429:
      return "Too Many Requests";
    case 503:
      return "Service Unavailable";
    default:
      return "Status";
  }
}

RecordedRequest Parse(std::string raw) {
  RecordedRequest request;
  request.raw = std::move(raw);
  // The target lies between the first two spaces: in "GET /a HTTP/1.1" they are at 3 and 6, which
  // gives the 2 characters from 4, "/a". With fewer than two spaces it stays empty.
  const size_t first = request.raw.find(' ');
  const size_t second = first == std::string::npos ? std::string::npos : request.raw.find(' ', first + 1);
  if (second != std::string::npos) request.target = request.raw.substr(first + 1, second - first - 1);
  const std::string range = request.Header("Range");
  if (range.rfind("bytes=", 0) == 0) {
    // "bytes=500-" has its hyphen at 9, so 3 digits are taken from 6: "500". A suffix range such
    // as "bytes=-500" leaves no digits, and rangeStart stays unset.
    const std::string digits = range.substr(6, range.find('-') - 6);
    if (!digits.empty() && std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
      request.rangeStart = std::stoll(digits);
    }
  }
  return request;
}

}  // namespace

std::string RecordedRequest::Header(const std::string& name) const {
  // The colon is part of the match, so a longer name that begins the same way is not taken for
  // this one.
  const std::string wanted = Lower(name) + ":";
  size_t start = raw.find("\r\n");
  // start is the CR LF in front of the line looked at, so the request line is skipped. At the
  // head's final CR LF nothing follows, and the loop ends.
  while (start != std::string::npos && start + 2 < raw.size()) {
    const size_t end = raw.find("\r\n", start + 2);
    const std::string line = raw.substr(start + 2, end - start - 2);
    if (Lower(line.substr(0, wanted.size())) == wanted) {
      size_t v = wanted.size();
      while (v < line.size() && line[v] == ' ') ++v;
      return line.substr(v);
    }
    start = end;
  }
  return "";
}

Reply Reply::File(std::string bytes, bool honourRange) {
  return File(std::make_shared<const std::string>(std::move(bytes)), honourRange);
}

// Copies of a Reply share these bytes, so a large file served to many requests is in memory once.
Reply Reply::File(std::shared_ptr<const std::string> bytes, bool honourRange) {
  Reply reply;
  reply.kind = Kind::kFile;
  reply.body = std::move(bytes);
  reply.honourRange = honourRange;
  return reply;
}

Reply Reply::Status(int code, std::string headers, std::string body) {
  Reply reply;
  reply.kind = Kind::kStatus;
  reply.status = code;
  reply.headers = std::move(headers);
  reply.body = std::make_shared<const std::string>(std::move(body));
  return reply;
}

Reply Reply::Raw(std::string bytes) {
  Reply reply;
  reply.kind = Kind::kRaw;
  reply.body = std::make_shared<const std::string>(std::move(bytes));
  return reply;
}

// body stays null here and in Reset: Serve must return for both kinds before it touches the body.
Reply Reply::Stall() {
  Reply reply;
  reply.kind = Kind::kStall;
  return reply;
}

Reply Reply::Reset() {
  Reply reply;
  reply.kind = Kind::kReset;
  return reply;
}

// On any failure listener_ stays -1 and no thread starts; Listening() tells the test.
LoopbackHttpServer::LoopbackHttpServer(int port) {
  EnsureWinsock();
  Socket s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (s == kNoSocket) return;
  const int one = 1;
  setsockopt(s, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char*>(&one), sizeof one);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<unsigned short>(port));
  socklen_t length = sizeof address;
  // With port 0 the system picks a free port at bind; getsockname writes it back into address.
  if (bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(s, 128) != 0 ||
      getsockname(s, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    CloseSocket(s);
    return;
  }
  // Set before the thread starts, as AcceptLoop reads listener_ without a lock.
  listener_ = static_cast<intptr_t>(s);
  port_ = ntohs(address.sin_port);
  acceptor_ = std::thread([this] { AcceptLoop(); });
}

// The acceptor is joined first, so that no worker can be added after the list is taken. A fallback
// handler that is still waiting holds up the join, so a test must release it before.
LoopbackHttpServer::~LoopbackHttpServer() {
  stop_ = true;
  if (acceptor_.joinable()) acceptor_.join();
  std::vector<std::thread> workers;
  {
    std::lock_guard lock(mutex_);
    // Taken out under the lock but joined outside it: a worker may need mutex_ to finish, and
    // joining while holding it would deadlock.
    workers.swap(workers_);
  }
  for (std::thread& t : workers) t.join();
  if (listener_ >= 0) CloseSocket(AsSocket(listener_));
}

std::string LoopbackHttpServer::Url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + path;
}

void LoopbackHttpServer::Route(const std::string& target, Reply reply) {
  std::lock_guard lock(mutex_);
  // Replaces an earlier reply for the same target. Targets are matched exactly, query string
  // included.
  routes_[target] = std::move(reply);
}

void LoopbackHttpServer::SetFallback(Handler handler) {
  std::lock_guard lock(mutex_);
  fallback_ = std::move(handler);
}

void LoopbackHttpServer::LimitRequests(int most, Reply busy) {
  std::lock_guard lock(mutex_);
  limit_ = most;
  busy_ = std::move(busy);
}

std::optional<Reply> LoopbackHttpServer::Admit() {
  std::lock_guard lock(mutex_);
  // Check and count happen under one lock, so two requests cannot both take the last place. With a
  // limit of 2 and 2 being answered, a third gets busy_ and answering_ stays 2.
  if (limit_ > 0 && answering_.load() >= limit_) {
    ++busyAnswers_;
    return busy_;
  }
  const int count = ++answering_;
  // Raises the peak without ever lowering it: a failed exchange reloads seen, and the loop ends
  // once the stored peak is at least count.
  for (int seen = peakAnswering_.load(); count > seen && !peakAnswering_.compare_exchange_weak(seen, count);) {
  }
  return std::nullopt;
}

std::vector<RecordedRequest> LoopbackHttpServer::Requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

std::vector<RecordedRequest> LoopbackHttpServer::RequestsFor(const std::string& target) const {
  std::vector<RecordedRequest> matching;
  // Requests() returns a copy, so moving entries out of it leaves the record itself untouched.
  for (RecordedRequest& r : Requests()) {
    if (r.target == target) matching.push_back(std::move(r));
  }
  return matching;
}

void LoopbackHttpServer::AcceptLoop() {
  const Socket listener = AsSocket(listener_);
  while (!stop_) {
    if (!Readable(listener, 20)) continue;
    const Socket client = accept(listener, nullptr, nullptr);
    if (client == kNoSocket) continue;
    const int ordinal = ++accepted_;
    // Counted before the worker exists, so an accepted connection shows as open even if its thread
    // has not run yet; Serve takes it back.
    const int open = ++open_;
    for (int seen = peakOpen_.load(); open > seen && !peakOpen_.compare_exchange_weak(seen, open);) {
    }
    MakeNonBlocking(client);
    const int one = 1;
    // Without this the answer's last byte, sent on its own, could wait for the client to
    // acknowledge what went before.
    setsockopt(client, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&one), sizeof one);
    std::lock_guard lock(mutex_);
    // Finished threads stay in the list too, until the destructor joins them.
    workers_.emplace_back([this, client, ordinal] { Serve(static_cast<intptr_t>(client), ordinal); });
  }
}

Reply LoopbackHttpServer::ReplyFor(const RecordedRequest& request) {
  Handler fallback;
  {
    std::lock_guard lock(mutex_);
    // Recorded before the reply is chosen, so a test can see the request while its handler still
    // holds the answer back.
    requests_.push_back(request);
    if (auto it = routes_.find(request.target); it != routes_.end()) return it->second;
    fallback = fallback_;
  }
  // Outside the lock: a handler may hold its answer back while the test looks at requests.
  if (fallback) return fallback(request);
  return Reply::Status(404, "", "not found");
}

void LoopbackHttpServer::Serve(intptr_t clientValue, int ordinal) {
  const Socket client = AsSocket(clientValue);
  // Every way out of here has closed the connection.
  struct Closed {
    std::atomic<int>& open;
    ~Closed() { --open; }
  } closed{open_};
  std::string head;
  char buffer[4096];
  // Ends at the blank line, at 64 KiB, or when the server stops; without a blank line by then, the
  // connection counts as one without a request.
  while (!stop_ && head.find("\r\n\r\n") == std::string::npos && head.size() < 65536) {
    if (!Readable(client, 20)) continue;
    const int n = recv(client, buffer, sizeof buffer, 0);
    if (n <= 0) break;
    head.append(buffer, static_cast<size_t>(n));
  }
  const size_t end = head.find("\r\n\r\n");
  if (end == std::string::npos) {
    ++withoutRequest_;
    CloseSocket(client);
    return;
  }
  // The same recv may have brought the start of the body, which is split off here.
  std::string rest = head.substr(end + 4);
  head.resize(end + 4);
  RecordedRequest request = Parse(head);
  request.connection = ordinal;
  // From the request head until just before the answer's last byte goes out (or the
  // connection ends unanswered): a client that has the whole answer and asks again is
  // never counted twice. A request the limit turns away is not counted at all.
  std::optional<Reply> refusal = Admit();
  // Gives the place back once: Done() may run early and again in the destructor. For a refused
  // request it starts out done, as Admit counted nothing.
  struct Answering {
    std::atomic<int>& now;
    bool done;
    void Done() {
      if (!std::exchange(done, true)) --now;
    }
    ~Answering() { Done(); }
  } answering{answering_, refusal.has_value()};
  // The body is read whole before the answer: closing a connection with unread bytes
  // resets it, and the client may then lose the answer.
  const std::string length = request.Header("Content-Length");
  // At most 9 digits, so the value fits even a 32-bit unsigned long and stoul cannot throw.
  if (!length.empty() && length.size() < 10 &&
      std::all_of(length.begin(), length.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    const size_t wanted = static_cast<size_t>(std::stoul(length));
    // Goes on from what came with the head: with 100 bytes announced and 30 in rest, 70 are still
    // read. A client that ends early leaves a shorter body.
    while (!stop_ && rest.size() < wanted) {
      if (!Readable(client, 20)) continue;
      const int n = recv(client, buffer, sizeof buffer, 0);
      if (n <= 0) break;
      rest.append(buffer, static_cast<size_t>(n));
    }
    if (rest.size() > wanted) rest.resize(wanted);
    request.body = std::move(rest);
  }
  Reply reply;
  if (refusal) {
    std::lock_guard lock(mutex_);
    // A refused request is recorded as well, but neither a route nor the fallback is consulted.
    requests_.push_back(request);
    reply = std::move(*refusal);
  } else {
    reply = ReplyFor(request);
  }

  std::string out;
  size_t bodyStart = 0;
  size_t bodyEnd = 0;
  switch (reply.kind) {
    case Reply::Kind::kStall:
      HoldUntilGone(client, stop_);
      return;
    case Reply::Kind::kReset: {
      // No lingering: the close sends a reset instead of the usual end of stream.
      linger abort{};
      abort.l_onoff = 1;
      abort.l_linger = 0;
      setsockopt(client, SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&abort), sizeof abort);
      CloseSocket(client);
      return;
    }
    case Reply::Kind::kRaw:
      // out stays empty, so the crafted bytes are the entire answer, status line included.
      bodyEnd = reply.body->size();
      break;
    case Reply::Kind::kStatus:
      out = "HTTP/1.1 " + std::to_string(reply.status) + " " + ReasonOf(reply.status) + "\r\n" + reply.headers +
            "Content-Length: " + std::to_string(reply.body->size()) + "\r\nConnection: close\r\n\r\n";
      bodyEnd = reply.body->size();
      break;
    case Reply::Kind::kFile: {
      const size_t size = reply.body->size();
      bodyEnd = size;
      const std::string ifRange = request.Header("If-Range");
      // Without If-Range the range stands; otherwise it must equal a validator that is set.
      const bool sameVersion = ifRange.empty() || (!reply.etag.empty() && ifRange == reply.etag) ||
                               (!reply.lastModified.empty() && ifRange == reply.lastModified);
      std::string validators;
      if (!reply.etag.empty()) validators += "ETag: " + reply.etag + "\r\n";
      if (!reply.lastModified.empty()) validators += "Last-Modified: " + reply.lastModified + "\r\n";
      // For 1000 bytes and "bytes=400-" this gives "bytes 400-999/1000" and a Content-Length of
      // 600. A start at or past the end gets the whole file with 200, which also keeps size - 1
      // from wrapping for an empty file.
      if (reply.honourRange && sameVersion && request.rangeStart && static_cast<size_t>(*request.rangeStart) < size) {
        bodyStart = static_cast<size_t>(*request.rangeStart);
        out = "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes " + std::to_string(bodyStart) + "-" +
              std::to_string(size - 1) + "/" + std::to_string(size) + "\r\n";
      } else {
        out = "HTTP/1.1 200 OK\r\n";
      }
      out += validators + reply.headers + "Content-Length: " + std::to_string(bodyEnd - bodyStart) +
             "\r\nConnection: close\r\n\r\n";
      break;
    }
  }
  const char* body = reply.body->data();
  if (reply.holdAfter) {
    bool ok = SendAll(client, out.data(), out.size(), stop_);
    // Counted from the range's start: bodyStart 400 and 100 bytes to send end at 500. The headers
    // were built before, so a Content-Length in them still announces the full length and the
    // client knows that bytes are missing.
    bodyEnd = std::min(bodyEnd, bodyStart + *reply.holdAfter);
    if (ok) SendAll(client, body + bodyStart, bodyEnd - bodyStart, stop_);
    HoldUntilGone(client, stop_);
    return;
  }
  // The last byte goes out on its own, after the answer stops counting.
  const size_t lastByte = bodyEnd > bodyStart ? bodyEnd - 1 : bodyEnd;
  // With an empty body there is no last byte to hold back, so counting stops before the head goes
  // out.
  if (bodyEnd == bodyStart) answering.Done();
  bool ok = SendAll(client, out.data(), out.size(), stop_);
  if (reply.bytesPerSecond <= 0) {
    ok = ok && SendAll(client, body + bodyStart, lastByte - bodyStart, stop_);
  } else {
    // Fifty pieces a second, one per 20 ms: 100000 bytes per second makes pieces of 2000. Rates
    // below 50 would round to 0, and the loop would never advance, hence at least 1.
    const size_t piece = std::max<size_t>(1, static_cast<size_t>(reply.bytesPerSecond) / 50);
    for (size_t at = bodyStart; ok && at < lastByte && !stop_; at += piece) {
      ok = SendAll(client, body + at, std::min(piece, lastByte - at), stop_);
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  answering.Done();
  if (ok && lastByte < bodyEnd) SendAll(client, body + lastByte, bodyEnd - lastByte, stop_);
  CloseSocket(client);
}

UnacceptingListener::UnacceptingListener() {
  EnsureWinsock();
  Socket s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (s == kNoSocket) return;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(s, 0) != 0 ||
      getsockname(s, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    CloseSocket(s);
    return;
  }
  // The queue holds a connection or two, however small the backlog asked for: connect
  // until one is not answered. That one stays too, waiting, as the queue's last guest.
  for (int i = 0; i < 16; ++i) {
    const Socket filler = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (filler == kNoSocket) break;
    // connect then returns at once, and Writable tells whether it was completed.
    MakeNonBlocking(filler);
    // Kept open until the destructor, as each filler has to hold its place in the queue.
    fillers_.push_back(static_cast<intptr_t>(filler));
    connect(filler, reinterpret_cast<sockaddr*>(&address), sizeof address);
    // No completion within 300 ms is taken to mean a full queue. Only now is listener_ set, so
    // Listening() is true only for a listener in that state.
    if (!Writable(filler, 300)) {
      listener_ = static_cast<intptr_t>(s);
      port_ = ntohs(address.sin_port);
      return;
    }
  }
  CloseSocket(s);  // the queue never filled: no use as a host that takes no connections
}

UnacceptingListener::~UnacceptingListener() {
  for (intptr_t filler : fillers_) CloseSocket(AsSocket(filler));
  if (listener_ >= 0) CloseSocket(AsSocket(listener_));
}

std::string UnacceptingListener::Url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + path;
}

}  // namespace pictavo::testing
