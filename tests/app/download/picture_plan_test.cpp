// What a set's save does with each picture, on the record's word and the disk's: skip it
// where this folder holds it, copy it from another folder of the program, continue its
// part, or fetch it.

#include <windows.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "app/download/archive_lines.h"
#include "app/download/download_archive.h"
#include "app/download/picture_plan.h"
#include "base/kernel_handle.h"
#include "base/utf8_wide.h"
#include "tests/support/wide_files.h"

namespace pictavo {
namespace {

using testing::ReadFileBytes;
using testing::RemoveTree;
using testing::WriteFileBytes;

// True for a folder as well as a file. Any failure of the query counts as absent, not just a
// missing name.
bool Exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// A program folder with two set folders: 甲, the one being saved, and 乙, another.
class PicturePlanTest : public ::testing::Test {
 protected:
  // Called by gtest before each test and again for each case of the table test, so the counter is
  // raised first and gives every call a folder of its own; the process id keeps test programs
  // running side by side apart. The parent folder comes before 甲 and 乙 because CreateDirectoryW
  // makes one level at a time, and the archive is opened last, on a folder that exists.
  void SetUp() override {
    wchar_t base[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, base);
    folder_ = std::wstring(base) + L"pictavo-plan " + std::to_wstring(GetCurrentProcessId()) + L"-" +
              std::to_wstring(++counter_);
    ASSERT_TRUE(CreateDirectoryW(folder_.c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryW(Here().c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryW(Other().c_str(), nullptr));
    archive_ = std::make_unique<DownloadArchive>(folder_);
  }
  void TearDown() override {
    // The archive is dropped before the tree is removed, so that it no longer works in a folder
    // that is going away.
    archive_.reset();
    RemoveTree(folder_);
  }
  // Joined with a forward slash, while the checks expect plans and records to name the same folder
  // with a backslash, so the tests also depend on both separators being taken as equal.
  std::wstring Here() const { return folder_ + L"/\u7532"; }
  std::wstring Other() const { return folder_ + L"/\u4E59"; }
  // A file of `size` bytes, recorded as saved from `address` (when given).
  std::string Saved(const std::wstring& folder, const std::wstring& name, size_t size, const std::string& address,
                    int64_t recordedSize = -1) {
    const std::wstring path = folder + L"\\" + name;
    // The fill letter follows from the size: 10 bytes give 'k' and 12 give 'm', so files of those
    // two sizes differ in content too.
    WriteFileBytes(path, std::string(size, static_cast<char>('a' + size % 26)));
    // Without an address the file exists but has no saved record; parts are made this way and then
    // recorded with RecordPartial. A recordedSize unlike the real one, such as 11 for 10 bytes,
    // stands for a file changed since it was saved, and a negative one means the real size.
    if (!address.empty()) {
      EXPECT_TRUE(archive_->RecordSaved(address, WideToUtf8(path),
                                        recordedSize < 0 ? static_cast<int64_t>(size) : recordedSize));
    }
    return WideToUtf8(path);
  }

  std::wstring folder_;
  std::unique_ptr<DownloadArchive> archive_;
  // Static because gtest makes a new fixture object for each test; a plain member would start
  // again at 0 and repeat the folder name.
  static inline int counter_ = 0;
};

TEST_F(PicturePlanTest, ThisFolderSkipsAnotherFolderCopiesAPartContinues) {
  struct Case {
    const char* what;
    // Run inside the loop, after SetUp has chosen a new folder, so Here() and Other() give the
    // folder of the case in hand and not the one in use when the table was built.
    std::function<void()> arrange;
    std::string address;
    bool maySkip;
    bool skip;
    bool copy;
    bool resume;
  };
  const std::string a = "http://h/a.jpg";
  const Case cases[] = {
      {"saved here, there with its size", [&] { Saved(Here(), L"1.jpg", 10, a); }, a, true, true, false, false},
      {"saved here under another spelling", [&] { Saved(Here(), L"1.jpg", 10, "HTTP://H:80/%61.jpg"); }, a, true, true,
       false, false},
      {"saved here, another size now", [&] { Saved(Here(), L"1.jpg", 10, a, 11); }, a, true, false, false, false},
      {"saved here, removed since", [&] { DeleteFileW(Utf8ToWide(Saved(Here(), L"1.jpg", 10, a)).c_str()); }, a, true,
       false, false, false},
      {"saved in another folder only", [&] { Saved(Other(), L"7.jpg", 12, a); }, a, true, false, true, false},
      {"saved here but gone, and in another folder",
       [&] {
         // Both files are recorded, then the one here is deleted while its record stays. The plan
         // has to go past the stale entry and find the 12-byte file in the other folder.
         Saved(Other(), L"7.jpg", 12, a);
         DeleteFileW(Utf8ToWide(Saved(Here(), L"1.jpg", 10, a)).c_str());
       },
       a, true, false, true, false},
      {"in another folder, another size now", [&] { Saved(Other(), L"7.jpg", 12, a, 13); }, a, true, false, false,
       false},
      {"skipping off: neither skipped nor copied",
       [&] {
         Saved(Here(), L"1.jpg", 10, a);
         Saved(Other(), L"7.jpg", 12, a);
       },
       a, false, false, false, false},
      {"a part told its size",
       [&] {
         // The 5 bytes on disk fall short of the 20 recorded for the picture, so there is
         // something to continue.
         const std::string part = Saved(Here(), L"1.jpg.part", 5, "");
         archive_->RecordPartial(a, part, 20, WideToUtf8(Here() + L"\\1.jpg"));
       },
       a, true, false, false, true},
      {"a part in another folder, and the picture saved there",
       [&] {
         // The part lies in 甲 and the whole picture in 乙. The plan gives both a copy source and a
         // part to resume: the two fields do not exclude each other.
         Saved(Other(), L"7.jpg", 12, a);
         archive_->RecordPartial(a, Saved(Here(), L"1.jpg.part", 5, ""), 20);
       },
       a, true, false, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // gtest has already called SetUp for this test, so that folder is cleared first and each case
    // starts with an empty record. The last case's folder is left to gtest's own TearDown.
    TearDown();
    SetUp();
    c.arrange();
    const PicturePlan plan = PlanFromArchive(*archive_, c.address, Here(), c.maySkip);
    EXPECT_EQ(plan.skip, c.skip);
    EXPECT_EQ(!plan.copyFrom.empty(), c.copy);
    EXPECT_EQ(!plan.resumeFrom.empty(), c.resume);
    if (c.copy) {
      // Every case that copies has 7.jpg with 12 bytes in 乙, so one expected path and size serve
      // them all.
      EXPECT_EQ(plan.copyFrom, WideToUtf8(folder_ + L"\\\u4E59\\7.jpg"));
      EXPECT_EQ(plan.copySize, 12);
    }
  }
}

TEST_F(PicturePlanTest, ASkippedPicturesLeftoverPartGoesAndAnUntoldPartIsFetchedAnew) {
  const std::string a = "http://h/a.jpg";
  Saved(Here(), L"1.jpg", 10, a);
  const std::string later = Saved(Here(), L"2.jpg.part", 3, "");
  archive_->RecordPartial(a, later, 10);
  // Planning is more than a query: the decision to skip also deletes the part recorded for the
  // same address.
  EXPECT_TRUE(PlanFromArchive(*archive_, a, Here(), true).skip);
  EXPECT_FALSE(Exists(Utf8ToWide(later)));

  const std::string b = "http://h/b.jpg";
  const std::string untold = Saved(Here(), L"3.jpg.part", 3, "");
  archive_->RecordPartial(b, untold, -1);  // written in several ranges: holes are possible
  const PicturePlan plan = PlanFromArchive(*archive_, b, Here(), true);
  EXPECT_TRUE(plan.resumeFrom.empty());
  EXPECT_FALSE(Exists(Utf8ToWide(untold)));
}

TEST_F(PicturePlanTest, APictureCopiedFromAnotherFolderIsSavedHereAndRecorded) {
  const std::string a = "http://h/a.jpg";
  Saved(Other(), L"7.jpg", 12, a);
  // The part is 9.jpg.part while the target below is 3.jpg, so its removal has to come from the
  // record and not from the target's name.
  const std::string part = Saved(Here(), L"9.jpg.part", 4, "");
  archive_->RecordPartial(a, part, 12);
  const PicturePlan plan = PlanFromArchive(*archive_, a, Here(), true);
  ASSERT_FALSE(plan.copyFrom.empty());
  const std::wstring target = Here() + L"\\3.jpg";
  ASSERT_TRUE(CopySavedPicture(*archive_, a, plan, target));
  EXPECT_EQ(ReadFileBytes(target), ReadFileBytes(Other() + L"\\7.jpg"));
  EXPECT_FALSE(Exists(target + L".part"));
  EXPECT_FALSE(Exists(Utf8ToWide(part)));  // the picture's own part is not needed now
  EXPECT_TRUE(Exists(Other() + L"\\7.jpg"));
  EXPECT_EQ(archive_->SavedIn(a, Here())->path, WideToUtf8(folder_ + L"\\\u7532\\3.jpg"));
  EXPECT_FALSE(archive_->Partial(a));
  EXPECT_TRUE(PlanFromArchive(*archive_, a, Here(), true).skip);

  // Never over a file, nor over a part of that name that is another's.
  const struct {
    const wchar_t* what;
    std::wstring existing;
  } taken[] = {{L"the picture's name", Here() + L"\\4.jpg"}, {L"its part's name", Here() + L"\\5.jpg.part"}};
  for (const auto& t : taken) {
    SCOPED_TRACE(WideToUtf8(t.what));
    WriteFileBytes(t.existing, "mine");
    // Cuts after ".jpg": 4.jpg stays as it is and 5.jpg.part becomes 5.jpg, so the second copy
    // finds its target free but the part's name taken.
    const std::wstring to = t.existing.substr(0, t.existing.find(L".jpg") + 4);
    EXPECT_FALSE(CopySavedPicture(*archive_, a, plan, to));
    EXPECT_EQ(ReadFileBytes(t.existing), "mine");
    // Still the two records, 7.jpg in 乙 and 3.jpg in 甲: a refused copy adds none.
    EXPECT_EQ(archive_->Saved(a).size(), 2u);
  }
  // A source that changed since it was planned is not copied.
  WriteFileBytes(Other() + L"\\7.jpg", "shorter");
  // The plan still says 12 bytes while the source now has 7, so the copy must fail and leave
  // neither a picture nor a part.
  EXPECT_FALSE(CopySavedPicture(*archive_, a, plan, Here() + L"\\6.jpg"));
  EXPECT_FALSE(Exists(Here() + L"\\6.jpg"));
  EXPECT_FALSE(Exists(Here() + L"\\6.jpg.part"));
}

// An edited record that names files outside the program folder, however it spells them:
// none of them is removed, continued or copied, and the picture is fetched anew.
TEST_F(PicturePlanTest, ARecordNamingFilesOutsideTheProgramFolderTouchesNone) {
  // A sibling whose path begins with the whole path of the program folder, so comparing leading
  // characters without a separator would take it for a folder inside.
  const std::wstring outside = folder_ + L" outside";
  ASSERT_TRUE(CreateDirectoryW(outside.c_str(), nullptr));
  const std::wstring file = outside + L"\\v.jpg.part";
  const std::string name = WideToUtf8(folder_.substr(folder_.find_last_of(L"\\/") + 1)) + " outside";
  const std::string absolute = WideToUtf8(file);
  const std::string spellings[] = {
      "..\\" + name + "\\v.jpg.part",
      "../" + name + "/v.jpg.part",
      "\xE7\x94\xB2\\..\\..\\" + name + "\\v.jpg.part",
      absolute,
      "\\\\?\\" + absolute,
      WideToUtf8(folder_) + "\\..\\" + name + "\\v.jpg.part",
  };
  const std::string a = "http://h/a.jpg";
  for (const std::string& spelling : spellings) {
    for (const int64_t recorded : {3, 20}) {  // shorter than the file: removed; longer: continued
      SCOPED_TRACE(spelling + " " + std::to_string(recorded));
      WriteFileBytes(file, "kept!");
      // The saved line gives 5, the very length of "kept!", so the size agrees and the file's
      // place alone must keep it from being skipped or copied.
      WriteFileBytes(folder_ + L"\\" + kDownloadArchiveFileName,
                     ArchiveHeaderLine() + SavedLine(a, spelling, 5) + PartialLine(a, spelling, recorded));
      DownloadArchive archive(folder_);
      const PicturePlan plan = PlanFromArchive(archive, a, Here(), true);
      EXPECT_FALSE(plan.skip);
      EXPECT_EQ(plan.copyFrom, "");
      EXPECT_EQ(plan.resumeFrom, "");
      EXPECT_EQ(ReadFileBytes(file), "kept!");
    }
  }
  // It lies beside folder_, not under it, so TearDown would leave it behind.
  RemoveTree(outside);
}

// The real thing: a program copying a picture from another folder, killed at moments
// spread over the copy and the picture's end. The next start copies it again, or finds it
// copied: one whole picture under its name, on record, and no part beside it.
TEST_F(PicturePlanTest, ACopyKilledAtAnyMomentIsWholeAfterTheNextStart) {
  wchar_t self[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring copier(self);
  // The copier is looked for beside the test program, whatever the current directory is.
  copier = copier.substr(0, copier.find_last_of(L"\\/") + 1) + L"picture_copier.exe";
  ASSERT_TRUE(Exists(copier));
  const std::string a = "http://h/a.jpg";
  const std::wstring source = Other() + L"\\7.jpg";
  // 48 MiB, so that the copy takes long enough for a kill to land inside it. The pattern repeats
  // every 251 bytes, which divides no power of two, so a block that is missing, zeroed or
  // misplaced shows in the comparison.
  std::string bytes(48u << 20, '\0');
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7 % 251);
  WriteFileBytes(source, bytes);
  const std::wstring record = folder_ + L"\\" + kDownloadArchiveFileName;
  const std::string start =
      ArchiveHeaderLine() + SavedLine(a, WideToUtf8(L"\u4E59\\7.jpg"), static_cast<int64_t>(bytes.size()));
  const std::wstring begun = folder_ + L"\\begun";
  archive_.reset();
  for (int round = 0; round < 16; ++round) {
    SCOPED_TRACE(round);
    RemoveTree(Here());
    ASSERT_TRUE(CreateDirectoryW(Here().c_str(), nullptr));
    WriteFileBytes(record, start);
    // A marker left from the round before would end the wait below at once.
    DeleteFileW(begun.c_str());
    // The quotes are needed because the folder's name contains a blank, and the string is not
    // const because CreateProcessW may write into its command line.
    std::wstring command = L"\"" + copier + L"\" \"" + folder_ + L"\" \"" + begun + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION started{};
    ASSERT_TRUE(CreateProcessW(copier.c_str(), command.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr,
                               nullptr, &startup, &started))
        << GetLastError();
    const KernelHandle process(started.hProcess);
    const KernelHandle thread(started.hThread);
    // Waits for the marker for 2000 turns of at least 2 ms, and stops early if the copier has
    // ended by itself. The kill then comes 0 to 30 ms later, 2 ms more in each round.
    for (int i = 0; i < 2000 && !Exists(begun) && WaitForSingleObject(process.get(), 0) == WAIT_TIMEOUT; ++i) Sleep(2);
    Sleep(static_cast<DWORD>(round * 2));
    TerminateProcess(process.get(), 9);
    // TerminateProcess returns before the process is gone; its files may be opened and judged once
    // the wait has succeeded.
    ASSERT_EQ(WaitForSingleObject(process.get(), 10000), WAIT_OBJECT_0);

    {
      DownloadArchive archive(folder_);
      const PicturePlan plan = PlanFromArchive(archive, a, Here(), true);
      // A kill after the record was written gives a skip. Otherwise the copy goes to the same
      // 1.jpg, and since it refuses names taken by others, its success shows that the killed run's
      // remains did not block it.
      if (!plan.skip) {
        EXPECT_TRUE(CopySavedPicture(archive, a, plan, Here() + L"\\1.jpg"));
      }
    }
    const std::vector<std::wstring> files = [&] {
      std::vector<std::wstring> names;
      WIN32_FIND_DATAW found{};
      const HANDLE search = FindFirstFileW((Here() + L"\\*").c_str(), &found);
      if (search == INVALID_HANDLE_VALUE) return names;
      do {
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) names.push_back(found.cFileName);
      } while (FindNextFileW(search, &found));
      FindClose(search);
      return names;
    }();
    ASSERT_EQ(files.size(), 1u) << WideToUtf8(files.empty() ? L"" : files[0] + L" " + files.back());
    EXPECT_EQ(files[0], L"1.jpg");
    // Compared inside EXPECT_TRUE so that a failure does not print 48 MiB.
    EXPECT_TRUE(ReadFileBytes(Here() + L"\\1.jpg") == bytes);
    // A new archive has to find the picture from the record on disk, not from what the one above
    // remembered.
    DownloadArchive again(folder_);
    EXPECT_TRUE(PlanFromArchive(again, a, Here(), true).skip);
  }
}

}  // namespace
}  // namespace pictavo
