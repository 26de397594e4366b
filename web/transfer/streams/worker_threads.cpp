#include "web/transfer/streams/worker_threads.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace pictavo {

// Shared with the threads, so that a thread left to end by itself still finds it.
struct WorkerThreads::State {
  std::mutex mutex;
  std::condition_variable wake;  // a job came, or the end
  std::condition_variable done;  // a job has ended
  std::deque<std::function<void()>> jobs;
  std::vector<std::thread> threads;
  int waiting = 0;     // threads waiting for a job
  int unfinished = 0;  // jobs queued or running
  bool stopping = false;

  bool IsWorker(std::thread::id id) const {
    return std::any_of(threads.begin(), threads.end(), [id](const std::thread& t) { return t.get_id() == id; });
  }
};

void WorkerThreads::Work(const std::shared_ptr<State>& state) {
  std::unique_lock lock(state->mutex);
  for (;;) {
    ++state->waiting;
    state->wake.wait(lock, [&] { return state->stopping || !state->jobs.empty(); });
    --state->waiting;
    if (state->jobs.empty()) return;  // stopping, and nothing left to run
    std::function<void()> job = std::move(state->jobs.front());
    state->jobs.pop_front();
    lock.unlock();
    try {
      job();
    } catch (...) {
      // A job says how it failed through its own results; the thread carries on.
    }
    job = nullptr;  // what it holds goes before the job counts as done
    lock.lock();
    --state->unfinished;
    state->done.notify_all();
  }
}

WorkerThreads::WorkerThreads() : state_(std::make_shared<State>()) {}

WorkerThreads::~WorkerThreads() { Shutdown(); }

bool WorkerThreads::Run(std::function<void()> job) {
  std::lock_guard lock(state_->mutex);
  if (state_->stopping) return false;
  state_->jobs.push_back(std::move(job));
  ++state_->unfinished;
  if (state_->waiting >= static_cast<int>(state_->jobs.size())) {
    state_->wake.notify_one();
    return true;
  }
  try {
    state_->threads.reserve(state_->threads.size() + 1);
    std::shared_ptr<State> state = state_;
    state_->threads.emplace_back([state] { Work(state); });
  } catch (...) {
    state_->jobs.pop_back();
    --state_->unfinished;
    return false;
  }
  return true;
}

bool WorkerThreads::WaitIdle(int timeoutMs) {
  std::unique_lock lock(state_->mutex);
  const int own = state_->IsWorker(std::this_thread::get_id()) ? 1 : 0;
  return state_->done.wait_for(lock, std::chrono::milliseconds(std::max(0, timeoutMs)),
                               [&] { return state_->unfinished <= own; });
}

void WorkerThreads::Shutdown() {
  std::vector<std::thread> threads;
  {
    std::lock_guard lock(state_->mutex);
    state_->stopping = true;
    threads = std::move(state_->threads);
    state_->threads.clear();
    state_->wake.notify_all();
  }
  for (std::thread& t : threads) {
    if (t.get_id() == std::this_thread::get_id()) {
      t.detach();
    } else {
      t.join();
    }
  }
}

}  // namespace pictavo
