/*
 * Takes a snapshot of what the calling process holds and formats it as one line of text. Handles
 * and threads come from system-wide lists fetched through ntdll and filtered by process id,
 * windows from enumeration, GDI objects and menus from trying handle values, and memory from walks
 * over the address space and the heaps. The counters share no state. A system query that fails
 * gives 0, so a zero handle or thread count can mean that the figure was not available.
 */
#include "tests/app/soak/process_counts.h"

#include <windows.h>

#include <winternl.h>

#include <algorithm>
#include <vector>

namespace pictavo::testing {
namespace {

struct HandleEntry {
  ULONG ownerPid;
  BYTE objectType;
  BYTE flags;
  USHORT value;
  PVOID object;
  ACCESS_MASK access;
};

// Header of a variable-length reply: count entries follow each other in the buffer, and entries[1]
// just marks where the first one starts.
struct HandleList {
  ULONG count;
  HandleEntry entries[1];
};

constexpr int kSystemHandleInformation = 16;
// Negative when read as LONG, so the loops below have to test for it before their general status <
// 0 check, or a short buffer would count as a failure.
constexpr LONG kInfoLengthMismatch = static_cast<LONG>(0xC0000004);

using QuerySystemInformation = LONG(WINAPI*)(int, void*, ULONG, ULONG*);

QuerySystemInformation SystemQuery() {
  return reinterpret_cast<QuerySystemInformation>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQuerySystemInformation")));
}

std::size_t CountHandles(QuerySystemInformation query) {
  std::vector<unsigned char> buffer(1 << 16);
  for (;;) {
    ULONG needed = 0;
    const LONG status = query(kSystemHandleInformation, buffer.data(), static_cast<ULONG>(buffer.size()), &needed);
    if (status == kInfoLengthMismatch) {
      // Doubling guarantees progress even if needed comes back as 0, and the extra 4096 bytes
      // leave room for a list that grows between two calls. From 65536 bytes, needed = 300000
      // gives 304096, while needed = 70000 gives 131072.
      buffer.resize(std::max<std::size_t>(buffer.size() * 2, needed + 4096));
      continue;
    }
    if (status < 0) return 0;
    break;
  }
  const auto* list = reinterpret_cast<const HandleList*>(buffer.data());
  const DWORD self = GetCurrentProcessId();
  std::size_t count = 0;
  for (ULONG i = 0; i < list->count; ++i) {
    if (list->entries[i].ownerPid == self) ++count;
  }
  return count;
}

// One walk over the system's process list; NumberOfThreads of this process.
std::size_t CountThreads(QuerySystemInformation query) {
  constexpr int kSystemProcessInformation = 5;
  std::vector<unsigned char> buffer(1 << 18);
  for (;;) {
    ULONG needed = 0;
    const LONG status = query(kSystemProcessInformation, buffer.data(), static_cast<ULONG>(buffer.size()), &needed);
    if (status == kInfoLengthMismatch) {
      buffer.resize(std::max<std::size_t>(buffer.size() * 2, needed + 4096));
      continue;
    }
    if (status < 0) return 0;
    break;
  }
  const auto self = static_cast<ULONG_PTR>(GetCurrentProcessId());
  for (std::size_t at = 0;;) {
    const auto* process = reinterpret_cast<const SYSTEM_PROCESS_INFORMATION*>(buffer.data() + at);
    if (reinterpret_cast<ULONG_PTR>(process->UniqueProcessId) == self) return process->NumberOfThreads;
    if (process->NextEntryOffset == 0) return 0;
    // Entries vary in length, so the walk follows byte offsets relative to the current entry; an
    // offset of 0 marks the last one.
    at += process->NextEntryOffset;
  }
}

// A GDI handle whose high word is zero names the table entry by its index alone, whatever
// generation it is in; probing the table is cheap, as it lives in the process.
std::size_t CountGdiObjects() {
  std::size_t count = 0;
  for (ULONG_PTR index = 1; index < 0x10000; ++index) {
    if (GetObjectType(reinterpret_cast<HGDIOBJ>(index)) != 0) ++count;
  }
  return count;
}

struct WindowWalk {
  DWORD self = GetCurrentProcessId();
  std::size_t count = 0;
};

BOOL CALLBACK CountChild(HWND window, LPARAM context) {
  auto& walk = *reinterpret_cast<WindowWalk*>(context);
  DWORD owner = 0;
  // A descendant can belong to another process than its top-level window, so ownership is checked
  // again here. Returning TRUE keeps the enumeration going.
  if (GetWindowThreadProcessId(window, &owner) && owner == walk.self) ++walk.count;
  return TRUE;
}

BOOL CALLBACK CountTopLevel(HWND window, LPARAM context) {
  auto& walk = *reinterpret_cast<WindowWalk*>(context);
  DWORD owner = 0;
  if (!GetWindowThreadProcessId(window, &owner) || owner != walk.self) return TRUE;
  ++walk.count;
  EnumChildWindows(window, CountChild, context);  // every descendant, not only children
  return TRUE;
}

// Windows (top-level, message-only and all their descendants) and menus. The window
// table is shared by all processes in Wine, so windows are walked rather than probed;
// menu handles are probed by index like GDI handles.
std::size_t CountUserObjects() {
  WindowWalk walk;
  EnumWindows(CountTopLevel, reinterpret_cast<LPARAM>(&walk));
  for (HWND window = FindWindowExW(HWND_MESSAGE, nullptr, nullptr, nullptr); window;
       window = FindWindowExW(HWND_MESSAGE, window, nullptr, nullptr)) {
    // EnumWindows leaves out message-only windows, so they are fetched one after another and put
    // through the same callback, which also filters by owner and descends.
    CountTopLevel(window, reinterpret_cast<LPARAM>(&walk));
  }
  for (ULONG_PTR index = 1; index < 0x10000; ++index) {
    if (IsMenu(reinterpret_cast<HMENU>(index))) ++walk.count;
  }
  return walk.count;
}

std::size_t CountPrivateBytes() {
  std::size_t total = 0;
  MEMORY_BASIC_INFORMATION region{};
  for (auto* at = static_cast<unsigned char*>(nullptr); VirtualQuery(at, &region, sizeof region) == sizeof region;
       at = static_cast<unsigned char*>(region.BaseAddress) + region.RegionSize) {
    // Reserved address space and mapped files or images are left out; just committed private
    // regions add to the sum.
    if (region.State == MEM_COMMIT && region.Type == MEM_PRIVATE) total += region.RegionSize;
    if (region.RegionSize == 0) break;
  }
  return total;
}

std::size_t CountHeapBytes() {
  std::vector<HANDLE> heaps(64);
  DWORD count = GetProcessHeaps(static_cast<DWORD>(heaps.size()), heaps.data());
  if (count > heaps.size()) {
    heaps.resize(count);
    count = GetProcessHeaps(count, heaps.data());
  }
  std::size_t total = 0;
  for (DWORD i = 0; i < count && i < heaps.size(); ++i) {
    // The lock keeps other threads from changing the heap during the walk. The loop must not leave
    // before HeapUnlock, or those threads would stay blocked.
    if (!HeapLock(heaps[i])) continue;
    // HeapWalk starts at the beginning of the heap when the entry is zeroed, so each heap needs a
    // fresh one.
    PROCESS_HEAP_ENTRY entry{};
    while (HeapWalk(heaps[i], &entry)) {
      if (entry.wFlags & PROCESS_HEAP_ENTRY_BUSY) total += entry.cbData;
    }
    HeapUnlock(heaps[i]);
  }
  return total;
}

}  // namespace

std::string ProcessCounts::Line() const {
  return "handles " + std::to_string(handles) + ", gdi " + std::to_string(gdiObjects) + ", user " +
         std::to_string(userObjects) + ", threads " + std::to_string(threads) + ", private bytes " +
         std::to_string(privateBytes) + ", heap bytes " + std::to_string(heapBytes);
}

ProcessCounts CountProcess() {
  ProcessCounts counts;
  // Without the ntdll entry point both figures keep their default of 0. The large query buffers
  // are released when these two calls return, before memory is measured below.
  if (const auto query = SystemQuery()) {
    counts.handles = CountHandles(query);
    counts.threads = CountThreads(query);
  }
  counts.gdiObjects = CountGdiObjects();
  counts.userObjects = CountUserObjects();
  counts.privateBytes = CountPrivateBytes();
  counts.heapBytes = CountHeapBytes();
  return counts;
}

}  // namespace pictavo::testing
