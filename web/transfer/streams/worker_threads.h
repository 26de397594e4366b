#pragma once
// Threads that stay alive between jobs. Under Wine starting a thread costs milliseconds,
// and a batch starts a task and a connection for every picture: the jobs run on threads
// that have waited for them instead.

#include <functional>
#include <memory>

namespace pictavo {

class WorkerThreads {
 public:
  WorkerThreads();
  // Shutdown().
  ~WorkerThreads();
  WorkerThreads(const WorkerThreads&) = delete;
  WorkerThreads& operator=(const WorkerThreads&) = delete;

  // Runs the job on a waiting thread, or on a new one when none waits. False, and the job
  // dropped unrun, when no thread could be started or after Shutdown. The job is destroyed
  // on its thread once it has run, before WaitIdle sees it done.
  bool Run(std::function<void()> job);
  // Waits up to timeoutMs until no job runs (a job that calls this does not count);
  // true when none does.
  bool WaitIdle(int timeoutMs);
  // Refuses further jobs and waits for the threads, which run the jobs already handed
  // over first. Called from inside a job, that job's thread is left to end by itself.
  void Shutdown();

 private:
  struct State;
  static void Work(const std::shared_ptr<State>& state);
  std::shared_ptr<State> state_;
};

}  // namespace pictavo
