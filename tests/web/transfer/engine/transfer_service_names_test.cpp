// The names pictures are saved under: names GBK lacks, files already there or that
// appear meanwhile, folders past the plain path limit and targets that cannot be made.

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#endif

#include <fstream>
#include <set>
#include <string>
#include <vector>

#ifdef _WIN32
#include "base/long_path.h"
#include "tests/support/wide_files.h"
#endif
#include "tests/web/transfer/engine/transfer_service_fixture.h"

namespace pictavo::testing {
namespace {

TEST_F(TransferServiceTest, KeepsNamesGbkLacksAndRenamesBesideThem) {
  // Wine maps non-ASCII file names only under a Unix locale that glibc has installed;
  // without one no program can create such a file, so there is nothing to check.
  const fs::path probe = dir_ / u8"\u6D4B\uD55C";
  if (!std::ofstream(probe).is_open()) GTEST_SKIP() << "this environment cannot create such file names";
  fs::remove(probe);

  server_.Route("/pic.jpg", Reply::File("picture"));
  struct Case {
    const char8_t* folder;
    const char8_t* name;
    const char8_t* renamed;
  };
  const Case cases[] = {
      {u8"\u56FE", u8"\u56FE\u7247\uFF081\uFF09.jpg", u8"\u56FE\u7247\uFF081\uFF09(1).jpg"},  // 图\图片（1）.jpg
      // Korean letters, an umlaut and an emoji: none of them is in GBK.
      {u8"\uD55C\uAE00 Gr\u00F6\u00DFe \U0001F600", u8"\U0001F600 a.b.jpg", u8"\U0001F600 a(1).b.jpg"},
  };
  TransferService service(ShortWaits());
  for (const Case& c : cases) {
    const fs::path folder = dir_ / c.folder;
    fs::create_directories(folder);
    std::ofstream(folder / c.name) << "old";
    Log().Reset();
    ASSERT_TRUE(service.AddTask(Task("/pic.jpg", folder / c.name)));
    ASSERT_TRUE(Log().WaitForEnds(1));
    EXPECT_EQ(ReadFile(folder / c.renamed), "picture");
    EXPECT_EQ(ReadFile(folder / c.name), "old");
    // The partial file took the final name: nothing else is left in the folder.
    EXPECT_EQ(FilesIn(folder), (std::set<std::string>{RecordPathOf(c.name), RecordPathOf(c.renamed)}));
  }
}

TEST_F(TransferServiceTest, ExistingFilesAreNeverOverwritten) {
  server_.Route("/a.jpg", Reply::File("new"));
  std::ofstream(dir_ / "a.jpg", std::ios::binary) << "old";
  TransferService service(ShortWaits());

  // Default answer: a(1), then a(2).
  for (int round = 1; round <= 2; ++round) {
    ASSERT_TRUE(service.AddTask(Task("/a.jpg", dir_ / "a.jpg")));
    ASSERT_TRUE(Log().WaitForEnds(round));
    EXPECT_EQ(ReadFile(dir_ / ("a(" + std::to_string(round) + ").jpg")), "new");
  }
  EXPECT_EQ(Log().Count(18), 2);
  EXPECT_EQ(ReadFile(dir_ / "a.jpg"), "old");

  // Answer 1 gives the task up; answer 2 takes the name the handler put into the task.
  Log().Reset();
  Log().hook = [](const Event& e) { return e.code == 18 ? 1 : 0; };
  ASSERT_TRUE(service.AddTask(Task("/a.jpg", dir_ / "a.jpg")));
  ASSERT_TRUE(Log().WaitForEnds(1));
  EXPECT_EQ(Log().Count(9), 1);
  EXPECT_EQ(Log().Codes().back(), 4);

  Log().Reset();
  const std::string chosen = RecordPathOf(dir_ / "chosen.jpg");
  Log().hook = [&](const Event& e) {
    if (e.code != 18) return 0;
    reinterpret_cast<DownloadTask*>(e.task)->localPath = chosen;
    return 2;
  };
  ASSERT_TRUE(service.AddTask(Task("/a.jpg", dir_ / "a.jpg")));
  ASSERT_TRUE(Log().WaitForEnds(1));
  EXPECT_EQ(ReadFile(dir_ / "chosen.jpg"), "new");
  EXPECT_EQ(FilesIn(dir_), (std::set<std::string>{"a.jpg", "a(1).jpg", "a(2).jpg", "chosen.jpg"}));
}

// The name is settled again when the picture is complete: a file that took it meanwhile
// (another program, a user's copy) keeps it, and the picture takes the next free name.
TEST_F(TransferServiceTest, ANameTakenWhileDownloadingGivesTheNextFreeName) {
  const std::string picture = RandomBytes(3000, 16);
  server_.Route("/a.jpg", Reply::File(picture));
  const struct Case {
    const char* before;  // exists when the task starts ("" none)
    const char* during;  // appears once the size is known
    const char* saved;
  } cases[] = {{"", "a.jpg", "a(1).jpg"}, {"a.jpg", "a(1).jpg", "a(2).jpg"}};
  TransferService service(ShortWaits());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.saved);
    Log().Reset();
    if (*c.before) std::ofstream(dir_ / c.before) << "before";
    Log().hook = [&](const Event& e) {
      if (e.code == kEventSizeKnown) std::ofstream(dir_ / c.during) << "during";
      return 0;
    };
    ASSERT_TRUE(service.AddTask(Task("/a.jpg", dir_ / "a.jpg")));
    ASSERT_TRUE(Log().WaitForEnds(1));
    EXPECT_EQ(Log().Snapshot().back().value2, kTaskSaved);
    EXPECT_TRUE(SameBytes(ReadFile(dir_ / c.saved), picture));
    EXPECT_EQ(ReadFile(dir_ / c.during), "during");
    std::set<std::string> expected{c.during, c.saved};
    if (*c.before) expected.insert(c.before);
    EXPECT_EQ(FilesIn(dir_), expected);
    for (const std::string& name : expected) fs::remove(dir_ / name);
  }
}

// The program hears of the final name before the file has it, so that its record of
// saved files can never lag behind the disk; a name taken at the last moment is told
// again with the name the file gets.
TEST_F(TransferServiceTest, TheFinalNameIsToldBeforeTheFileHasIt) {
  const std::string picture = RandomBytes(3000, 18);
  server_.Route("/a.jpg", Reply::File(picture));
  const struct Case {
    const char* taken;  // appears once the size is known ("" none)
    std::vector<std::string> told;
  } cases[] = {{"", {"a.jpg"}}, {"a.jpg", {"a.jpg", "a(1).jpg"}}};
  TransferService service(ShortWaits());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.told.back());
    Log().Reset();
    std::vector<std::string> existedWhenTold;
    Log().hook = [&](const Event& e) {
      if (e.code == kEventSizeKnown && *c.taken) std::ofstream(dir_ / c.taken) << "taken";
      if (e.code == kEventPublishing) {
        const fs::path told(std::u8string(e.fileName.begin(), e.fileName.end()));
        if (fs::exists(told) && ReadFile(told) == picture) existedWhenTold.push_back(e.fileName);
      }
      return 0;
    };
    ASSERT_TRUE(service.AddTask(Task("/a.jpg", dir_ / "a.jpg")));
    ASSERT_TRUE(Log().WaitForEnds(1));
    EXPECT_TRUE(existedWhenTold.empty());
    const std::vector<Event> events = Log().Snapshot();
    ASSERT_GE(events.size(), c.told.size() + 1);
    for (size_t i = 0; i < c.told.size(); ++i) {
      const Event& e = events[events.size() - 1 - c.told.size() + i];
      EXPECT_EQ(e.code, kEventPublishing);
      EXPECT_EQ(e.value1, 3000);
      EXPECT_EQ(e.subject, e.task);
      EXPECT_EQ(e.fileName, RecordPathOf(dir_ / c.told[i]));
    }
    EXPECT_EQ(events.back().value2, kTaskSaved);
    EXPECT_TRUE(SameBytes(ReadFile(dir_ / c.told.back()), picture));
    for (const std::string& name : FilesIn(dir_)) fs::remove(dir_ / name);
  }
  // A task that is not saved never names a final name.
  Log().Reset();
  server_.Route("/gone.jpg", Reply::Status(404));
  ASSERT_TRUE(service.AddTask(Task("/gone.jpg", dir_ / "gone.jpg")));
  ASSERT_TRUE(Log().WaitForEnds(1));
  EXPECT_EQ(Log().Count(kEventPublishing), 0);
}

// Folders past the 260 characters of a plain Windows path: the picture is saved, beside
// a file of its name, as anywhere else.
TEST_F(TransferServiceTest, SavesIntoAFolderPastThePlainPathLimit) {
  fs::path deep = dir_;
  std::vector<fs::path> levels;
  for (int i = 0; i < 6; ++i) {
    deep /= std::string(60, static_cast<char>('a' + i));
    levels.push_back(deep);
  }
  ASSERT_GT(deep.native().size(), 300u);
#ifdef _WIN32
  for (const fs::path& level : levels) ASSERT_TRUE(CreateDirectoryW(LongPathForm(level.native()).c_str(), nullptr));
  testing::WriteFileBytes(LongPathForm((deep / "pic.jpg").native()), "old");
  auto read = [](const fs::path& path) { return testing::ReadFileBytes(LongPathForm(path.native())); };
#else
  fs::create_directories(deep);
  std::ofstream(deep / "pic.jpg") << "old";
  auto read = [](const fs::path& path) { return ReadFile(path); };
#endif
  const std::string picture = RandomBytes(50000, 18);
  server_.Route("/pic.jpg", Reply::File(picture));
  TransferService service(ShortWaits());
  ASSERT_TRUE(service.AddTask(Task("/pic.jpg", deep / "pic.jpg")));
  ASSERT_TRUE(Log().WaitForEnds(1));
  EXPECT_EQ(Log().Snapshot().back().value2, kTaskSaved);
  EXPECT_TRUE(SameBytes(read(deep / "pic(1).jpg"), picture));
  EXPECT_EQ(read(deep / "pic.jpg"), "old");
#ifdef _WIN32
  // The plain-path clean-up of the fixture cannot reach this deep.
  DeleteFileW(LongPathForm((deep / "pic.jpg").native()).c_str());
  DeleteFileW(LongPathForm((deep / "pic(1).jpg").native()).c_str());
  for (auto level = levels.rbegin(); level != levels.rend(); ++level) {
    RemoveDirectoryW(LongPathForm(level->native()).c_str());
  }
#endif
}

TEST_F(TransferServiceTest, AFileThatCannotBeCreatedEndsWithAnError) {
  server_.Route("/a.jpg", Reply::File("data"));
  TransferService service(ShortWaits());
  for (const std::string& path : {RecordPathOf(dir_ / "missing" / "a.jpg"), std::string()}) {
    Log().Reset();
    DownloadTask task = Task("/a.jpg", dir_);
    task.localPath = path;
    ASSERT_TRUE(service.AddTask(task));
    ASSERT_TRUE(Log().WaitForEnds(1));
    EXPECT_EQ(Log().Count(9), 1);
    EXPECT_EQ(Log().Codes().back(), 4);
  }
  EXPECT_TRUE(FilesIn(dir_).empty());
}

}  // namespace
}  // namespace pictavo::testing
