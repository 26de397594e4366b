#include "tests/support/wide_files.h"

#include <windows.h>

#include <gtest/gtest.h>

#include "base/kernel_handle.h"

namespace pictavo::testing {

std::string ReadFileBytes(const std::wstring& path) {
  const KernelHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, 0, nullptr));
  if (!file) return {};
  std::string bytes;
  char block[65536];
  DWORD read = 0;
  while (ReadFile(file.get(), block, sizeof(block), &read, nullptr) && read > 0) bytes.append(block, read);
  return bytes;
}

void WriteFileBytes(const std::wstring& path, const std::string& bytes) {
  const KernelHandle file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
  ASSERT_TRUE(file) << "cannot create the file";
  DWORD written = 0;
  WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
}

}  // namespace pictavo::testing
