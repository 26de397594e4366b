#pragma once
// Hands work from any thread to a user-interface thread. Workers never touch a window,
// control or device context themselves: they post a task, and the task runs inside the
// UI thread's message loop. Each UI thread has one hidden message-only window for it.

#include <functional>

namespace pictavo {

using UiTask = std::function<void()>;

// Makes the calling thread run posted tasks. The first thread to call it is the program's
// UI thread, the one PostUiTask aims at. Later calls on the same thread do nothing.
void InitUiTasks();

// Ends the calling thread's task window; tasks still queued for it are dropped (and freed)
// unrun. Afterwards the next thread to call InitUiTasks is the program's UI thread.
void ShutdownUiTasks();

// Queues a task for the program's UI thread. False (and the task is dropped) when that
// thread is gone or not set up. Safe from any thread. A task that throws ends there,
// unreported, and the tasks after it still run.
bool PostUiTask(UiTask task);

// Queues a task for the given thread (a Windows thread id), which must have run
// InitUiTasks; false otherwise.
bool PostUiTaskToThread(unsigned long threadId, UiTask task);

// True when called on the program's UI thread.
bool OnUiThread();

}  // namespace pictavo
