// The record of saved pictures on a disk that fills and then has room again. Alone in its
// run, since it fills a volume other tests use.

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "app/download/download_archive.h"
#include "base/kernel_handle.h"
#include "base/utf8_wide.h"
#include "tests/support/wide_files.h"

namespace pictavo {
namespace {

using testing::RemoveTree;

// A line that found no room is lost (a picture then saved is fetched again next time),
// but once the volume has room again the lines after it are kept: a full disk for a
// moment does not leave the rest of the run's pictures unrecorded. PICTAVO_SMALL_VOLUME
// names an empty folder on a small volume of its own (scripts/test mounts one).
TEST(ArchiveFullDiskTest, LinesAfterTheDiskHasRoomAgainAreKept) {
  const char* small = std::getenv("PICTAVO_SMALL_VOLUME");
  if (!small || !*small) GTEST_SKIP() << "no small volume";
  const std::wstring volume(small, small + std::strlen(small));  // "Z:\..." ASCII
  const std::wstring folder = volume + L"\\archive-" + std::to_wstring(GetCurrentProcessId());
  ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
  struct Cleanup {
    std::wstring folder;
    ~Cleanup() { RemoveTree(folder); }
  } cleanup{folder};
  const std::string set = WideToUtf8(folder) + "\\s\\";
  const std::wstring fillerPath = folder + L"\\filler";
  DownloadArchive archive(folder);
  ASSERT_TRUE(archive.RecordSaved("http://h/first.jpg", set + "first.jpg", 1));
  {
    KernelHandle filler(CreateFileW(fillerPath.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    ASSERT_TRUE(filler);
    for (DWORD block = 1 << 16; block > 0; block /= 2) {
      const std::string bytes(block, 'f');
      DWORD written = 0;
      while (WriteFile(filler.get(), bytes.data(), block, &written, nullptr) && written == block) {
        // until not even this much fits
      }
    }
  }
  // The lines go into what is left of the record's last block, then find no room.
  int lost = 0;
  for (int i = 0; i < 10000 && archive.RecordSaved("http://h/" + std::to_string(i), set + std::to_string(i), 7); ++i) {
    lost = i + 1;
  }
  EXPECT_EQ(archive.KeepingProblem(), ArchiveProblem::kDiskFull);
  ASSERT_TRUE(DeleteFileW(fillerPath.c_str()));

  EXPECT_TRUE(archive.RecordSaved("http://h/after.jpg", set + "after.jpg", 3));
  EXPECT_TRUE(archive.Keeping());
  DownloadArchive again(folder);
  EXPECT_TRUE(again.SavedIn("http://h/first.jpg", folder + L"\\s"));
  EXPECT_TRUE(again.SavedIn("http://h/" + std::to_string(lost - 1), folder + L"\\s") || lost == 0);
  EXPECT_FALSE(again.SavedIn("http://h/" + std::to_string(lost), folder + L"\\s"));
  ASSERT_TRUE(again.SavedIn("http://h/after.jpg", folder + L"\\s"));
  EXPECT_EQ(again.SavedIn("http://h/after.jpg", folder + L"\\s")->size, 3);
}

}  // namespace
}  // namespace pictavo
