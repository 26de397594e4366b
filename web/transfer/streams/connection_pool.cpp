#include "web/transfer/streams/connection_pool.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "web/transfer/streams/worker_threads.h"

namespace pictavo {

// Shared with the jobs that open the connections, which may outlive the pool by the time
// a connect attempt takes to notice the stop.
struct ConnectionPool::State {
  struct Spare {
    HttpAddress peer;                        // scheme, host and port; the path is not used
    std::unique_ptr<TransferStream> stream;  // set once connected; taken away by Take
    bool connected = false;
    std::atomic<bool> cancel{false};
  };

  explicit State(int idleMs) : idleMs(idleMs) {}

  // mutex held
  // An http stream cannot serve https, nor the other way round.
  std::vector<std::shared_ptr<Spare>>::iterator Find(const HttpAddress& peer) {
    return std::find_if(spares.begin(), spares.end(), [&](const std::shared_ptr<Spare>& s) {
      return s->peer.secure == peer.secure && s->peer.host == peer.host && s->peer.port == peer.port;
    });
  }
  void Remove(const std::shared_ptr<Spare>& spare) {
    spares.erase(std::remove(spares.begin(), spares.end(), spare), spares.end());
  }

  const int idleMs;
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::shared_ptr<Spare>> spares;  // at most one per host and port
  bool shutDown = false;
};

ConnectionPool::ConnectionPool(std::shared_ptr<WorkerThreads> workers, int idleMs)
    : state_(std::make_shared<State>(idleMs)), workers_(std::move(workers)) {}

ConnectionPool::~ConnectionPool() { Shutdown(); }

void ConnectionPool::OpenAhead(const HttpAddress& peer, int connectTimeoutMs) {
  auto spare = std::make_shared<State::Spare>();
  spare->peer = peer;
  {
    std::lock_guard lock(state_->mutex);
    if (state_->shutDown || state_->Find(peer) != state_->spares.end()) return;
    state_->spares.push_back(spare);
  }
  std::shared_ptr<State> state = state_;
  auto open = [state, spare, connectTimeoutMs] {
    auto stream = std::make_unique<TransferStream>();
    const NetResult result = stream->Connect(spare->peer, connectTimeoutMs, spare->cancel);
    std::unique_lock lock(state->mutex);
    if (result != NetResult::kOk || spare->cancel) {
      state->Remove(spare);
      state->changed.notify_all();
      return;  // the stream closes as it goes
    }
    spare->stream = std::move(stream);
    spare->connected = true;
    state->changed.notify_all();
    // Kept for a while; taken, cancelled, or closed when the time is up.
    state->changed.wait_for(lock, std::chrono::milliseconds(state->idleMs),
                            [&] { return !spare->stream || spare->cancel; });
    stream = std::move(spare->stream);
    state->Remove(spare);
    state->changed.notify_all();
  };
  bool started = false;
  try {
    started = workers_->Run(open);
  } catch (...) {
  }
  if (!started) {
    std::lock_guard lock(state_->mutex);
    state_->Remove(spare);
  }
}

std::unique_ptr<TransferStream> ConnectionPool::Take(const HttpAddress& peer, int timeoutMs,
                                                     const std::atomic<bool>& stop) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  std::unique_ptr<TransferStream> stream;
  {
    std::unique_lock lock(state_->mutex);
    for (;;) {
      auto it = state_->Find(peer);
      if (it == state_->spares.end()) return nullptr;
      const std::shared_ptr<State::Spare> spare = *it;
      if (spare->connected) {
        stream = std::move(spare->stream);
        state_->Remove(spare);
        state_->changed.notify_all();  // its job lets go of it
        break;
      }
      if (stop || std::chrono::steady_clock::now() >= deadline) return nullptr;
      // Steps short enough to notice the stop mark, as every wait of a connection does.
      state_->changed.wait_for(lock, std::chrono::milliseconds(kStopCheckMs));
    }
  }
  return stream;
}

void ConnectionPool::CloseAll() {
  std::vector<std::unique_ptr<TransferStream>> closing;
  {
    std::lock_guard lock(state_->mutex);
    for (const std::shared_ptr<State::Spare>& spare : state_->spares) {
      spare->cancel = true;
      if (spare->stream) closing.push_back(std::move(spare->stream));
    }
    state_->spares.clear();
    state_->changed.notify_all();
  }
}

void ConnectionPool::Shutdown() {
  {
    std::lock_guard lock(state_->mutex);
    state_->shutDown = true;
  }
  CloseAll();
}

}  // namespace pictavo
