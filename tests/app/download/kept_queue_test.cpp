// The kept queue's text: what is written reads back as it was, and a text that someone
// cut, edited or wrote with another version reads as what of it is sound, saying what
// was wrong.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/download/archive_lines.h"
#include "app/download/kept_queue.h"

namespace pictavo {
namespace {

KeptSet Set(std::string title, std::string folder, KeptSetState state, int total, int saved) {
  KeptSet set;
  set.title = std::move(title);
  set.address = "http://127.0.0.1:8931/qqtouxiang/nvsheng/" + std::to_string(total * 7 + saved) + ".html";
  set.folder = std::move(folder);
  set.state = state;
  set.total = total;
  set.saved = saved;
  return set;
}

// Every state; titles with the bytes that the line format must escape.
std::vector<KeptSet> SampleQueue() {
  std::vector<KeptSet> sets = {
      Set("\xE5\x8F\xAF\xE7\x88\xB1 Girl 2012", "\xE5\x8F\xAF\xE7\x88\xB1", KeptSetState::kSaving, 12, 5),
      Set("tab\there, line\nend, cr\r, 100% \x01\x7F", "a%b", KeptSetState::kWaiting, 0, 0),
      Set("", "", KeptSetState::kFetchingPage, 0, 0),
      Set("\xF0\x9F\x98\x80 emoji", "\xED\x95\x9C\xEA\xB8\x80", KeptSetState::kDone, 3, 3),
      Set("failed", "f", KeptSetState::kFailed, 10, 2),
      Set("stopped", "s", KeptSetState::kStopped, 10, 1),
  };
  sets[4].failed = 8;
  sets[5].skipped = 4;
  sets[5].failed = 1;
  sets[5].address = "https://h/%E4%B8%80 x.html";
  sets[0].firstNumber = 13;  // numbered on from "开始下载"'s running number
  return sets;
}

TEST(KeptQueueTest, WhatIsWrittenReadsBackAsItWas) {
  const std::vector<KeptSet> sets = SampleQueue();
  size_t written = 0;
  const std::string text = EncodeKeptQueue(sets, &written);
  EXPECT_EQ(written, sets.size());
  const KeptQueue queue = DecodeKeptQueue(text);
  EXPECT_EQ(queue.problem, KeptQueueProblem::kNone);
  EXPECT_TRUE(queue.mayReplace);
  EXPECT_EQ(queue.sets, sets);
  // One line a set between the header and the end line, whatever the titles hold.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), static_cast<long>(sets.size() + 2));
  EXPECT_EQ(text.find('\r'), std::string::npos);

  // As an editor may save it: a byte order mark, CR LF, no line end after the last line.
  std::string edited = "\xEF\xBB\xBF";
  for (const char c : text) edited += c == '\n' ? std::string("\r\n") : std::string(1, c);
  edited.resize(edited.size() - 2);
  const KeptQueue fromEditor = DecodeKeptQueue(edited);
  EXPECT_EQ(fromEditor.problem, KeptQueueProblem::kNone);
  EXPECT_EQ(fromEditor.sets, sets);

  const KeptQueue none = DecodeKeptQueue(EncodeKeptQueue({}));
  EXPECT_EQ(none.problem, KeptQueueProblem::kNone);
  EXPECT_TRUE(none.sets.empty());
}

TEST(KeptQueueTest, ASetThatCouldNotBeReadBackIsNotWritten) {
  std::vector<KeptSet> sets = SampleQueue();
  KeptSet upward = sets[0];
  upward.folder = "..";
  KeptSet overCounted = sets[0];
  overCounted.failed = 8;  // 5 saved + 8 failed of 12
  KeptSet noAddress = sets[0];
  noAddress.address = "";
  KeptSet gbkTitle = sets[0];
  gbkTitle.title = "\xBF\xC9\xB0\xAE";  // the site's GBK, not converted
  sets.insert(sets.begin() + 1, {upward, overCounted, noAddress, gbkTitle});
  size_t written = 0;
  const KeptQueue queue = DecodeKeptQueue(EncodeKeptQueue(sets, &written));
  EXPECT_EQ(written, SampleQueue().size());
  EXPECT_EQ(queue.problem, KeptQueueProblem::kNone);
  EXPECT_EQ(queue.sets, SampleQueue());
}

TEST(KeptQueueTest, CutEditedAndForeignTexts) {
  const std::vector<KeptSet> sets = SampleQueue();
  const std::string whole = EncodeKeptQueue(sets);
  const std::string header = std::string(kKeptQueueHeader) + "\n";
  const std::string end = "end\t" + std::to_string(sets.size()) + "\n";
  const std::string lines = whole.substr(header.size(), whole.size() - header.size() - end.size());
  const std::string firstLine = lines.substr(0, lines.find('\n') + 1);
  const std::string good = "waiting\t0\t0\t0\t0\thttp://h/1.html\tx\tt\n";
  const auto withLine = [&](const std::string& line) { return header + good + line + good + "end\t3\n"; };
  struct Case {
    const char* what;
    std::string text;
    KeptQueueProblem problem;
    size_t sets;
    size_t damagedLines;
    bool mayReplace;
  };
  const Case cases[] = {
      {"empty", "", KeptQueueProblem::kTorn, 0, 0, true},
      {"a cut header", header.substr(0, 9), KeptQueueProblem::kTorn, 0, 0, true},
      {"the header alone", header, KeptQueueProblem::kTorn, 0, 0, true},
      {"cut in a set's line", header + lines.substr(0, lines.size() - 9), KeptQueueProblem::kTorn, sets.size() - 1, 0,
       true},
      {"cut after a set's line", header + lines, KeptQueueProblem::kTorn, sets.size(), 0, true},
      {"cut in the end line", whole.substr(0, whole.size() - 2), KeptQueueProblem::kTorn, sets.size(), 0, true},
      {"a line taken out", header + lines.substr(firstLine.size()) + end, KeptQueueProblem::kDamaged, sets.size() - 1,
       0, true},
      {"a line added after the end", whole + firstLine, KeptQueueProblem::kDamaged, sets.size(), 0, true},
      {"an unknown state", withLine("paused\t0\t0\t0\t0\thttp://h/2.html\tx\tt\n"), KeptQueueProblem::kDamaged, 2, 1,
       true},
      {"a signed count", withLine("saving\t+5\t0\t0\t0\thttp://h/2.html\tx\tt\n"), KeptQueueProblem::kDamaged, 2, 1,
       true},
      {"more ended than listed", withLine("saving\t5\t3\t2\t1\thttp://h/2.html\tx\tt\n"), KeptQueueProblem::kDamaged, 2,
       1, true},
      {"a count past any set", withLine("saving\t1000001\t0\t0\t0\thttp://h/2.html\tx\tt\n"),
       KeptQueueProblem::kDamaged, 2, 1, true},
      {"a file address", withLine("waiting\t0\t0\t0\t0\tfile:///C:/Windows/win.ini\tx\tt\n"),
       KeptQueueProblem::kDamaged, 2, 1, true},
      {"a folder above the program's", withLine("waiting\t0\t0\t0\t0\thttp://h/2.html\t..\tt\n"),
       KeptQueueProblem::kDamaged, 2, 1, true},
      {"a folder path", withLine("waiting\t0\t0\t0\t0\thttp://h/2.html\t..\\..\\Windows\tt\n"),
       KeptQueueProblem::kDamaged, 2, 1, true},
      {"a folder on another drive", withLine("waiting\t0\t0\t0\t0\thttp://h/2.html\tD:x\tt\n"),
       KeptQueueProblem::kDamaged, 2, 1, true},
      {"an escaped separator in the folder", withLine("waiting\t0\t0\t0\t0\thttp://h/2.html\ta%2Fb\tt\n"),
       KeptQueueProblem::kDamaged, 2, 1, true},
      {"a title that is no UTF-8", withLine("waiting\t0\t0\t0\t0\thttp://h/2.html\tx\t\xBF\xC9\n"),
       KeptQueueProblem::kDamaged, 2, 1, true},
      {"a broken escape", withLine("waiting\t0\t0\t0\t0\thttp://h/2.html\tx\t50%\n"), KeptQueueProblem::kDamaged, 2, 1,
       true},
      {"a field too few", withLine("waiting\t0\t0\t0\thttp://h/2.html\tx\tt\n"), KeptQueueProblem::kDamaged, 2, 1,
       true},
      {"a field too many", withLine("waiting\t0\t0\t0\t0\thttp://h/2.html\tx\tt\tu\n"), KeptQueueProblem::kDamaged, 2,
       1, true},
      {"a first number of 0", withLine("waiting\t0\t0\t0\t0\thttp://h/2.html\tx\tt\t0\n"), KeptQueueProblem::kDamaged,
       2, 1, true},
      {"two fields too many", withLine("waiting\t0\t0\t0\t0\thttp://h/2.html\tx\tt\t3\t4\n"),
       KeptQueueProblem::kDamaged, 2, 1, true},
      {"another version", "pictavo download queue 2\n" + lines + end, KeptQueueProblem::kOtherVersion, 0, 0, false},
      {"the archive", ArchiveHeaderLine() + SavedLine("http://h/1.jpg", "C:\\p\\1.jpg", 5), KeptQueueProblem::kNotOurs,
       0, 0, false},
      {"zeros", std::string(4096, '\0'), KeptQueueProblem::kNotOurs, 0, 0, false},
      {"a header with more after it", std::string(kKeptQueueHeader) + " beta\n" + lines + end,
       KeptQueueProblem::kNotOurs, 0, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const KeptQueue queue = DecodeKeptQueue(c.text);
    EXPECT_EQ(queue.problem, c.problem);
    EXPECT_EQ(queue.sets.size(), c.sets);
    EXPECT_EQ(queue.damagedLines, c.damagedLines);
    EXPECT_EQ(queue.mayReplace, c.mayReplace);
    if (c.problem != KeptQueueProblem::kNone) {
      EXPECT_EQ(KeptQueueProblemText(queue).rfind(L"提示：", 0), 0u);
    }
    // Whatever was read is sound: written again, it reads back whole.
    const KeptQueue again = DecodeKeptQueue(EncodeKeptQueue(queue.sets));
    EXPECT_EQ(again.problem, KeptQueueProblem::kNone);
    EXPECT_EQ(again.sets, queue.sets);
  }
}

// The folder is made as it is read: a name the program never gives a set's folder (a
// device, a trailing dot or blank, the kept queue's own new file) is no folder of ours.
// Seen: a kept folder "pictavo_queue.txt.new" made a folder of that name, and every later
// write of the queue failed, so that the sets saved since came back at the next start.
TEST(KeptQueueTest, AFolderNameThatNoSetIsGivenIsNotRead) {
  const std::string header = std::string(kKeptQueueHeader) + "\n";
  const std::string good = "waiting\t0\t0\t0\t0\thttp://h/1.html\tx\tt\n";
  for (const char* folder : {"NUL", "con", "CON.txt", "COM1", "x.", "x ", "pictavo_queue.txt.new", "pictavo_queue.txt",
                             "pictavo_archive.txt", "pictavo.exe"}) {
    SCOPED_TRACE(folder);
    const KeptQueue queue = DecodeKeptQueue(header + good + "waiting\t0\t0\t0\t0\thttp://h/2.html\t" + folder +
                                            "\tt\n" + good + "end\t3\n");
    EXPECT_EQ(queue.problem, KeptQueueProblem::kDamaged);
    EXPECT_EQ(queue.sets.size(), 2u);
    EXPECT_EQ(queue.damagedLines, 1u);
  }
}

TEST(KeptQueueTest, AQueuePastTheBoundIsWrittenAndReadUpToIt) {
  std::vector<KeptSet> sets(kMostKeptSets + 1, Set("t", "f", KeptSetState::kWaiting, 0, 0));
  sets.back().title = "the one too many";
  size_t written = 0;
  const std::string text = EncodeKeptQueue(sets, &written);
  EXPECT_EQ(written, kMostKeptSets);
  EXPECT_EQ(DecodeKeptQueue(text).problem, KeptQueueProblem::kNone);
  EXPECT_EQ(text.find("the one too many"), std::string::npos);

  // A file written by hand (or by something else) with more: the first ones are read.
  std::string huge = std::string(kKeptQueueHeader) + "\n";
  for (size_t i = 0; i < kMostKeptSets + 2; ++i) huge += "waiting\t0\t0\t0\t0\thttp://h/s.html\tf\tt\n";
  huge += "end\t" + std::to_string(kMostKeptSets + 2) + "\n";
  const KeptQueue queue = DecodeKeptQueue(huge);
  EXPECT_EQ(queue.problem, KeptQueueProblem::kTooMany);
  EXPECT_EQ(queue.sets.size(), kMostKeptSets);
  EXPECT_TRUE(queue.mayReplace);
  EXPECT_EQ(KeptQueueProblemText(queue), L"提示：上次保存的下载队列超过100000套，只读出了前100000套");
}

}  // namespace
}  // namespace pictavo
