/*
 * Serves published in-memory byte strings over HTTP on the loopback address and spoils some of the
 * answers on purpose. An accept thread hands each connection to a detached thread, which reads one
 * request, finds the file by the number in its path, draws a fault, answers and closes. Faults
 * come from a generator seeded by the file's seed and its count of connections, so the nth
 * connection for a seed draws alike in each run. The mutex guards the file table, the tallies, the
 * fault budgets and the number of connections being served. A file has to be published before it
 * is asked for, and withdrawing it hands back its tally.
 */
#include "tests/web/transfer/soak/fault_http_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <optional>

namespace pictavo::soak {

// Held by shared_ptr, so a connection still sending keeps the bytes alive after Withdraw or a
// second Publish drops the entry from the table. The bytes are const and read without the lock;
// faultBudget and served change under mutex_.
struct FaultHttpServer::Entry {
  std::shared_ptr<const std::string> bytes;
  uint64_t seed = 0;
  int faultBudget = 0;
  int faultPercent = 0;
  ServedFile served;
};

namespace {

// Steps the caller's state and returns a scrambled copy of it, so equal starting states give equal
// sequences.
uint64_t SplitMix(uint64_t& state) {
  uint64_t z = (state += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

bool SendAll(int s, std::string_view data) {
  // send may take only part of the data, so the rest is offered again. MSG_NOSIGNAL turns a client
  // that has hung up into an error return; without it SIGPIPE would end the whole process.
  while (!data.empty()) {
    const ssize_t n = send(s, data.data(), data.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

void Sleep(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// The request head, or nullopt when the client goes away or says nothing for 5 s.
std::optional<std::string> ReadHead(int s) {
  std::string head;
  char buffer[4096];
  while (head.find("\r\n\r\n") == std::string::npos) {
    pollfd p{s, POLLIN, 0};
    // The 5 s start afresh with every piece received, so a slow head may take longer than that in
    // total.
    if (poll(&p, 1, 5000) <= 0) return std::nullopt;
    const ssize_t n = recv(s, buffer, sizeof buffer, 0);
    if (n <= 0) return std::nullopt;
    head.append(buffer, static_cast<size_t>(n));
    if (head.size() > 65536) return std::nullopt;
  }
  return head;
}

std::optional<int64_t> RangeStart(const std::string& head) {
  const size_t at = head.find("\r\nRange: bytes=");
  if (at == std::string::npos) return std::nullopt;
  // 15 is the length of "\r\nRange: bytes=". strtoll stops at the dash, so "bytes=100-199" gives
  // 100; the end is not read, and an unspoiled answer runs to the end of the file.
  return std::strtoll(head.c_str() + at + 15, nullptr, 10);
}

}  // namespace

const char* FaultName(Fault fault) {
  // Indexed by the enum's numeric value, so the order here must follow that of Fault.
  static const char* const kNames[] = {"none",  "range refused", "range ignored", "wrong Content-Range", "early close",
                                       "reset", "trickle",       "chunked",       "length lies",         "large head",
                                       "stall", "unknown total", "range on 200"};
  return kNames[static_cast<int>(fault)];
}

FaultHttpServer::FaultHttpServer(int stallMs) : stallMs_(stallMs) {
  const int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  // The port was left at zero, so the system picks a free one at bind and getsockname reads it
  // back into address. On failure no thread is started.
  if (s < 0 || bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(s, 512) != 0 ||
      getsockname(s, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    if (s >= 0) close(s);
    return;
  }
  listener_ = s;
  port_ = ntohs(address.sin_port);
  acceptor_ = std::thread([this] { AcceptLoop(); });
}

FaultHttpServer::~FaultHttpServer() {
  // The order matters: once the acceptor is joined, serving_ can no longer grow, and the wait then
  // lasts until the detached threads, which use this object, are done.
  stop_ = true;
  if (acceptor_.joinable()) acceptor_.join();
  if (listener_ >= 0) close(listener_);
  std::unique_lock lock(mutex_);
  idle_.wait(lock, [this] { return serving_ == 0; });
}

std::string FaultHttpServer::Url(int id) const {
  return "http://127.0.0.1:" + std::to_string(port_) + "/f/" + std::to_string(id) + ".bin";
}

void FaultHttpServer::Publish(int id, std::shared_ptr<const std::string> bytes, uint64_t seed, int faultBudget,
                              int faultPercent) {
  auto entry = std::make_shared<Entry>();
  entry->bytes = std::move(bytes);
  entry->seed = seed;
  entry->faultBudget = faultBudget;
  entry->faultPercent = faultPercent;
  std::lock_guard lock(mutex_);
  files_[id] = std::move(entry);
}

ServedFile FaultHttpServer::Withdraw(int id) {
  std::lock_guard lock(mutex_);
  auto it = files_.find(id);
  if (it == files_.end()) return {};
  // Copied as it stands now; what a connection still running adds later goes to the dropped entry
  // and is not in the copy.
  ServedFile served = it->second->served;
  files_.erase(it);
  return served;
}

void FaultHttpServer::AcceptLoop() {
  while (!stop_) {
    pollfd p{listener_, POLLIN, 0};
    // Waits in steps of 50 ms so that stop_ is noticed even when nobody connects.
    if (poll(&p, 1, 50) <= 0) continue;
    const int client = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) continue;
    {
      // Counted here rather than in the new thread: otherwise the destructor could see zero before
      // that thread had begun.
      std::lock_guard lock(mutex_);
      ++serving_;
    }
    std::thread([this, client] {
      Serve(client);
      close(client);
      // Notified with the lock held, so the destructor cannot wake and destroy idle_ while it is
      // still in use here.
      std::lock_guard lock(mutex_);
      if (--serving_ == 0) idle_.notify_all();
    }).detach();
  }
}

// mutex_ held.
Fault FaultHttpServer::DrawFault(Entry& entry, bool ranged) {
  uint64_t state = entry.seed ^ (static_cast<uint64_t>(entry.served.connections) * 0x2545F4914F6CDD1Dull);
  ++entry.served.connections;
  // With faultPercent 30, draws 0 to 29 spoil the answer and 30 to 99 leave it whole. Once the
  // budget is used up every answer is whole, so a client that keeps trying gets the file in the
  // end.
  if (entry.faultBudget <= 0 || static_cast<int>(SplitMix(state) % 100) >= entry.faultPercent) return Fault::kNone;
  const auto fault = static_cast<Fault>(1 + SplitMix(state) % (kFaultKinds - 1));
  const bool rangeOnly =
      fault == Fault::kRefuseRange || fault == Fault::kIgnoreRange || fault == Fault::kWrongContentRange;
  // A range fault drawn for a request without a range is dropped and costs no budget.
  if (rangeOnly && !ranged) return Fault::kNone;
  --entry.faultBudget;
  return fault;
}

void FaultHttpServer::Serve(int client) {
  const std::optional<std::string> head = ReadHead(client);
  if (!head) return;
  const size_t idAt = head->find(" /f/");
  std::shared_ptr<Entry> entry;
  if (idAt != std::string::npos) {
    std::lock_guard lock(mutex_);
    auto it = files_.find(std::atoi(head->c_str() + idAt + 4));
    if (it != files_.end()) entry = it->second;
  }
  if (!entry) {
    SendAll(client, "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    return;
  }
  const std::string& file = *entry->bytes;
  const int64_t size = static_cast<int64_t>(file.size());
  std::optional<int64_t> range = RangeStart(*head);
  // Answered before the draw, like the 404 above, so it neither counts as a connection nor uses
  // budget. Past this point a range starts below size, which the subtractions further down rely
  // on.
  if (range && *range >= size) {
    SendAll(client, "HTTP/1.1 416 Range Not Satisfiable\r\nContent-Range: bytes */" + std::to_string(size) +
                        "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    return;
  }
  Fault fault;
  uint64_t state;
  {
    std::lock_guard lock(mutex_);
    fault = DrawFault(*entry, range.has_value());
    state = entry->seed * 31 + static_cast<uint64_t>(entry->served.connections);
    ++entry->served.faults[static_cast<int>(fault)];
  }
  auto random = [&](uint64_t below) { return below == 0 ? 0 : SplitMix(state) % below; };

  if (fault == Fault::kStall) {
    // Before the head or part way through the body.
    if (random(2) == 0) {
      const int64_t first = range.value_or(0);
      SendAll(client, "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(size) + "\r\n\r\n");
      SendAll(client, std::string_view(file).substr(0, static_cast<size_t>(random(size - first + 1))));
    }
    // Short sleeps let the destructor cut a long stall off.
    for (int waited = 0; waited < stallMs_ && !stop_; waited += 10) Sleep(10);
    return;
  }
  if (fault == Fault::kRefuseRange) {
    static const int kStatuses[] = {403, 416, 500, 503, 404};
    const int status = kStatuses[random(5)];
    SendAll(client,
            "HTTP/1.1 " + std::to_string(status) + " No\r\nContent-Length: 5\r\nConnection: close\r\n\r\nnope!");
    return;
  }

  if (fault == Fault::kUnknownTotal) {
    // Part of what was asked, from where it was asked; only later answers can tell where the file ends.
    if (size == 0) {
      SendAll(client, "HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
      return;
    }
    const int64_t from = range.value_or(0);
    const int64_t count = 1 + static_cast<int64_t>(random(static_cast<uint64_t>(size - from)));
    SendAll(client, "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes " + std::to_string(from) + "-" +
                        std::to_string(from + count - 1) + "/*\r\nContent-Length: " + std::to_string(count) +
                        "\r\nConnection: close\r\n\r\n");
    SendAll(client, std::string_view(file).substr(static_cast<size_t>(from), static_cast<size_t>(count)));
    return;
  }
  if (fault == Fault::kRangeOn200) {
    // The whole file, with or without its length, under a range header that claims less.
    const int64_t shownLast = static_cast<int64_t>(random(static_cast<uint64_t>(std::max<int64_t>(1, size))));
    std::string lines = "Content-Range: bytes 0-" + std::to_string(shownLast) + "/" +
                        (random(2) == 0 ? std::string("*") : std::to_string(size)) + "\r\n";
    if (random(2) == 0) lines += "Content-Length: " + std::to_string(size) + "\r\n";
    if (!SendAll(client, "HTTP/1.1 200 OK\r\n" + lines + "Connection: close\r\n\r\n")) return;
    SendAll(client, file);
    return;
  }

  int status = 200;
  int64_t first = 0;
  if (range && fault != Fault::kIgnoreRange) {
    status = 206;
    first = *range;
  }
  std::string_view body = std::string_view(file).substr(static_cast<size_t>(first));
  std::string lines;
  int64_t announced = static_cast<int64_t>(body.size());
  if (status == 206) {
    int64_t shownFirst = first;
    int64_t shownTotal = size;
    if (fault == Fault::kWrongContentRange) {
      // Either another start than asked (with the bytes from there) or another total.
      if (random(2) == 0 && size > 1) {
        shownFirst = static_cast<int64_t>(random(static_cast<uint64_t>(size - 1)));
        // Skips over the start that was asked for. With size 10 and first 4 the draw is 0 to 8: 3
        // stays 3, 4 becomes 5 and 8 becomes 9.
        if (shownFirst >= first) ++shownFirst;
        shownFirst = std::min(shownFirst, size - 1);
        body = std::string_view(file).substr(static_cast<size_t>(shownFirst));
        announced = static_cast<int64_t>(body.size());
      } else {
        // Start, end and bytes still agree; just the total is 1 to 1000 too large, which the tally
        // records.
        shownTotal = size + 1 + static_cast<int64_t>(random(1000));
        std::lock_guard lock(mutex_);
        entry->served.wrongTotal = true;
      }
    }
    lines += "Content-Range: bytes " + std::to_string(shownFirst) + "-" +
             std::to_string(shownFirst + static_cast<int64_t>(body.size()) - 1) + "/" + std::to_string(shownTotal) +
             "\r\n";
  }
  if (fault == Fault::kLengthLies) {
    const int64_t delta = 1 + static_cast<int64_t>(random(1000));
    if (status == 206 && random(2) == 0) {
      announced = std::max<int64_t>(0, announced - delta);  // disagrees with Content-Range
    } else {
      announced += delta;
    }
  }
  // Without a range there is no Content-Range to contradict the length, so the lie shows only when
  // the connection closes early.
  if (!range && fault == Fault::kLengthLies && status == 200) {
    std::lock_guard lock(mutex_);
    entry->served.wholeFileLengthLie = true;
  }
  if (fault == Fault::kChunked) {
    lines += "Transfer-Encoding: chunked\r\n";
  } else {
    lines += "Content-Length: " + std::to_string(announced) + "\r\n";
  }
  if (fault == Fault::kLargeHead) {
    const size_t target = 64 * 1024 + static_cast<size_t>(random(186 * 1024));
    std::string pad;
    for (int n = 0; pad.size() < target; ++n)
      pad += "X-Padding-" + std::to_string(n) + ": " + std::string(90, 'p') + "\r\n";
    // The padding, 64 to about 250 KiB, goes first, so the headers that matter are reached only
    // after all of it.
    lines = pad + lines;
  }
  const char* reason = status == 206 ? " Partial Content" : " OK";
  if (!SendAll(client, "HTTP/1.1 " + std::to_string(status) + reason + "\r\n" + lines + "Connection: close\r\n\r\n"))
    return;

  switch (fault) {
    case Fault::kEarlyClose:
      // The draw stays below the body's size, so at least one byte is missing unless the body is
      // empty.
      SendAll(client, body.substr(0, static_cast<size_t>(random(body.size()))));
      shutdown(client, SHUT_WR);
      return;
    case Fault::kReset: {
      SendAll(client, body.substr(0, static_cast<size_t>(random(body.size()))));
      // Lingering for zero seconds makes the close that follows Serve send a reset instead of an
      // orderly end.
      const linger abort{1, 0};
      setsockopt(client, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
      return;
    }
    case Fault::kTrickle:
      // At most 40 pieces of up to 64 bytes, 2560 in all, so a longer body ends short of its
      // Content-Length.
      for (int piece = 0; piece < 40 && !body.empty(); ++piece) {
        const size_t n = std::min<size_t>(body.size(), 1 + random(64));
        if (!SendAll(client, body.substr(0, n))) return;
        body.remove_prefix(n);
        Sleep(static_cast<int>(random(3)));
      }
      return;
    case Fault::kChunked:
      while (!body.empty()) {
        // Never zero, since a chunk of size zero is what ends the body.
        const size_t n = std::min<size_t>(body.size(), 1 + random(100000));
        char size_line[32];
        std::snprintf(size_line, sizeof size_line, "%zx\r\n", n);
        if (!SendAll(client, size_line) || !SendAll(client, body.substr(0, n)) || !SendAll(client, "\r\n")) return;
        body.remove_prefix(n);
      }
      SendAll(client, "0\r\n\r\n");
      return;
    // Whole answers, and the faults already built into the head or the choice of body.
    default:
      SendAll(client, body);
      return;
  }
}

}  // namespace pictavo::soak
