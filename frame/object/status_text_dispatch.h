#pragma once
// Carries a status text from any thread to the thread that owns the frame window: the
// text travels as an owned heap copy in a message posted to a hidden message-only window
// of that thread. The poster frees the copy when posting fails; the receiver applies it
// only if the frame window still lives.
#include <windows.h>

#include <string>

namespace pictavo {

using StatusTextApplier = void (*)(HWND window, const std::string& text);

// Makes the calling thread's dispatcher once; `apply` runs on that thread for each text.
void EnsureStatusDispatcher(StatusTextApplier apply);

// False when the window's thread has no dispatcher or the post failed (the text is dropped).
bool PostStatusText(HWND window, std::string text);

}  // namespace pictavo
