#pragma once
// The task record the program fills for each file it hands to the transfer service,
// and the events the service reports while the task runs.

#include <cstdint>
#include <string>

namespace pictavo {

// Called on the service's threads. subject is the task or one of its connections,
// task is the service's own copy of the record (a DownloadTask*). 0 asks for the
// default action.
using TransferEventRoutine = int (*)(int code, intptr_t subject, intptr_t value1, intptr_t value2, intptr_t task);
// Receives short progress texts (GBK) about the task.
using TransferMessageRoutine = void (*)(intptr_t task, const char* text);

inline constexpr int kTransferDownloadFlag = 0x1000;

// Event codes. The comment says what value1 and value2 carry.
inline constexpr int kEventConnectionStarted = 5;  // -
inline constexpr int kEventSizeKnown = 3;          // size (-1 when the server gives none); const char* file name
inline constexpr int kEventFirstRange = 6;         // first byte; end of the range (exclusive, -1 open)
inline constexpr int kEventFurtherRange = 7;       // first byte; end of the range (exclusive)
inline constexpr int kEventBytesWritten = 16;      // byte count
inline constexpr int kEventConnectionEnded = 8;    // position reached
inline constexpr int kEventConnectionFailed = 9;   // position reached
inline constexpr int kEventFileExists = 18;        // -; the answer is one of the kExisting* values
inline constexpr int kEventTaskEnded = 4;          // bytes saved (-1 when the count does not fit); kTaskSaved or 0
// A connection's network operation failed and it waits before trying again: a retry
// takes seconds and, against a server that does not answer, goes on for many minutes,
// so the program is told in order to say why nothing arrives.
inline constexpr int kEventRetrying = 19;  // the tries failed so far (1, 2, ...); ms until the next try
// Only for a task with keepPartial: the file the bytes go to before the rename. Sent once
// the part file is open (value1 -1), and again once the size is known when the file is
// written from its first byte on in order (one connection, or a part file continued), so
// that its bytes so far can be continued (value1 the whole size). A part file never
// reported with a size is not to be continued: several connections leave holes in it
// when the program is killed.
inline constexpr int kEventPartialFile = 20;  // size or -1; const char* part path (UTF-8)
// Only for a task with hostBusyEndsTask: the host turned the task's first request away, and
// the task ends unsaved with kTaskHostBusy right after this. value1 is the wait its
// "Retry-After" asked for, at most INT32_MAX ms so that 32-bit programs see the same
// value; -1 when it gave none or none that could be read.
inline constexpr int kEventHostBusy = 21;  // ms to wait or -1; -
// The file is complete and about to take its final name: a program that keeps a record of
// saved files writes its line first, so that no file is ever under its final name without
// one, whatever ends the program between the two. Sent again with the next free name when
// another file has taken the name meanwhile; the task's end event says whether a rename
// came off (kTaskSaved; the task's localPath is then the name). The answer is ignored.
inline constexpr int kEventPublishing = 22;  // size (-1 when it does not fit); const char* final path (UTF-8)

// value2 of kEventTaskEnded: the file is complete under its final name. A byte count
// cannot tell this by itself (an empty file is saved with 0 bytes).
inline constexpr intptr_t kTaskSaved = 1;
// value2 of kEventTaskEnded after kEventHostBusy: not saved, and nothing of this task's
// went wrong; the same picture may be asked for again later.
inline constexpr intptr_t kTaskHostBusy = 2;

// The room a task leaves free on its file's volume, for the folder's other files (a
// program's record of them) and the system: a file that would leave less fails before a
// byte of it is written.
inline constexpr int64_t kKeptFreeDiskBytes = 16 * 1024 * 1024;

// How long a cancelled task may go on receiving nothing before it ends (TransferService::Cancel).
inline constexpr int kCancelQuietMs = 3000;

// Answers to kEventFileExists.
inline constexpr int kExistingRename = 0;
inline constexpr int kExistingGiveUp = 1;
inline constexpr int kExistingNameChosen = 2;  // the handler has put a new localPath into the task

// Times in milliseconds, sizes in bytes, texts GBK.
struct DownloadTask {
  int flags = 1;
  std::string url;
  // UTF-8, unlike the other texts: a path may hold characters GBK lacks. The rename
  // rule works on the bytes before the file name's first '.', which UTF-8 keeps intact.
  std::string localPath;
  std::string ftpUser = "anonymous";
  std::string ftpPassword = "pictavo@example.com";
  int maxConnections = 1;
  int speedLimit = 0;  // bytes per second for the whole task, 0 = unlimited
  int connectTimeout = 20000;
  int sendTimeout = 20000;
  int receiveTimeout = 20000;
  int stopWait = 1000;
  int blockSize = 20480;
  int uploadBlockSize = 1024;
  TransferMessageRoutine messageCallback = nullptr;
  TransferEventRoutine eventCallback = nullptr;
  std::string ftpAccount;
  int ftpTransferMode = 1;
  std::string ftpImageExtensions = ".exe|.rar|.zip|.gif|.jpg|.mp3|.rm";
  std::string proxy;    // empty: direct connection
  std::string referer;  // empty: the address up to its last "/"
  // A task that is stopped or cancelled and not saved leaves the bytes it has in its part
  // file, cut to the ones written from the first byte on without a gap, instead of
  // removing it. It is removed still when no answer told the size, when nothing from the
  // first byte on was written, when several connections left a gap, and whenever the task
  // fails (an error status, retries used up, a changed file, a write failure, no room, TLS).
  bool keepPartial = false;
  // UTF-8 path of a part file an earlier task of the same address left, and the whole size
  // it was written for. The task takes the file over as its own part file (whatever its
  // target's name; it is renamed to the target at the end) and asks for the bytes from
  // a little before its end. A 206 of that total whose repeated bytes match the file is
  // written on from the file's end, on that connection alone, so that the file stays
  // continuable. Any other answer, or a file that is empty or longer than resumeSize, is
  // started over in the same file, emptied: the whole file is fetched as by a new task.
  // The file is emptied only once the whole file's answer has come, so that a failure
  // on the way (a 5xx, a bad head, retries used up, a busy host) leaves it as it came;
  // once emptied or written it goes as a part file goes: removed when the task fails,
  // kept as far as it is continuable on a stop with keepPartial. An answer 4xx (but 408
  // and 429) to the whole file says it is gone: the part goes too. A stop or cancel before
  // that keeps it as it came with keepPartial and removes it without.
  // Empty, or no file at that path: a new part file beside the target.
  std::string resumeFrom;
  int64_t resumeSize = -1;
  // In: the validator of the answer resumeFrom's bytes came from, which the request that
  // continues it sends as "If-Range", so that a file changed on the server since comes
  // whole instead of being spliced onto the old bytes (the repeated bytes are compared
  // still). Out: before each kEventPartialFile the service puts into its own copy (the
  // event's task) the validator of the answer the part's bytes come from, for the program
  // to keep with the part: a strong ETag, else Last-Modified, else empty.
  std::string resumeValidator;
  // For a program that fetches several pictures at once and shares out the host's
  // connections itself: a host that turns the task's first request away ends the task at
  // once, without the waits and retries a lone task makes, and tells why (kEventHostBusy,
  // then kEventTaskEnded with kTaskHostBusy). Turned away means an answer 503 or 429, a
  // connection refused, reset or closed before any byte of the answer, or a connect that
  // timed out. Only the first request counts: once an answer has given the file's size,
  // every request goes on as without this, so a task never ends busy with bytes written
  // (further connections turned away give their ranges back or retry as always). A part
  // file taken over (resumeFrom) stays as it came; no file of its own is created.
  bool hostBusyEndsTask = false;
};

// What the program asks of the service for each picture it saves: five connections, 5 s
// to connect and to send, 10 s for each block to arrive, 10 KB blocks. Other fields are
// left as they are.
inline void UsePictureDownloadValues(DownloadTask& task) {
  task.flags = kTransferDownloadFlag;
  task.maxConnections = 5;
  task.connectTimeout = 5000;
  task.sendTimeout = 5000;
  task.receiveTimeout = 10000;
  task.stopWait = 1000;
  task.blockSize = 10240;
}

}  // namespace pictavo
