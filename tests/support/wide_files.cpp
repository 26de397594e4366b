/*
 * Reads and writes whole files and deletes folder trees through Win32 calls on wide paths, keeping
 * no state between calls. RemoveTree brings its path into the long form and hands it to a
 * recursive helper, which empties each folder before removing it. The helper goes on past a
 * failure and reports it in its result.
 */
#include "tests/support/wide_files.h"

#include <windows.h>

#include <gtest/gtest.h>

#include "base/kernel_handle.h"
#include "base/long_path.h"

namespace pictavo::testing {

std::string ReadFileBytes(const std::wstring& path) {
  const KernelHandle file(CreateFileW(path.c_str(), GENERIC_READ,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0,
                                      nullptr));
  if (!file) return {};
  std::string bytes;
  char block[65536];
  DWORD read = 0;
  while (ReadFile(file.get(), block, sizeof(block), &read, nullptr) && read > 0) bytes.append(block, read);
  return bytes;
}

void WriteFileBytes(const std::wstring& path, const std::string& bytes) {
  const KernelHandle file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
  // On failure ASSERT_TRUE returns from this function only; the caller runs on.
  ASSERT_TRUE(file) << "cannot create the file";
  DWORD written = 0;
  WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
}

namespace {

// path is in the long form: the shell's own delete copies paths into MAX_PATH buffers,
// and under Wine a deeper one became the working folder, whose files it then deleted.
bool RemoveLongTree(const std::wstring& path) {
  bool removed = true;
  WIN32_FIND_DATAW found{};
  const HANDLE search = FindFirstFileW((path + L"\\*").c_str(), &found);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      const std::wstring name = found.cFileName;
      if (name == L"." || name == L"..") continue;
      const std::wstring inside = path + L"\\" + name;
      // DeleteFileW refuses a read-only file, so the attribute is cleared first.
      if (found.dwFileAttributes & FILE_ATTRIBUTE_READONLY) {
        SetFileAttributesW(inside.c_str(), found.dwFileAttributes & ~FILE_ATTRIBUTE_READONLY);
      }
      if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        // The call stands before "&& removed", so that an earlier failure does not skip it.
        removed = DeleteFileW(inside.c_str()) && removed;
      } else if (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        // A folder link: RemoveDirectoryW takes away the link itself and leaves its target's
        // contents alone.
        removed = RemoveDirectoryW(inside.c_str()) && removed;
      } else {
        removed = RemoveLongTree(inside) && removed;
      }
    } while (FindNextFileW(search, &found));
    FindClose(search);
  }
  return RemoveDirectoryW(path.c_str()) && removed;
}

}  // namespace

bool RemoveTree(const std::wstring& path) {
  const std::wstring longForm = LongPathForm(path);
  if (longForm.rfind(L"\\\\?\\", 0) != 0) return false;  // not absolute
  return RemoveLongTree(longForm);
}

}  // namespace pictavo::testing
