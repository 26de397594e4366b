// The record of saved pictures as text: its lines, its reading in pieces (torn, edited,
// foreign, oversized), what it holds per address and folder, its compact rewrite and the
// paths it keeps.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/download/archive_lines.h"
#include "app/download/archive_paths.h"
#include "app/download/archive_reader.h"

namespace pictavo {
namespace {

std::string Header() { return ArchiveHeaderLine(); }

std::string Compact(const ArchiveEntries& entries) {
  std::string text;
  EXPECT_TRUE(entries.WriteCompact([&](std::string_view piece) {
    text += piece;
    return true;
  }));
  return text;
}

TEST(ArchiveTextTest, FieldsWithTabsNewlinesAndPercentComeBackAsTheyWent) {
  const std::string address = "http://h/a%25b\t\n\x7f\xB0\xA1.jpg";
  const std::string path = "C:\\\xE4\xB8\x8B\\x%y\r.jpg";
  const ArchiveContents contents = ParseArchive(Header() + SavedLine(address, path, 12345) +
                                                PartialLine("http://h/p", path + ".part", 7, path, "\"a\tb\"") +
                                                PartialLine("http://h/q", path + ".part2", 8, "", "W/\"x\""));
  ASSERT_TRUE(contents.ours);
  const std::vector<ArchiveEntry> saved = contents.entries.Saved(address);
  ASSERT_EQ(saved.size(), 1u);
  EXPECT_EQ(saved[0].path, path);
  EXPECT_EQ(saved[0].size, 12345);
  ASSERT_TRUE(contents.entries.Partial("http://h/p"));
  EXPECT_EQ(contents.entries.Partial("http://h/p")->target, path);
  EXPECT_EQ(contents.entries.Partial("http://h/p")->validator, "\"a\tb\"");
  ASSERT_TRUE(contents.entries.Partial("http://h/q"));
  EXPECT_EQ(contents.entries.Partial("http://h/q")->target, "");
  EXPECT_EQ(contents.entries.Partial("http://h/q")->validator, "W/\"x\"");
  const std::string line = SavedLine(address, path, 1);
  EXPECT_EQ(std::count(line.begin(), line.end(), '\t'), 3);
  EXPECT_EQ(line.find_first_of("\n\r\x7f"), line.size() - 1);
}

TEST(ArchiveTextTest, TheNewestLineAboutAnAddressInAFolderWins) {
  const std::string text = Header() + PartialLine("a", "s\\x.jpg.part", -1) + PartialLine("a", "s\\x.jpg.part", 900) +
                           PartialLine("b", "s\\y.jpg.part", 50) + SavedLine("b", "s\\y.jpg", 50) +
                           SavedLine("c", "s\\z.jpg", 1) + SavedLine("c", "S/z(1).jpg", 2) +
                           SavedLine("c", "t\\z.jpg", 3) + PartialLine("c", "s\\z(2).jpg.part", 3);
  const ArchiveContents contents = ParseArchive(text);
  EXPECT_EQ(contents.entries.Partial("a")->size, 900);
  EXPECT_FALSE(contents.entries.Partial("b"));  // its save ended it
  EXPECT_EQ(contents.entries.Saved("b").at(0).path, "s\\y.jpg");
  // One file a folder, folders compared without case and separator spelling.
  EXPECT_EQ(contents.entries.SavedIn("c", "s")->path, "S/z(1).jpg");
  EXPECT_EQ(contents.entries.SavedIn("c", "t")->size, 3);
  EXPECT_FALSE(contents.entries.SavedIn("c", "u"));
  ASSERT_EQ(contents.entries.Saved("c").size(), 2u);
  EXPECT_EQ(contents.entries.Saved("c")[0].path, "t\\z.jpg");          // the newest first
  EXPECT_EQ(contents.entries.Partial("c")->path, "s\\z(2).jpg.part");  // a later try of a saved picture
  EXPECT_EQ(contents.entries.Count(), 5u);
  EXPECT_EQ(contents.lines, 9);
  EXPECT_TRUE(contents.toAppendFirst.empty());
}

TEST(ArchiveTextTest, SpellingsOfOneAddressAreOneEntry) {
  const ArchiveContents contents = ParseArchive(Header() + SavedLine("HTTP://Host:80/%7Ea.jpg", "s\\1.jpg", 5) +
                                                SavedLine("http://host/~a.jpg", "s\\2.jpg", 6) +
                                                PartialLine("http://HOST/~a.jpg#x", "t\\3.jpg.part", 7));
  EXPECT_EQ(contents.entries.SavedCount(), 1u);
  EXPECT_EQ(contents.entries.SavedIn("http://host/~a.jpg", "s")->path, "s\\2.jpg");
  EXPECT_EQ(contents.entries.Partial("http://host/~a.jpg")->size, 7);
}

// Whatever the reading says to write first, the next line reads back whole; read in
// pieces of any size, the text reads the same.
TEST(ArchiveTextTest, ReadingTornEditedAndForeignText) {
  const std::string header = Header();
  const std::string bom = "\xEF\xBB\xBF";
  const std::string crlfHeader = std::string(kArchiveHeader) + "\r\n";
  const std::string oversized = "saved\thttp://h/" + std::string(kLongestArchiveLine, 'x') + "\tp\t1\n";
  struct Case {
    const char* what;
    std::string text;
    bool ours;
    size_t entries;
    std::string toAppendFirst;
  };
  const Case cases[] = {
      {"empty: a new archive", "", true, 0, header},
      {"a torn header", header.substr(0, 7), true, 0, header.substr(7)},
      {"header without its line end", header.substr(0, header.size() - 1), true, 0, "\n"},
      {"header cut after its CR", crlfHeader.substr(0, crlfHeader.size() - 1), true, 0, "\n"},
      {"a byte-order mark alone", bom, true, 0, header},
      {"a byte-order mark and a torn header", bom + header.substr(0, 9), true, 0, header.substr(9)},
      {"an editor's byte-order mark and CR LF",
       bom + crlfHeader + "saved\ta\tp\t5\r\n" + "part\tb\tq.part\t9\r\n" + "saved\tc\tr\t7\r\n", true, 3, ""},
      {"CR LF without a mark", crlfHeader + "saved\ta\tp\t5\r\n", true, 1, ""},
      {"CR LF lines after ours", header + SavedLine("a", "p", 5) + "saved\tb\tq\t6\r\n", true, 2, ""},
      {"a torn last line is ignored", header + SavedLine("a", "p", 5) + "saved\tb\tq\t1", true, 1, "\t\n"},
      {"a torn CR LF line", bom + crlfHeader + "saved\ta\tp\t5\r\n" + "saved\tb\tq\t1\r", true, 1, "\t\n"},
      {"a torn last line cut in its size", header + SavedLine("a", "p", 5) + SavedLine("b", "q", 123).substr(0, 12),
       true, 1, "\t\n"},
      {"a torn last line cut after a tab", header + "part\tb\tq\t", true, 0, "\t\n"},
      {"a torn part line cut in its target", header + PartialLine("b", "q.part", 5, "target.jpg").substr(0, 19), true,
       0, "\t\n"},
      {"a torn part line cut in its validator", header + PartialLine("b", "q.part", 5, "", "\"etag\"").substr(0, 20),
       true, 0, "\t\n"},
      {"garbage lines between good ones",
       header + "\x01\x02garbage\n" + SavedLine("a", "p", 5) + "saved\tx\n" + "saved\tb\tq\t-5\n" +
           "saved\tc\tr\t12x\n" + "saved\td\t%zz\t1\n" + "saved\t\tp\t1\n" + "nonsense\te\tp\t1\n" +
           "saved\tg\tp\t1\tt\n" + "part\th\tp\t1\t\n" + "part\ti\tp\t1\tt\tu\tv\n" + "part\tj\tp\t1\tt\t\n" +
           SavedLine("f", "s", 0),
       true, 2, ""},
      {"a line longer than any real one is dropped", header + oversized + SavedLine("a", "p", 5), true, 1, ""},
      {"and so is a torn one", header + SavedLine("a", "p", 5) + oversized.substr(0, oversized.size() - 5), true, 1,
       "\t\n"},
      {"someone else's file", "[\xC6\xA4\xB7\xF4\xC5\xE4\xD6\xC3]\r\n\xC0\xE0\xD0\xCD=2\r\n", false, 0, ""},
      {"another version's record", "pictavo download archive 2\n" + SavedLine("a", "p", 5), false, 0, ""},
      {"our header later in the file", "x\n" + header + SavedLine("a", "p", 5), false, 0, ""},
      {"binary garbage", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16), false, 0, ""},
      {"a cut byte-order mark", bom.substr(0, 2), false, 0, ""},
      {"a first line longer than any header", std::string(kLongestArchiveLine + 10, 'p'), false, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ArchiveContents contents = ParseArchive(c.text);
    EXPECT_EQ(contents.ours, c.ours);
    EXPECT_EQ(contents.entries.Count(), c.entries);
    EXPECT_EQ(contents.toAppendFirst, c.toAppendFirst);
    for (const size_t piece : {size_t{1}, size_t{2}, size_t{7}, size_t{4096}}) {
      ArchiveReader reader;
      for (size_t at = 0; at < c.text.size(); at += piece) reader.Add(std::string_view(c.text).substr(at, piece));
      const ArchiveContents read = reader.Finish();
      EXPECT_EQ(read.ours, c.ours) << piece;
      EXPECT_EQ(read.entries.Count(), c.entries) << piece;
      EXPECT_EQ(read.toAppendFirst, c.toAppendFirst) << piece;
      if (c.ours) {
        EXPECT_EQ(read.lines, contents.lines) << piece;
      }
    }
    if (!c.ours) continue;
    const ArchiveContents after = ParseArchive(c.text + contents.toAppendFirst + SavedLine("new", "n.jpg", 7));
    EXPECT_TRUE(after.ours);
    EXPECT_TRUE(after.entries.SavedIn("new", ""));
    EXPECT_EQ(after.entries.Count(), c.entries + 1);
  }
}

// Reading 150,000 lines about 1,000 pictures holds an entry per picture and folder; written compactly they
// read back as the same entries, parts and all, in one line each.
TEST(ArchiveTextTest, ACompactRewriteKeepsEveryEntryInALineEach) {
  std::string text = Header();
  for (int round = 0; round < 50; ++round) {
    for (int i = 0; i < 1000; ++i) {
      const std::string address = "http://h/" + std::to_string(i) + ".jpg";
      const std::string folder = "set" + std::to_string(i % 3);
      text += PartialLine(address, folder + "\\" + std::to_string(i) + ".jpg.part", -1);
      if (i % 10 == 0) {
        text += PartialLine(address, folder + "\\" + std::to_string(i) + ".jpg.part", 100 + round,
                            folder + "\\" + std::to_string(i) + ".jpg", "\"" + std::to_string(round) + "\"");
        text += "garbage\n";
      } else {
        text += SavedLine(address, folder + "\\" + std::to_string(i) + ".jpg", 1000 + i);
        text += SavedLine(address, "other\\" + std::to_string(i) + ".jpg", 2000 + i);
      }
    }
  }
  const ArchiveContents read = ParseArchive(text);
  EXPECT_EQ(read.lines, 1 + 50 * (900 * 3 + 100 * 3));
  EXPECT_EQ(read.entries.SavedCount(), 1800u);
  EXPECT_EQ(read.entries.PartialCount(), 100u);

  const ArchiveContents again = ParseArchive(Compact(read.entries));
  EXPECT_TRUE(again.ours);
  EXPECT_EQ(again.lines, 1901);
  EXPECT_EQ(again.entries.Count(), read.entries.Count());
  read.entries.ForEachSaved([&](const std::string& address, const ArchiveEntry& entry) {
    const ArchiveEntry* kept = again.entries.SavedIn(address, FolderKeyOfFile(entry.path));
    ASSERT_TRUE(kept) << address;
    EXPECT_EQ(kept->path, entry.path);
    EXPECT_EQ(kept->size, entry.size);
  });
  read.entries.ForEachPartial([&](const std::string& address, const ArchiveEntry& entry) {
    const ArchiveEntry* kept = again.entries.Partial(address);
    ASSERT_TRUE(kept) << address;
    EXPECT_EQ(kept->path, entry.path);
    EXPECT_EQ(kept->size, 149);
    EXPECT_EQ(kept->target, entry.target);
    EXPECT_EQ(kept->validator, "\"49\"");
  });
  // What a filter keeps stays whole.
  ArchiveEntries some = ParseArchive(Compact(read.entries)).entries;
  some.Filter([](const std::string&, ArchiveEntry& entry, bool saved) { return saved && entry.size % 2 == 0; });
  EXPECT_EQ(some.PartialCount(), 0u);
  EXPECT_EQ(some.SavedCount(), 800u);  // the even ones of 900 addresses in two folders
  some.ForEachSaved([&](const std::string& address, const ArchiveEntry& entry) {
    const ArchiveEntry* was = read.entries.SavedIn(address, FolderKeyOfFile(entry.path));
    ASSERT_TRUE(was) << address << " " << entry.path;
    EXPECT_EQ(was->path, entry.path);
    EXPECT_EQ(entry.size % 2, 0);
  });

  // A part of a saved picture written after it stays a part.
  ArchiveEntries both;
  both.AddSaved("a", ArchiveEntry{"s\\1.jpg", 5, {}, {}});
  both.AddPartial("a", ArchiveEntry{"s\\1(1).jpg.part", 3, {}, {}});
  const ArchiveContents bothAgain = ParseArchive(Compact(both));
  EXPECT_TRUE(bothAgain.entries.SavedIn("a", "s"));
  EXPECT_TRUE(bothAgain.entries.Partial("a"));
}

TEST(ArchivePathsTest, PathsBelowTheRecordsFolderAreKeptRelative) {
  const std::string base = "C:\\Prog\\\xED\x95\x9C";  // a folder name GBK lacks
  struct Case {
    std::string path;
    std::string kept;
    bool below;
  };
  const Case cases[] = {
      {base + "/\xE5\x8F\xAF\\1.jpg", "\xE5\x8F\xAF\\1.jpg", true},
      {"c:\\prog\\\xED\x95\x9C\\a\\b.jpg", "a\\b.jpg", true},
      {"\\\\?\\C:\\Prog\\\xED\x95\x9C\\a\\\\b.jpg", "a\\b.jpg", true},
      {base + "\\x.jpg", "x.jpg", true},
      {"C:\\Prog\\\xED\x95\x9C"
       "2\\a\\b.jpg",
       "C:\\Prog\\\xED\x95\x9C"
       "2\\a\\b.jpg",
       false},
      {"D:\\Other\\a.jpg", "D:\\Other\\a.jpg", false},
      {"\\\\?\\UNC\\server\\share\\a.jpg", "\\\\server\\share\\a.jpg", false},
      {base, base, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(PathInRecord(base, c.path), c.kept);
    EXPECT_EQ(LiesBelow(base, c.path), c.below);
    EXPECT_EQ(IsAbsolutePath(c.kept), !c.below);
    if (c.below) {
      EXPECT_EQ(LiesBelow(base, PathFromRecord(base, c.kept)), true);
    }
  }
  EXPECT_EQ(PathFromRecord(base, "a\\b.jpg"), base + "\\a\\b.jpg");
  EXPECT_EQ(PathFromRecord("D:", "a.jpg"), "D:\\a.jpg");
  EXPECT_EQ(PathFromRecord(base, "D:\\x.jpg"), "D:\\x.jpg");
  EXPECT_EQ(CleanPath("\\\\server//share\\a\\"), "\\\\server\\share\\a");
  EXPECT_EQ(CleanPath("C:\\"), "C:");

  // A save's folder meets the folder of the files it wrote, however either was spelt.
  EXPECT_EQ(FolderKey(base, base + "/\xE5\x8F\xAF"),
            FolderKeyOfFile(PathInRecord(base, base + "\\\xE5\x8F\xAF\\1.jpg")));
  EXPECT_EQ(FolderKey(base, "c:/PROG/\xED\x95\x9C/Set"), FolderKeyOfFile("set\\1.jpg"));
  EXPECT_EQ(FolderKey(base, base), FolderKeyOfFile("1.jpg"));
  EXPECT_NE(FolderKey(base, base + "\\a"), FolderKeyOfFile("a\\b\\1.jpg"));
  EXPECT_NE(FolderKey(base, base + "\\a b"), FolderKeyOfFile("a\\1.jpg"));
  EXPECT_EQ(FolderKey(base, "D:\\Other"), FolderKeyOfFile("d:\\other\\1.jpg"));
}

TEST(ArchivePathsTest, OnlyAPlainRelativePathNamesAFileBelowTheFolder) {
  const struct {
    const char* stored;
    bool below;
  } cases[] = {
      {"\xE5\x8F\xAF\\1.jpg", true},
      {"a/b.jpg.part", true},
      {"1.jpg", true},
      {"a.b\\..c.jpg", true},
      {"", false},
      {"..\\x.jpg", false},
      {"a\\..\\..\\x.jpg", false},
      {"a/../../x.jpg", false},
      {".\\x.jpg", false},
      {"a\\...\\x.jpg", false},
      {"a\\. .\\x.jpg", false},
      {"a\\\\x.jpg", false},
      {"a\\", false},
      {"C:\\x.jpg", false},
      {"C:x.jpg", false},
      {"\\x.jpg", false},
      {"\\\\?\\C:\\x.jpg", false},
      {"a\\x.jpg:stream", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(NamesFileBelow(c.stored), c.below) << c.stored;
  }
}

TEST(ArchivePathsTest, TheReaderKeepsPathsBelowItsFolderRelative) {
  const ArchiveContents contents = ParseArchive(
      Header() + SavedLine("a", "C:\\Prog\\s\\1.jpg", 5) + SavedLine("b", "C:\\Else\\s\\1.jpg", 6) +
          PartialLine("c", "C:/prog/s/2.jpg.part", 7, "C:\\Prog\\s\\2.jpg") + SavedLine("d", "s\\3.jpg", 8),
      "C:\\Prog");
  EXPECT_EQ(contents.entries.SavedIn("a", "s")->path, "s\\1.jpg");
  EXPECT_EQ(contents.entries.Saved("b").at(0).path, "C:\\Else\\s\\1.jpg");
  EXPECT_EQ(contents.entries.Partial("c")->path, "s\\2.jpg.part");
  EXPECT_EQ(contents.entries.Partial("c")->target, "s\\2.jpg");
  EXPECT_EQ(contents.entries.SavedIn("d", "s")->path, "s\\3.jpg");
}

}  // namespace
}  // namespace pictavo
