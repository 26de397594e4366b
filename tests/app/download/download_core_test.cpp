// The download archive's lines and the queue's status texts.

#include <gtest/gtest.h>

#include <string>

#include "app/download/archive_lines.h"
#include "app/download/queue_status.h"

namespace pictavo {
namespace {

std::string Header() { return ArchiveHeaderLine(); }

// Line breaks, tabs, percent signs, control bytes and GBK bytes in both fields must survive
// writing and parsing. The address also holds a ready-made "%20", which has to come back as those
// three characters and not as a space.
TEST(ArchiveLinesTest, FieldsWithTabsNewlinesAndPercentComeBackAsTheyWent) {
  const std::string address = "http://h/a b%20\t\n\x7f\xB0\xA1.jpg";
  const std::string path = "C:\\\xE4\xB8\x8B\\x%y\r.jpg";
  const ArchiveContents contents = ParseArchive(Header() + SavedLine(address, path, 12345));
  ASSERT_TRUE(contents.ours);
  ASSERT_EQ(contents.saved.count(address), 1u);
  EXPECT_EQ(contents.saved.at(address).path, path);
  EXPECT_EQ(contents.saved.at(address).size, 12345);
  // The only raw line break in the whole line is the one that ends it. The carriage return in the
  // path and the 0x7F in the address must therefore be written in escaped form.
  EXPECT_EQ(SavedLine(address, path, 1).find_first_of("\n\r\x7f"), SavedLine(address, path, 1).size() - 1);
}

TEST(ArchiveLinesTest, TheNewestLineAboutAnAddressWinsAndASaveEndsItsPart) {
  // Lines are applied in file order. For "a" the size goes from -1 to 900, and for "b" the save
  // removes the earlier partial entry. For "c" the second save replaces the first, and the partial
  // line after it stands beside the saved entry without removing it.
  const std::string text = Header() + PartialLine("a", "x.jpg.part", -1) + PartialLine("a", "x.jpg.part", 900) +
                           PartialLine("b", "y.jpg.part", 50) + SavedLine("b", "y.jpg", 50) +
                           SavedLine("c", "z.jpg", 1) + SavedLine("c", "z(1).jpg", 2) +
                           PartialLine("c", "z(2).jpg.part", 3);
  const ArchiveContents contents = ParseArchive(text);
  EXPECT_EQ(contents.partial.at("a").size, 900);
  EXPECT_EQ(contents.partial.count("b"), 0u);
  EXPECT_EQ(contents.saved.at("b").path, "y.jpg");
  EXPECT_EQ(contents.saved.at("c").path, "z(1).jpg");
  EXPECT_EQ(contents.partial.at("c").path, "z(2).jpg.part");  // a later try of a saved picture
  EXPECT_TRUE(contents.toAppendFirst.empty());
}

TEST(ArchiveLinesTest, TornAndDamagedText) {
  const std::string header = Header();
  struct Case {
    const char* what;
    std::string text;
    bool ours;
    size_t saved;
    // What has to be written to the file before the next line, so that the next line starts on its
    // own. It is empty when the text already ends cleanly or belongs to another program.
    std::string toAppendFirst;
  };
  // A torn last line gets a tab as well as a line end. "saved b q 123" cut to "saved b q 12" would
  // otherwise read back as a complete line with size 12, while the extra tab keeps it from
  // parsing. Among the garbage lines only "a" and "f" count, so a size of 0 is valid, but a
  // negative size, "12x", a bad percent escape and an empty address are not.
  const Case cases[] = {
      {"empty: a new archive", "", true, 0, header},
      {"a torn header", header.substr(0, 7), true, 0, header.substr(7)},
      {"header without its line end", header.substr(0, header.size() - 1), true, 0, "\n"},
      {"a torn last line is ignored", header + SavedLine("a", "p", 5) + "saved\tb\tq\t1", true, 1, "\t\n"},
      {"a torn last line cut in its size", header + SavedLine("a", "p", 5) + SavedLine("b", "q", 123).substr(0, 12),
       true, 1, "\t\n"},
      {"a torn last line cut after a tab", header + "part\tb\tq\t", true, 0, "\t\n"},
      {"garbage lines between good ones",
       header + "\x01\x02garbage\n" + SavedLine("a", "p", 5) + "saved\tx\n" + "saved\tb\tq\t-5\n" +
           "saved\tc\tr\t12x\n" + "saved\td\t%zz\t1\n" + "saved\t\tp\t1\n" + "nonsense\te\tp\t1\n" +
           SavedLine("f", "s", 0),
       true, 2, ""},
      {"someone else's file", "[皮肤配置]\n类型=2\n", false, 0, ""},
      {"binary garbage", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16), false, 0, ""},
  };
  for (const Case& c : cases) {
    const ArchiveContents contents = ParseArchive(c.text);
    EXPECT_EQ(contents.ours, c.ours) << c.what;
    EXPECT_EQ(contents.saved.size(), c.saved) << c.what;
    EXPECT_EQ(contents.toAppendFirst, c.toAppendFirst) << c.what;
    // What is appended next must start a line of its own that reads back.
    if (c.ours) {
      const ArchiveContents after = ParseArchive(c.text + contents.toAppendFirst + SavedLine("new", "n.jpg", 7));
      EXPECT_EQ(after.saved.count("new"), 1u) << c.what;
      // Exactly one more entry proves that the repair did not bring the torn line to life.
      EXPECT_EQ(after.saved.size(), c.saved + 1) << c.what;
    }
  }
}

TEST(QueueStatusTest, TextsForOneSetAndForAQueue) {
  struct Case {
    QueueCounts counts;
    int setPosition;
    std::wstring count;
    std::wstring end;
  };
  // The counts are sets, pictures saved, pictures failed, pictures skipped and sets failed, in
  // that order. The end text names the set and picture totals once there are several sets or a set
  // has failed, so {1, 0, 0, 0, 1} uses the long form. Failures appear in the end text but not in
  // the running count.
  const Case cases[] = {
      {{1, 3, 0, 0, 0}, 1, L"提示：已下载3张", L"提示：下载已完成！"},
      {{1, 2, 1, 0, 0}, 1, L"提示：已下载2张", L"提示：下载已完成！1张下载失败"},
      {{1, 2, 0, 4, 0}, 1, L"提示：已下载2张，跳过4张", L"提示：下载已完成！跳过4张"},
      {{1, 2, 3, 4, 0}, 1, L"提示：已下载2张，跳过4张", L"提示：下载已完成！3张下载失败，跳过4张"},
      {{0, 0, 0, 0, 0}, 1, L"提示：已下载0张", L"提示：下载已完成！"},
      {{20, 5, 0, 0, 0}, 2, L"提示：第2/20套，已下载5张", L"提示：下载已完成！共20套，已下载5张"},
      {{3, 9, 2, 1, 1}, 3, L"提示：第3/3套，已下载9张，跳过1张",
       L"提示：下载已完成！共3套，已下载9张，2张下载失败，1套获取失败，跳过1张"},
      {{1, 0, 0, 0, 1}, 1, L"提示：已下载0张", L"提示：下载已完成！共1套，已下载0张，1套获取失败"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(QueueCountText(c.counts, c.setPosition), c.count);
    EXPECT_EQ(QueueEndText(c.counts), c.end);
  }
  EXPECT_EQ(QueueNoRoomText({3, 7, 2, 0, 0}), L"提示：磁盘空间不足，下载已停止！已下载7张，2张下载失败");
}

}  // namespace
}  // namespace pictavo
