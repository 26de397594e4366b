#pragma once
// The threads that fetch for the pages. Each job runs detached on a thread of its own and
// sees the group's stop mark: once the program is leaving, a job that comes back from a
// slow fetch touches nothing but what it owns and ends. No job is ever waited for longer
// than the program can afford when it leaves.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

namespace pictavo {

// Starts a function on a new thread, as std::thread does: throws std::system_error
// when no thread can be started.
using ThreadStarter = std::function<void(std::function<void()>)>;

class StopMark {
 public:
  bool Raised() const { return raised_.load(); }

 private:
  friend class Workers;
  std::atomic<bool> raised_{false};
};

class Workers {
 public:
  explicit Workers(ThreadStarter starter = {});
  ~Workers();
  Workers(const Workers&) = delete;
  Workers& operator=(const Workers&) = delete;

  // Runs job(stopMark) on a thread of its own. False when no thread could be started
  // (or the group is stopped); the job is then never run. The job may hand the mark on
  // to whatever it leaves behind (a task for the UI thread).
  // Nothing a job throws leaves its thread or ends the program: the job just ends, so it
  // must not count on its own code after a throw to tell the UI. `failed`, when given,
  // is then called on that thread, the owner's chance to post a failed result (it sees
  // the same stop mark through what it captured). What `failed` throws is dropped too.
  using Job = std::function<void(std::shared_ptr<const StopMark>)>;
  using Failed = std::function<void()>;
  bool Start(Job job, Failed failed = {});

  // Raises the stop mark and waits at most `wait` for the running jobs. True when none
  // is left running.
  bool Stop(std::chrono::milliseconds wait);

  std::shared_ptr<const StopMark> Mark() const { return shared_->mark; }
  int Running() const;

 private:
  struct Shared {
    std::shared_ptr<StopMark> mark = std::make_shared<StopMark>();
    mutable std::mutex mutex;
    std::condition_variable ended;
    int running = 0;
  };
  ThreadStarter starter_;
  std::shared_ptr<Shared> shared_;
};

}  // namespace pictavo
