#include "app/workers/workers.h"

#include <system_error>
#include <thread>
#include <utility>

namespace pictavo {
namespace {

// An exception leaving a thread's function ends the whole program.
void RunCatching(const Workers::Job& job, const std::shared_ptr<const StopMark>& mark, const Workers::Failed& failed) {
  try {
    job(mark);
    return;
  } catch (...) {
  }
  if (!failed) return;
  try {
    failed();
  } catch (...) {
  }
}

}  // namespace

Workers::Workers(ThreadStarter starter) : starter_(std::move(starter)), shared_(std::make_shared<Shared>()) {
  if (!starter_) starter_ = [](std::function<void()> run) { std::thread(std::move(run)).detach(); };
}

Workers::~Workers() { Stop(std::chrono::milliseconds(0)); }

bool Workers::Start(Job job, Failed failed) {
  if (shared_->mark->Raised()) return false;
  {
    std::lock_guard lock(shared_->mutex);
    ++shared_->running;
  }
  auto shared = shared_;
  auto undo = [&shared] {
    std::lock_guard lock(shared->mutex);
    --shared->running;
  };
  try {
    // The thread owns the group's shared part, so that it outlives the group.
    starter_([shared, job = std::move(job), failed = std::move(failed)] {
      RunCatching(job, shared->mark, failed);
      {
        std::lock_guard lock(shared->mutex);
        --shared->running;
      }
      shared->ended.notify_all();
    });
  } catch (const std::system_error&) {
    undo();
    return false;
  }
  return true;
}

bool Workers::Stop(std::chrono::milliseconds wait) {
  shared_->mark->raised_ = true;
  std::unique_lock lock(shared_->mutex);
  return shared_->ended.wait_for(lock, wait, [&] { return shared_->running == 0; });
}

int Workers::Running() const {
  std::lock_guard lock(shared_->mutex);
  return shared_->running;
}

}  // namespace pictavo
