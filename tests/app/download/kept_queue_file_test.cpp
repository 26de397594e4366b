// The kept queue's file: what one run writes the next reads; a write killed at any
// moment leaves the old queue or the new one; a file that cannot take a new queue keeps
// the one it has, and the caller is told.

#include <windows.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/download/kept_queue.h"
#include "app/download/kept_queue_file.h"
#include "base/kernel_handle.h"
#include "tests/app/download/kept_queue_samples.h"
#include "tests/support/wide_files.h"

namespace pictavo {
namespace {

using testing::MarkedQueue;
using testing::ReadFileBytes;
using testing::RemoveTree;
using testing::WriteFileBytes;

bool Exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// A folder of its own under %TEMP%, named outside GBK, removed afterwards.
class KeptQueueFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    wchar_t base[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, base);
    folder_ = std::wstring(base) + L"pictavo-queue \uD55C\uAE00 " + std::to_wstring(GetCurrentProcessId()) + L"-" +
              std::to_wstring(++counter_);
    ASSERT_TRUE(CreateDirectoryW(folder_.c_str(), nullptr)) << GetLastError();
  }
  void TearDown() override {
    SetFileAttributesW(File().c_str(), FILE_ATTRIBUTE_NORMAL);
    RemoveTree(folder_);
  }
  std::wstring File() const { return folder_ + L"\\" + kKeptQueueFileName; }
  std::wstring NewFile() const { return folder_ + L"\\" + kKeptQueueNewFileName; }
  KeptQueue ReadAgain() const { return KeptQueueFile(folder_).Read(); }

  std::wstring folder_;
  static inline int counter_ = 0;
};

TEST_F(KeptQueueFileTest, WhatOneRunWritesTheNextReads) {
  const std::vector<KeptSet> first = MarkedQueue('a', 20);
  const std::vector<KeptSet> second = MarkedQueue('b', 3);
  {
    KeptQueueFile file(folder_);
    const KeptQueue none = file.Read();
    EXPECT_EQ(none.problem, KeptQueueProblem::kNone);
    EXPECT_TRUE(none.sets.empty());
    const KeptQueueWrite written = file.Write(first);
    EXPECT_EQ(written.result, KeptQueueWriteResult::kWritten);
    EXPECT_EQ(written.keptSets, first.size());
  }
  KeptQueueFile file(folder_);
  const KeptQueue kept = file.Read();
  EXPECT_EQ(kept.problem, KeptQueueProblem::kNone);
  EXPECT_EQ(kept.sets, first);
  EXPECT_EQ(file.Write(second).result, KeptQueueWriteResult::kWritten);
  EXPECT_EQ(ReadAgain().sets, second);
  EXPECT_EQ(ReadFileBytes(File()), EncodeKeptQueue(second));
  EXPECT_FALSE(Exists(NewFile()));
}

// What a kill leaves at each moment of a write: a new file begun, half written, or whole
// but not yet in the kept one's place. The next read finds the old queue and clears
// the leftover, and the next write goes through.
TEST_F(KeptQueueFileTest, AWriteCutAtAnyMomentLeavesTheOldQueue) {
  const std::vector<KeptSet> old = MarkedQueue('a', 10);
  const std::string next = EncodeKeptQueue(MarkedQueue('b', 12));
  const std::string leftovers[] = {"", next.substr(0, next.size() / 2), next};
  for (const std::string& leftover : leftovers) {
    SCOPED_TRACE(leftover.size());
    ASSERT_EQ(KeptQueueFile(folder_).Write(old).result, KeptQueueWriteResult::kWritten);
    WriteFileBytes(NewFile(), leftover);
    KeptQueueFile file(folder_);
    const KeptQueue kept = file.Read();
    EXPECT_EQ(kept.problem, KeptQueueProblem::kNone);
    EXPECT_EQ(kept.sets, old);
    EXPECT_FALSE(Exists(NewFile()));
    EXPECT_EQ(file.Write(MarkedQueue('c', 2)).result, KeptQueueWriteResult::kWritten);
    EXPECT_EQ(ReadAgain().sets, MarkedQueue('c', 2));
  }
  // The first write of all, cut: nothing was kept yet.
  DeleteFileW(File().c_str());
  WriteFileBytes(NewFile(), next);
  EXPECT_TRUE(ReadAgain().sets.empty());
  EXPECT_FALSE(Exists(NewFile()));
}

// The real thing: a program that writes two queues in turn, killed at moments spread
// over its writes. Each time the file holds one of the two whole.
TEST_F(KeptQueueFileTest, AWriterKilledAtAnyMomentLeavesOneQueueOrTheOther) {
  wchar_t self[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring writer(self);
  writer = writer.substr(0, writer.find_last_of(L"\\/") + 1) + L"kept_queue_writer.exe";
  ASSERT_TRUE(Exists(writer));
  const std::vector<KeptSet> first = MarkedQueue('a', 1000);
  const std::vector<KeptSet> second = MarkedQueue('b', 999);
  const std::string start = EncodeKeptQueue(MarkedQueue('s', 1));
  for (int round = 0; round < 12; ++round) {
    SCOPED_TRACE(round);
    WriteFileBytes(File(), start);
    std::wstring command = L"\"" + writer + L"\" \"" + folder_ + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION started{};
    ASSERT_TRUE(CreateProcessW(writer.c_str(), command.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr,
                               nullptr, &startup, &started))
        << GetLastError();
    const KernelHandle process(started.hProcess);
    const KernelHandle thread(started.hThread);
    // Once it has written, a wait that lands somewhere else in its cycle each round.
    for (int i = 0; i < 1000 && ReadFileBytes(File()) == start; ++i) Sleep(5);
    ASSERT_NE(ReadFileBytes(File()), start) << "the writer never wrote";
    Sleep(static_cast<DWORD>((round * 7) % 40));
    TerminateProcess(process.get(), 1);
    ASSERT_EQ(WaitForSingleObject(process.get(), 10000), WAIT_OBJECT_0);

    const KeptQueue kept = ReadAgain();
    EXPECT_EQ(kept.problem, KeptQueueProblem::kNone);
    EXPECT_TRUE(kept.sets == first || kept.sets == second) << kept.sets.size() << " sets";
    EXPECT_FALSE(Exists(NewFile()));
  }
}

TEST_F(KeptQueueFileTest, AFileThatCannotTakeANewQueueKeepsTheOneItHas) {
  const std::string old = EncodeKeptQueue(MarkedQueue('a', 3));
  struct Case {
    const char* what;
    std::function<void()> prepare;
    KeptQueueProblem read;
    size_t setsRead;
    KeptQueueWriteResult write;
    bool unchanged;  // the file's bytes as they were
  };
  const Case cases[] = {
      {"a read-only file",
       [&] {
         WriteFileBytes(File(), old);
         SetFileAttributesW(File().c_str(), FILE_ATTRIBUTE_READONLY);
       },
       KeptQueueProblem::kNone, 3, KeptQueueWriteResult::kCannotWrite, true},
      {"a folder where the new file goes",
       [&] {
         WriteFileBytes(File(), old);
         CreateDirectoryW(NewFile().c_str(), nullptr);
       },
       KeptQueueProblem::kNone, 3, KeptQueueWriteResult::kCannotWrite, true},
      {"another version's queue", [&] { WriteFileBytes(File(), "pictavo download queue 2\r\nwhatever it holds\r\n"); },
       KeptQueueProblem::kOtherVersion, 0, KeptQueueWriteResult::kNotReplaced, true},
      {"someone else's file", [&] { WriteFileBytes(File(), "[\xC6\xA4\xB7\xF4]\r\n"); }, KeptQueueProblem::kNotOurs, 0,
       KeptQueueWriteResult::kNotReplaced, true},
      {"a folder in the file's place", [&] { CreateDirectoryW(File().c_str(), nullptr); },
       KeptQueueProblem::kUnreadable, 0, KeptQueueWriteResult::kNotReplaced, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.prepare();
    const std::string before = ReadFileBytes(File());
    KeptQueueFile file(folder_);
    const KeptQueue kept = file.Read();
    EXPECT_EQ(kept.problem, c.read);
    EXPECT_EQ(kept.sets.size(), c.setsRead);
    const KeptQueueWrite written = file.Write(MarkedQueue('b', 2));
    EXPECT_EQ(written.result, c.write);
    EXPECT_EQ(written.keptSets, 0u);
    if (c.unchanged) {
      EXPECT_EQ(ReadFileBytes(File()), before);
    }
    EXPECT_EQ(KeptQueueWriteText(written.result).empty(), c.write == KeptQueueWriteResult::kNotReplaced);
    SetFileAttributesW(File().c_str(), FILE_ATTRIBUTE_NORMAL);
    DeleteFileW(File().c_str());
    RemoveDirectoryW(File().c_str());
    RemoveDirectoryW(NewFile().c_str());
  }
  // No folder to keep it in at all.
  KeptQueueFile nowhere(folder_ + L"\\missing");
  EXPECT_TRUE(nowhere.Read().sets.empty());
  EXPECT_EQ(nowhere.Write(MarkedQueue('b', 2)).result, KeptQueueWriteResult::kCannotWrite);
}

// A file too long to be any queue of ours is read up to the bound, and says so.
TEST_F(KeptQueueFileTest, AHugeFileIsReadUpToItsBound) {
  std::vector<KeptSet> sets = MarkedQueue('a', 1);
  sets[0].title.append(2000, 'x');
  std::string line = EncodeKeptQueue(sets);
  line = line.substr(line.find('\n') + 1);
  line = line.substr(0, line.find('\n') + 1);
  std::string text = std::string(kKeptQueueHeader) + "\n";
  while (text.size() <= static_cast<size_t>(kLargestKeptQueueFile)) text += line;
  WriteFileBytes(File(), text);
  const KeptQueue kept = ReadAgain();
  EXPECT_EQ(kept.problem, KeptQueueProblem::kTooMany);
  EXPECT_EQ(kept.sets.size(), (static_cast<size_t>(kLargestKeptQueueFile) - kKeptQueueHeader.size() - 1) / line.size());
  EXPECT_TRUE(kept.mayReplace);
}

}  // namespace
}  // namespace pictavo
