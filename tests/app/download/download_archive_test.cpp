// The record file beside the program: what one run records the next reads, per folder;
// a moved folder keeps it; an earlier version's record is taken over once; it is read in
// the background, rewritten compactly without losing an entry, and a file that cannot
// serve leaves the program working without it, saying why.

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

#include "app/download/archive_lines.h"
#include "app/download/archive_reader.h"
#include "app/download/download_archive.h"
#include "base/utf8_wide.h"
#include "tests/support/wide_files.h"

namespace pictavo {
namespace {

using testing::ReadFileBytes;
using testing::RemoveTree;
using testing::WriteFileBytes;

std::wstring TempFolder(const std::wstring& name) {
  static int counter = 0;
  wchar_t base[MAX_PATH] = {};
  GetTempPathW(MAX_PATH, base);
  return std::wstring(base) + name + L" " + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(++counter);
}

size_t LinesOf(const std::string& text) { return static_cast<size_t>(std::count(text.begin(), text.end(), '\n')); }

// A program folder named outside GBK, with a set folder in it, and a system directory
// beside it; both removed afterwards.
class ArchiveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = TempFolder(L"pictavo-archive \uD55C\uAE00");
    former_ = TempFolder(L"pictavo-system");
    ASSERT_TRUE(CreateDirectoryW(folder_.c_str(), nullptr)) << GetLastError();
    ASSERT_TRUE(CreateDirectoryW(former_.c_str(), nullptr)) << GetLastError();
    ASSERT_TRUE(CreateDirectoryW(Set().c_str(), nullptr)) << GetLastError();
  }
  void TearDown() override {
    SetFileAttributesW(File().c_str(), FILE_ATTRIBUTE_NORMAL);
    RemoveTree(folder_);
    RemoveTree(former_);
  }
  std::wstring File() const { return folder_ + L"\\" + kDownloadArchiveFileName; }
  std::wstring FormerFile() const { return former_ + L"\\" + kDownloadArchiveFileName; }
  // The set's folder as the program names it ("/" after the program folder).
  std::wstring Set() const { return folder_ + L"/\u53EF\u7231"; }
  // A file in it, as the record gives it back.
  std::string InSet(const std::string& name) const { return WideToUtf8(folder_ + L"\\\u53EF\u7231\\") + name; }
  std::string Picture(const std::string& name, size_t bytes) const {
    WriteFileBytes(Utf8ToWide(InSet(name)), std::string(bytes, 'j'));
    return InSet(name);
  }

  std::wstring folder_;
  std::wstring former_;
};

TEST_F(ArchiveTest, WhatOneRunRecordsTheNextReadsForItsFolder) {
  const std::string elsewhere = "D:\\\xE4\xB8\x8B\\3.jpg";
  {
    DownloadArchive archive(folder_);
    EXPECT_TRUE(archive.Prepare());
    Picture("1.jpg.part", 10);  // a part whose file is gone is dropped at the next start
    EXPECT_TRUE(archive.RecordPartial("http://h/1.jpg", InSet("1.jpg.part"), -1));
    EXPECT_TRUE(archive.RecordPartial("http://h/1.jpg", InSet("1.jpg.part"), 5000, InSet("1.jpg")));
    EXPECT_TRUE(archive.RecordPartial("http://h/2.jpg", InSet("2.jpg.part"), 7000));
    EXPECT_TRUE(archive.RecordSaved("http://h/2.jpg", InSet("2.jpg"), 7000));
    EXPECT_TRUE(archive.RecordSaved("http://h/3.jpg", elsewhere, 9));
    EXPECT_EQ(archive.SavedIn("http://h/2.jpg", Set())->size, 7000);
    EXPECT_FALSE(archive.Partial("http://h/2.jpg"));
  }
  // Paths in the program folder are written relative to it.
  const std::string text = ReadFileBytes(File());
  EXPECT_NE(text.find("saved\thttp://h/2.jpg\t\xE5\x8F\xAF\xE7\x88\xB1\\2.jpg\t7000\n"), std::string::npos) << text;
  EXPECT_EQ(text.find(WideToUtf8(folder_)), std::string::npos) << text;

  DownloadArchive again(folder_);
  again.WaitUntilLoaded();
  EXPECT_TRUE(again.Keeping());
  ASSERT_TRUE(again.Partial("http://h/1.jpg"));
  EXPECT_EQ(again.Partial("http://h/1.jpg")->path, InSet("1.jpg.part"));
  EXPECT_EQ(again.Partial("http://h/1.jpg")->size, 5000);
  EXPECT_EQ(again.Partial("http://h/1.jpg")->target, InSet("1.jpg"));
  EXPECT_EQ(again.SavedIn("http://h/2.jpg", Set())->path, InSet("2.jpg"));
  EXPECT_TRUE(again.Saved("http://h/3.jpg").empty());  // outside the folder: not the record's to give
  EXPECT_FALSE(again.Partial("http://h/2.jpg"));
  EXPECT_TRUE(again.Saved("http://h/1.jpg").empty());
}

// A picture counts as in a folder only where the record names a file of that folder,
// whatever the address's spelling and the folder's.
TEST_F(ArchiveTest, ASavedPictureIsInTheFolderItWasSavedIn) {
  DownloadArchive archive(folder_);
  ASSERT_TRUE(archive.RecordSaved("HTTP://H:80/%7Ea.jpg", InSet("1.jpg"), 5));
  ASSERT_TRUE(archive.RecordSaved("http://h/~a.jpg", WideToUtf8(folder_ + L"\\other\\4.jpg"), 6));
  EXPECT_EQ(archive.SavedIn("http://h/~a.jpg", Set())->path, InSet("1.jpg"));
  EXPECT_EQ(archive.SavedIn("http://h/%7ea.jpg#x", folder_ + L"\\\u53EF\u7231\\")->size, 5);
  EXPECT_EQ(archive.SavedIn("http://h/~a.jpg", folder_ + L"/OTHER")->size, 6);
  EXPECT_FALSE(archive.SavedIn("http://h/~a.jpg", folder_ + L"\\third"));
  EXPECT_FALSE(archive.SavedIn("http://h/~a.jpg", folder_));
  EXPECT_FALSE(archive.SavedIn("http://h/~b.jpg", Set()));
  ASSERT_EQ(archive.Saved("http://h/~a.jpg").size(), 2u);
  EXPECT_EQ(archive.Saved("http://h/~a.jpg")[0].size, 6);  // the newest first
}

// The whole program folder copied elsewhere: the copy's record names the copy's pictures,
// not the ones it was copied from.
TEST_F(ArchiveTest, ACopiedProgramFolderKeepsItsRecord) {
  {
    DownloadArchive archive(folder_);
    ASSERT_TRUE(archive.RecordSaved("http://h/1.jpg", Picture("1.jpg", 3), 3));
  }
  const std::wstring copy = TempFolder(L"pictavo-copy");
  ASSERT_TRUE(CreateDirectoryW(copy.c_str(), nullptr));
  ASSERT_TRUE(CreateDirectoryW((copy + L"\\\u53EF\u7231").c_str(), nullptr));
  ASSERT_TRUE(CopyFileW(File().c_str(), (copy + L"\\" + kDownloadArchiveFileName).c_str(), TRUE));
  ASSERT_TRUE(CopyFileW(Utf8ToWide(InSet("1.jpg")).c_str(), (copy + L"\\\u53EF\u7231\\1.jpg").c_str(), TRUE));
  {
    DownloadArchive archive(copy);
    const std::optional<ArchiveEntry> saved = archive.SavedIn("http://h/1.jpg", copy + L"/\u53EF\u7231");
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->path, WideToUtf8(copy + L"\\\u53EF\u7231\\1.jpg"));
    EXPECT_FALSE(archive.SavedIn("http://h/1.jpg", Set()));
  }
  RemoveTree(copy);
}

TEST_F(ArchiveTest, AfterATornLastLineTheNextLineStandsOnItsOwn) {
  WriteFileBytes(File(), ArchiveHeaderLine() + SavedLine("http://h/a", "s\\a", 1) + "saved\thttp://h/b\tp");
  {
    DownloadArchive archive(folder_);
    EXPECT_EQ(archive.Saved("http://h/a").size(), 1u);
    EXPECT_TRUE(archive.Saved("http://h/b").empty());
    EXPECT_TRUE(archive.RecordSaved("http://h/c", InSet("c"), 3));
  }
  const ArchiveContents contents = ParseArchive(ReadFileBytes(File()));
  EXPECT_EQ(contents.entries.SavedCount(), 2u);
  EXPECT_TRUE(contents.entries.SavedIn("http://h/c", "\xE5\x8F\xAF\xE7\x88\xB1"));
  // Nothing that was there is rewritten.
  EXPECT_EQ(ReadFileBytes(File()).rfind(
                ArchiveHeaderLine() + SavedLine("http://h/a", "s\\a", 1) + "saved\thttp://h/b\tp\t\n", 0),
            0u);
}

// An editor's byte-order mark and CR LF line ends: still ours, read and added to.
TEST_F(ArchiveTest, AnEditedRecordIsStillOurs) {
  const std::string edited =
      "\xEF\xBB\xBF" + std::string(kArchiveHeader) + "\r\nsaved\thttp://h/a\t\xE5\x8F\xAF\xE7\x88\xB1\\1.jpg\t5\r\n";
  WriteFileBytes(File(), edited);
  {
    DownloadArchive archive(folder_);
    EXPECT_EQ(archive.SavedIn("http://h/a", Set())->size, 5);
    EXPECT_TRUE(archive.RecordSaved("http://h/b", InSet("2.jpg"), 6));
    EXPECT_TRUE(archive.Keeping());
  }
  EXPECT_EQ(ReadFileBytes(File()).rfind(edited, 0), 0u);
  DownloadArchive again(folder_);
  EXPECT_TRUE(again.SavedIn("http://h/a", Set()));
  EXPECT_TRUE(again.SavedIn("http://h/b", Set()));
}

TEST_F(ArchiveTest, ARecordThatCannotServeLeavesTheProgramWithoutOneAndSaysWhy) {
  const std::string foreign = "[\xC6\xA4\xB7\xF4\xC5\xE4\xD6\xC3]\r\nnot an archive\r\n";
  // Large enough to want compacting: a read-only one is not rewritten either.
  std::string old = ArchiveHeaderLine();
  for (int i = 0; i < 1500; ++i) old += PartialLine("http://h/a", "s\\a.part", i) + SavedLine("http://h/a", "s\\a", i);
  struct Case {
    const char* what;
    std::function<void(const std::wstring& file)> prepare;
    ArchiveProblem problem;
    bool readsOldRecords;
    std::string unchangedBytes;  // empty: no check
  };
  const Case cases[] = {
      {"someone else's file", [&](const std::wstring& file) { WriteFileBytes(file, foreign); },
       ArchiveProblem::kNotOurs, false, foreign},
      {"a read-only record",
       [&](const std::wstring& file) {
         WriteFileBytes(file, old);
         SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_READONLY);
       },
       ArchiveProblem::kReadOnly, true, old},
      {"a folder in the record's place", [](const std::wstring& file) { CreateDirectoryW(file.c_str(), nullptr); },
       ArchiveProblem::kUnreadable, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.prepare(File());
    {
      DownloadArchive archive(folder_);
      archive.WaitUntilLoaded();
      EXPECT_EQ(archive.KeepingProblem(), c.problem);
      EXPECT_FALSE(archive.Prepare());
      EXPECT_FALSE(archive.Keeping());
      EXPECT_FALSE(archive.RecordSaved("http://h/b", InSet("b"), 2));
      EXPECT_EQ(archive.KeepingProblem(), c.problem);  // the first cause stays the one told
      EXPECT_EQ(archive.Saved("http://h/a").empty(), !c.readsOldRecords);
      EXPECT_FALSE(archive.LoadFacts().compacted);
    }
    if (!c.unchangedBytes.empty()) {
      EXPECT_EQ(ReadFileBytes(File()), c.unchangedBytes);
    }
    SetFileAttributesW(File().c_str(), FILE_ATTRIBUTE_NORMAL);
    DeleteFileW(File().c_str());
    RemoveDirectoryW(File().c_str());
  }
}

// The record turns read-only after it was read: the first line it cannot take says so.
TEST_F(ArchiveTest, ARecordMadeReadOnlyWhileRunningIsTold) {
  DownloadArchive archive(folder_);
  ASSERT_TRUE(archive.RecordSaved("http://h/a", InSet("a"), 1));
  EXPECT_EQ(archive.KeepingProblem(), ArchiveProblem::kNone);
  DownloadArchive second(folder_);  // not yet open for appending: it asks first
  second.WaitUntilLoaded();
  SetFileAttributesW(File().c_str(), FILE_ATTRIBUTE_READONLY);
  EXPECT_FALSE(second.RecordSaved("http://h/b", InSet("b"), 2));
  EXPECT_EQ(second.KeepingProblem(), ArchiveProblem::kReadOnly);
}

TEST(ArchiveWithoutAFolderTest, NoProgramFolderMeansNoRecord) {
  DownloadArchive archive(L"");
  archive.WaitUntilLoaded();
  EXPECT_FALSE(archive.Prepare());
  EXPECT_FALSE(archive.RecordSaved("http://h/a", "C:\\p", 1));
  EXPECT_EQ(archive.KeepingProblem(), ArchiveProblem::kWriteFailed);
}

// Two programs from one folder append whole lines to one file: each line reads back.
TEST_F(ArchiveTest, TwoProgramsFromOneFolderBothAddTheirLines) {
  {
    DownloadArchive first(folder_);
    DownloadArchive second(folder_);
    for (int i = 0; i < 50; ++i) {
      ASSERT_TRUE(first.RecordSaved("http://h/a" + std::to_string(i), InSet("a" + std::to_string(i)), i));
      ASSERT_TRUE(second.RecordSaved("http://h/b" + std::to_string(i), InSet("b" + std::to_string(i)), i));
    }
  }
  const ArchiveContents contents = ParseArchive(ReadFileBytes(File()));
  EXPECT_EQ(contents.entries.SavedCount(), 100u);
  EXPECT_EQ(contents.lines, 101);  // one header
}

// Far more lines than pictures: the next start rewrites the record compactly into a new
// file that takes the old one's place, every picture and part kept.
TEST_F(ArchiveTest, ARecordOfManyMoreLinesThanPicturesIsRewrittenCompactly) {
  std::string text = ArchiveHeaderLine();
  for (int round = 0; round < 3; ++round) {
    for (int i = 0; i < 1000; ++i) {
      const std::string address = "http://h/" + std::to_string(i) + ".jpg";
      const std::string name = "\xE5\x8F\xAF\xE7\x88\xB1\\" + std::to_string(i) + ".jpg";
      text += PartialLine(address, name + ".part", -1) + PartialLine(address, name + ".part", 500);
      if (i % 100 != 0) text += SavedLine(address, name, 500 + round);
    }
  }
  text += "saved\thttp://torn";
  WriteFileBytes(File(), text);
  {
    DownloadArchive archive(folder_);
    const ArchiveLoadFacts facts = archive.LoadFacts();
    EXPECT_TRUE(facts.compacted);
    EXPECT_EQ(facts.lines, static_cast<int64_t>(LinesOf(text)) + 1);
    EXPECT_EQ(facts.entries, 990u);  // the parts' files are gone: nothing to continue
    EXPECT_TRUE(archive.RecordSaved("http://h/new.jpg", InSet("new.jpg"), 1));
  }
  const std::string compact = ReadFileBytes(File());
  EXPECT_EQ(LinesOf(compact), 992u);
  EXPECT_EQ(GetFileAttributesW((File() + L".new").c_str()), INVALID_FILE_ATTRIBUTES);
  DownloadArchive again(folder_);
  EXPECT_FALSE(again.LoadFacts().compacted);
  for (int i = 0; i < 1000; ++i) {
    const std::optional<ArchiveEntry> saved = again.SavedIn("http://h/" + std::to_string(i) + ".jpg", Set());
    EXPECT_EQ(saved.has_value(), i % 100 != 0) << i;
    if (saved) {
      EXPECT_EQ(saved->size, 502) << i;
    }
  }
  EXPECT_TRUE(again.SavedIn("http://h/new.jpg", Set()));
}

// A second program from the same folder starts while the first one has the record open
// and it wants rewriting: the rewrite waits for a start when no program has it open, so
// that the first one's next lines do not go into a file that is gone.
TEST_F(ArchiveTest, ARewriteNeverLosesTheLinesOfAProgramStillAppending) {
  {
    DownloadArchive first(folder_);
    for (int i = 0; i < 1200; ++i) ASSERT_TRUE(first.RecordSaved("http://h/1.jpg", InSet("1.jpg"), 1));
    {
      DownloadArchive second(folder_);
      EXPECT_FALSE(second.LoadFacts().compacted);
    }
    ASSERT_TRUE(first.RecordSaved("http://h/2.jpg", InSet("2.jpg"), 2));
  }
  DownloadArchive later(folder_);
  EXPECT_TRUE(later.LoadFacts().compacted);
  EXPECT_TRUE(later.SavedIn("http://h/1.jpg", Set()));
  EXPECT_TRUE(later.SavedIn("http://h/2.jpg", Set()));
}

// The new file cannot be made (a folder stands in its way): the old file stays as it was
// and serves.
TEST_F(ArchiveTest, ARewriteThatFailsLeavesTheOldRecord) {
  std::string text = ArchiveHeaderLine();
  for (int i = 0; i < 1200; ++i) text += SavedLine("http://h/a.jpg", "s\\a.jpg", i);
  WriteFileBytes(File(), text);
  ASSERT_TRUE(CreateDirectoryW((File() + L".new").c_str(), nullptr));
  {
    DownloadArchive archive(folder_);
    EXPECT_FALSE(archive.LoadFacts().compacted);
    EXPECT_TRUE(archive.Keeping());
    EXPECT_EQ(archive.Saved("http://h/a.jpg").at(0).size, 1199);
  }
  EXPECT_EQ(ReadFileBytes(File()), text);
  RemoveDirectoryW((File() + L".new").c_str());
}

// Destroyed while its reading (and the rewrite it wants) is under way: the file is left
// either as it was or rewritten whole, never cut.
TEST_F(ArchiveTest, ARecordLeftWhileBeingReadIsOldOrNewButWhole) {
  std::string text = ArchiveHeaderLine();
  for (int i = 0; i < 60000; ++i) {
    text += PartialLine("http://h/" + std::to_string(i), "s\\" + std::to_string(i) + ".part", -1) +
            SavedLine("http://h/" + std::to_string(i), "s\\" + std::to_string(i), i);
  }
  WriteFileBytes(File(), text);
  { DownloadArchive archive(folder_); }
  const std::string after = ReadFileBytes(File());
  if (after != text) {
    const ArchiveContents contents = ParseArchive(after);
    EXPECT_EQ(contents.entries.SavedCount(), 60000u);
    EXPECT_TRUE(contents.toAppendFirst.empty());
  }
}

// No record beside the program yet: the one an earlier version kept in the system
// directory gives this folder's pictures and parts, once; it stays as it was.
TEST_F(ArchiveTest, TheFormerPlacesRecordIsTakenOverOnceForThisFolderOnly) {
  const std::string folder = WideToUtf8(folder_);
  const std::string other = WideToUtf8(folder_ + L" other");
  const std::string former = ArchiveHeaderLine() +
                             SavedLine("http://h/1.jpg", folder + "/\xE5\x8F\xAF\xE7\x88\xB1\\1.jpg", 5) +
                             SavedLine("http://h/1.jpg", other + "/\xE5\x8F\xAF\xE7\x88\xB1\\1.jpg", 6) +
                             SavedLine("http://h/2.jpg", other + "\\x\\2.jpg", 7) +
                             PartialLine("http://h/3.jpg", folder + "\\\xE5\x8F\xAF\xE7\x88\xB1\\3.jpg.part", 8) +
                             SavedLine("HTTP://h/4.jpg", "\\\\?\\" + folder + "\\x\\4.jpg", 9);
  WriteFileBytes(FormerFile(), former);
  WriteFileBytes(Utf8ToWide(InSet("3.jpg.part")), "part");
  {
    DownloadArchive archive(folder_, former_);
    EXPECT_TRUE(archive.LoadFacts().tookOver);
    EXPECT_EQ(archive.SavedIn("http://h/1.jpg", Set())->size, 5);
    EXPECT_EQ(archive.Saved("http://h/1.jpg").size(), 1u);
    EXPECT_TRUE(archive.Saved("http://h/2.jpg").empty());
    EXPECT_EQ(archive.Partial("http://h/3.jpg")->path, InSet("3.jpg.part"));
    EXPECT_EQ(archive.SavedIn("http://h/4.jpg", folder_ + L"\\x")->size, 9);
  }
  EXPECT_EQ(ReadFileBytes(FormerFile()), former);
  const std::string taken = ReadFileBytes(File());
  EXPECT_EQ(LinesOf(taken), 4u) << taken;
  EXPECT_EQ(taken.find(folder), std::string::npos) << taken;  // relative, so that the folder can move

  // Read once: what the former record says later is not taken.
  WriteFileBytes(FormerFile(), former + SavedLine("http://h/5.jpg", folder + "\\x\\5.jpg", 1));
  DownloadArchive again(folder_, former_);
  EXPECT_FALSE(again.LoadFacts().tookOver);
  EXPECT_TRUE(again.Saved("http://h/5.jpg").empty());
  EXPECT_EQ(again.SavedIn("http://h/1.jpg", Set())->size, 5);
}

TEST_F(ArchiveTest, WithoutAFormerRecordNothingIsWrittenUntilTheFirstPicture) {
  WriteFileBytes(FormerFile(), "[\xC6\xA4\xB7\xF4]\r\n");  // not ours: nothing to take
  DownloadArchive archive(folder_, former_);
  EXPECT_FALSE(archive.LoadFacts().tookOver);
  EXPECT_TRUE(archive.Keeping());
  EXPECT_EQ(GetFileAttributesW(File().c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_TRUE(archive.RecordSaved("http://h/1.jpg", InSet("1.jpg"), 1));
  EXPECT_EQ(ReadFileBytes(File()).rfind(ArchiveHeaderLine(), 0), 0u);
}

// A kill between a part's rename to its picture's name and the saved line: the next start
// finds the picture saved, where nothing else can have put that file.
TEST_F(ArchiveTest, APartRenamedJustBeforeAKillIsFoundSavedOnTheNextStart) {
  struct Case {
    const char* what;
    std::string address;
    std::string line;
    std::function<void()> disk;
    bool saved;
    bool partKept;
  };
  const std::string set = "\xE5\x8F\xAF\xE7\x88\xB1\\";
  const Case cases[] = {
      {"renamed to its target", "http://h/1.jpg",
       PartialLine("http://h/1.jpg", set + "1.jpg.part", 40, set + "1(1).jpg"), [&] { Picture("1(1).jpg", 40); }, true,
       false},
      {"renamed, the target told by the part's name", "http://h/2.jpg",
       PartialLine("http://h/2.jpg", set + "2.jpg.part3", 41), [&] { Picture("2.jpg", 41); }, true, false},
      {"a file of another size", "http://h/3.jpg", PartialLine("http://h/3.jpg", set + "3.jpg.part", 42, set + "3.jpg"),
       [&] { Picture("3.jpg", 41); }, false, false},
      {"a part never told its size", "http://h/4.jpg",
       PartialLine("http://h/4.jpg", set + "4.jpg.part", -1, set + "4.jpg"), [&] { Picture("4.jpg", 43); }, false,
       false},
      {"a file another picture's line names", "http://h/5.jpg",
       SavedLine("http://h/other.jpg", set + "5.jpg", 44) +
           PartialLine("http://h/5.jpg", set + "5.jpg.part", 44, set + "5.jpg"),
       [&] { Picture("5.jpg", 44); }, false, false},
      {"the part still there", "http://h/6.jpg", PartialLine("http://h/6.jpg", set + "6.jpg.part", 45, set + "6.jpg"),
       [&] { Picture("6.jpg.part", 20); }, false, true},
  };
  std::string text = ArchiveHeaderLine();
  for (const Case& c : cases) {
    text += c.line;
    c.disk();
  }
  WriteFileBytes(File(), text);
  for (int run = 0; run < 2; ++run) {  // the second run reads what the first wrote
    DownloadArchive archive(folder_);
    EXPECT_EQ(archive.LoadFacts().recovered, run == 0 ? 2u : 0u);
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      EXPECT_EQ(archive.SavedIn(c.address, Set()).has_value(), c.saved);
      EXPECT_EQ(archive.Partial(c.address).has_value(), c.partKept);
    }
  }
}

}  // namespace
}  // namespace pictavo
