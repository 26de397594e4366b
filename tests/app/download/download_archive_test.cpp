// The archive file: what one run records the next reads, and a file that cannot serve
// leaves the program working without a record.

#include <windows.h>

#include <gtest/gtest.h>

#include <functional>

#include "app/download/archive_lines.h"
#include "app/download/download_archive.h"
#include "tests/support/wide_files.h"

namespace pictavo {
namespace {

using testing::ReadFileBytes;
using testing::RemoveTree;
using testing::WriteFileBytes;

// A folder of its own under %TEMP%, named outside GBK, removed afterwards.
class ArchiveTest : public ::testing::Test {
 protected:
  // The process id and the counter keep the folders of different runs and tests apart.
  // CreateDirectoryW fails on an existing folder, so a test starts with an empty one or stops
  // here.
  void SetUp() override {
    wchar_t base[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, base);
    folder_ = std::wstring(base) + L"pictavo-archive \uD55C\uAE00 " + std::to_wstring(GetCurrentProcessId()) + L"-" +
              std::to_wstring(++counter_);
    ASSERT_TRUE(CreateDirectoryW(folder_.c_str(), nullptr)) << GetLastError();
  }
  void TearDown() override {
    // A test may have left the archive read-only, which would stop its deletion; without such a
    // file the call just fails, which is ignored.
    SetFileAttributesW(File().c_str(), FILE_ATTRIBUTE_NORMAL);
    RemoveTree(folder_);
  }
  std::wstring File() const { return folder_ + L"\\" + kDownloadArchiveFileName; }

  std::wstring folder_;
  // Static because the framework makes a new fixture object for each test; a plain member would
  // restart at 0.
  static inline int counter_ = 0;
};

TEST_F(ArchiveTest, WhatOneRunRecordsTheNextReads) {
  {
    // The inner scope ends the first archive before the second is built, so what the second knows
    // can only come from the file.
    DownloadArchive archive(folder_);
    EXPECT_TRUE(archive.Prepare());
    EXPECT_TRUE(archive.RecordPartial("http://h/1.jpg", "C:\\s\\\xE4\xB8\x80.jpg.part", -1));
    // Same address again: the later record wins, so 5000 is read back below and not -1.
    EXPECT_TRUE(archive.RecordPartial("http://h/1.jpg", "C:\\s\\\xE4\xB8\x80.jpg.part", 5000));
    EXPECT_TRUE(archive.RecordPartial("http://h/2.jpg", "C:\\s\\2.jpg.part", 7000));
    // Saving ends the partial record of that address, at once and after a reload.
    EXPECT_TRUE(archive.RecordSaved("http://h/2.jpg", "C:\\s\\2.jpg", 7000));
    EXPECT_EQ(archive.Saved("http://h/2.jpg")->size, 7000);
    EXPECT_FALSE(archive.Partial("http://h/2.jpg"));
  }
  DownloadArchive again(folder_);
  EXPECT_TRUE(again.Keeping());
  ASSERT_TRUE(again.Partial("http://h/1.jpg"));
  EXPECT_EQ(again.Partial("http://h/1.jpg")->path, "C:\\s\\\xE4\xB8\x80.jpg.part");
  EXPECT_EQ(again.Partial("http://h/1.jpg")->size, 5000);
  EXPECT_EQ(again.Saved("http://h/2.jpg")->path, "C:\\s\\2.jpg");
  EXPECT_FALSE(again.Partial("http://h/2.jpg"));
  EXPECT_FALSE(again.Saved("http://h/1.jpg"));
}

TEST_F(ArchiveTest, AfterATornLastLineTheNextLineStandsOnItsOwn) {
  // The third line stops inside its record, with no size and no line end, as a write cut short
  // would leave it.
  WriteFileBytes(File(), ArchiveHeaderLine() + SavedLine("a", "pa", 1) + "saved\tb\tp");
  {
    DownloadArchive archive(folder_);
    EXPECT_TRUE(archive.Saved("a"));
    EXPECT_FALSE(archive.Saved("b"));
    EXPECT_TRUE(archive.RecordSaved("c", "pc", 3));
  }
  // Two saved records, a and c: a tab and a newline close the torn line before c is written, so c
  // does not run into it and b stays unread.
  const ArchiveContents contents = ParseArchive(ReadFileBytes(File()));
  EXPECT_EQ(contents.saved.size(), 2u);
  EXPECT_EQ(contents.saved.at("c").path, "pc");
  // Nothing that was there is rewritten.
  EXPECT_EQ(ReadFileBytes(File()).rfind(ArchiveHeaderLine() + SavedLine("a", "pa", 1) + "saved\tb\tp\t\n", 0), 0u);
}

TEST_F(ArchiveTest, AFileThatCannotServeLeavesTheProgramWithoutARecord) {
  const std::string foreign = "[\xC6\xA4\xB7\xF4\xC5\xE4\xD6\xC3]\r\nnot an archive\r\n";
  struct Case {
    const char* what;
    std::function<void(const std::wstring& file)> prepare;
    // True only for the read-only archive: record a can still be read from it although nothing can
    // be added.
    bool readsOldRecords;
    std::string unchangedBytes;  // empty: no check
  };
  const std::string old = ArchiveHeaderLine() + SavedLine("a", "pa", 1);
  const Case cases[] = {
      {"someone else's file", [&](const std::wstring& file) { WriteFileBytes(file, foreign); }, false, foreign},
      {"a read-only archive",
       [&](const std::wstring& file) {
         WriteFileBytes(file, old);
         SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_READONLY);
       },
       true, old},
      {"a folder in the archive's place", [](const std::wstring& file) { CreateDirectoryW(file.c_str(), nullptr); },
       false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.prepare(File());
    {
      DownloadArchive archive(folder_);
      EXPECT_FALSE(archive.Prepare());
      EXPECT_FALSE(archive.Keeping());
      EXPECT_FALSE(archive.RecordSaved("b", "pb", 2));
      EXPECT_EQ(archive.Saved("a").has_value(), c.readsOldRecords);
    }
    if (!c.unchangedBytes.empty()) {
      EXPECT_EQ(ReadFileBytes(File()), c.unchangedBytes);
    }
    // Clears up after whichever case ran: the read-only bit goes first, then DeleteFileW serves
    // the two files and RemoveDirectoryW the folder; the call that does not fit simply fails.
    SetFileAttributesW(File().c_str(), FILE_ATTRIBUTE_NORMAL);
    DeleteFileW(File().c_str());
    RemoveDirectoryW(File().c_str());
  }
}

TEST(ArchiveWithoutAFolderTest, NoSettingsFolderMeansNoRecord) {
  DownloadArchive archive(L"");
  EXPECT_FALSE(archive.Prepare());
  EXPECT_FALSE(archive.RecordSaved("a", "p", 1));
}

}  // namespace
}  // namespace pictavo
