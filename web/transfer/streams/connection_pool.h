#pragma once
// Connections opened ahead of time. Every request goes out on a connection of its own
// ("Connection: close"), but the connection need not be made when the request is due:
// while one request is answered, the next connection to the same scheme, host and port is opened
// in the background, so a batch's next picture does not wait for a handshake. Unused
// connections are closed after a short idle time, and at once on CloseAll.

#include <atomic>
#include <memory>
#include <string>

#include "web/transfer/http/http_address.h"
#include "web/transfer/streams/transfer_stream.h"

namespace pictavo {

class WorkerThreads;

class ConnectionPool {
 public:
  ConnectionPool(std::shared_ptr<WorkerThreads> workers, int idleMs);
  // Shutdown().
  ~ConnectionPool();
  ConnectionPool(const ConnectionPool&) = delete;
  ConnectionPool& operator=(const ConnectionPool&) = delete;

  // Opens one connection to the peer (its scheme, host and port; for https the handshake
  // and the certificate check too) on a worker thread, unless one is kept or on its way.
  void OpenAhead(const HttpAddress& peer, int connectTimeoutMs);
  // A connection to the peer opened ahead of time, or null when there is none. One still
  // being opened is waited for, up to timeoutMs or the stop mark. The server may have
  // closed it meanwhile: a request that gets no byte back on it is sent again on a new one.
  std::unique_ptr<TransferStream> Take(const HttpAddress& peer, int timeoutMs, const std::atomic<bool>& stop);
  // Closes every connection kept or on its way.
  void CloseAll();
  // CloseAll, and no connection is opened any more.
  void Shutdown();

 private:
  struct State;
  std::shared_ptr<State> state_;
  std::shared_ptr<WorkerThreads> workers_;
};

}  // namespace pictavo
