// The kept queue on a disk with no room left: the write fails, the old queue stays, and
// the caller is told why. Alone in its run, since it fills a volume another test uses.

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "app/download/kept_queue_file.h"
#include "base/kernel_handle.h"
#include "tests/app/download/kept_queue_samples.h"
#include "tests/support/wide_files.h"

namespace pictavo {
namespace {

using testing::MarkedQueue;
using testing::RemoveTree;

// PICTAVO_SMALL_VOLUME names an empty folder on a small volume of its own (scripts/test
// mounts one); the test fills it and takes the room back at its end.
TEST(KeptQueueFullDiskTest, AFullDiskKeepsTheOldQueueAndSaysSo) {
  const char* small = std::getenv("PICTAVO_SMALL_VOLUME");
  if (!small || !*small) GTEST_SKIP() << "no small volume";
  const std::wstring volume(small, small + std::strlen(small));  // "Z:\..." ASCII
  const std::wstring folder = volume + L"\\kept-queue-" + std::to_wstring(GetCurrentProcessId());
  ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
  KeptQueueFile file(folder);
  file.Read();
  ASSERT_EQ(file.Write(MarkedQueue('a', 5)).result, KeptQueueWriteResult::kWritten);
  // The room goes back however the test ends: the volume is shared.
  struct Cleanup {
    std::wstring folder;
    ~Cleanup() { RemoveTree(folder); }
  } cleanup{folder};
  {
    KernelHandle filler(
        CreateFileW((folder + L"\\filler").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    ASSERT_TRUE(filler);
    const std::string block(1 << 16, 'f');
    DWORD written = 0;
    while (WriteFile(filler.get(), block.data(), static_cast<DWORD>(block.size()), &written, nullptr) && written > 0) {
      // until the volume has no room left
    }
    ASSERT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DISK_FULL));
  }
  const KeptQueueWrite written = file.Write(MarkedQueue('b', 1000));
  EXPECT_EQ(written.result, KeptQueueWriteResult::kNoRoom);
  EXPECT_FALSE(KeptQueueWriteText(written.result).empty());
  EXPECT_EQ(GetFileAttributesW((folder + L"\\" + kKeptQueueNewFileName).c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(KeptQueueFile(folder).Read().sets, MarkedQueue('a', 5));
}

}  // namespace
}  // namespace pictavo
