#include "app/download/transfer_event_route.h"

namespace pictavo {
namespace {

// The service's routine has no context of its own. A call runs under the lock, so that
// a route that goes waits for a call still inside its sink.
std::mutex g_routeLock;
TransferEventSink* g_sink = nullptr;

std::string_view TextOf(intptr_t value) {
  const char* text = reinterpret_cast<const char*>(value);
  return text ? std::string_view(text) : std::string_view();
}

int Route(int code, intptr_t, intptr_t value1, intptr_t value2, intptr_t task) {
  std::lock_guard lock(g_routeLock);
  TransferEventSink* sink = g_sink;
  if (!sink || task == 0) return 0;
  switch (code) {
    case kEventTaskEnded:
      sink->OnTaskEnded(task, TaskEnd{value2 == kTaskSaved, static_cast<int64_t>(value1), value2 == kTaskHostBusy});
      break;
    case kEventHostBusy:
      sink->OnHostBusy(task, value1 >= 0 ? std::optional<int64_t>(value1) : std::nullopt);
      break;
    case kEventPublishing:
      if (value2 != 0) sink->OnPublishing(task, static_cast<int64_t>(value1), TextOf(value2));
      break;
    case kEventRetrying:
      sink->OnRetrying(task, static_cast<int>(value1));
      break;
    case kEventPartialFile:
      if (value2 != 0) sink->OnPartialFile(task, static_cast<int64_t>(value1), TextOf(value2));
      break;
    default:
      break;
  }
  return 0;  // the default everywhere: an existing file is kept and the new one renamed
}

}  // namespace

TransferEventRoute::TransferEventRoute(TransferEventSink& sink) {
  std::lock_guard lock(g_routeLock);
  g_sink = &sink;
}

TransferEventRoute::~TransferEventRoute() {
  std::lock_guard lock(g_routeLock);
  g_sink = nullptr;
}

TransferEventRoutine TransferEventRoute::Routine() { return &Route; }

}  // namespace pictavo
