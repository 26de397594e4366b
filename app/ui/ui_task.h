#pragma once
// Hands work from any thread to the user-interface thread. Workers never touch a
// window, control or device context themselves: they post a task, and the task runs
// inside the UI thread's message loop.

#include <functional>

namespace pictavo {

using UiTask = std::function<void()>;

// Creates the hidden message-only window that receives the tasks. Call once on the UI
// thread before the first PostUiTask; later calls do nothing.
void InitUiTasks();

// Destroys that window; tasks still queued are dropped (and freed) unrun.
void ShutdownUiTasks();

// Queues a task for the UI thread. Returns false (and drops the task) when the UI
// thread is gone or not set up. Safe from any thread.
bool PostUiTask(UiTask task);

// True when called on the thread that ran InitUiTasks.
bool OnUiThread();

}  // namespace pictavo
