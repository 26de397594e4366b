#pragma once
// The kept queue's text: the sets a download queue had not finished, so that the next
// start can show them again. The file is written whole and put in the old one's place
// at once (kept_queue_file.h), so a reader finds the old text or the new, never a mix;
// what the reader must still survive is a file someone cut, edited, or copied from
// another version of the program.
//
// UTF-8 (a set's address as the site gave it), one set a line in queue order, fields
// apart by tabs and escaped as the archive's fields are (archive_lines.h):
//   pictavo download queue 1
//   state<TAB>total<TAB>saved<TAB>skipped<TAB>failed<TAB>address<TAB>folder<TAB>title[<TAB>first]
//   ...
//   end<TAB>number of set lines
// `first`, only for a set whose pictures are numbered on from a running number, is its
// first picture's number. The end line tells a file cut at a line's end from a whole one. A reader takes a UTF-8
// byte order mark and CR LF line ends, which editors add.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace pictavo {

inline constexpr std::string_view kKeptQueueHeader = "pictavo download queue 1";

// More sets than this are no queue a user made: a file that lists more is read up to here.
inline constexpr size_t kMostKeptSets = 100000;
// No set page lists more pictures than this; a count past it is no count of ours.
inline constexpr int kMostKeptPictures = 1000000;

enum class KeptSetState { kWaiting, kFetchingPage, kSaving, kDone, kFailed, kStopped };

struct KeptSet {
  std::string title;    // UTF-8
  std::string address;  // the set page's address: "http://" or "https://"
  // UTF-8: the name of the set's folder in the program folder, one name and no path;
  // empty while the folder is not made.
  std::string folder;
  int total = 0;  // pictures its page lists; 0 until the page has come
  int saved = 0;
  int skipped = 0;
  int failed = 0;
  KeptSetState state = KeptSetState::kWaiting;
  // Its first picture's number when its pictures are numbered on from it; 0: by place.
  int firstNumber = 0;

  bool operator==(const KeptSet&) const = default;
};

// What a reader found wrong; each says what was read all the same.
enum class KeptQueueProblem {
  kNone,          // read whole, or no queue was kept
  kTorn,          // the text ends before its end line: the sets before the cut were read
  kDamaged,       // lines that are no set, or an end line that counts others: the rest was read
  kTooMany,       // more than kMostKeptSets sets: the first kMostKeptSets were read
  kOtherVersion,  // a queue of another version of the program: nothing was read
  kNotOurs,       // no kept queue at all: nothing was read
  kUnreadable,    // the file is there but could not be read: nothing was read
};

struct KeptQueue {
  std::vector<KeptSet> sets;
  KeptQueueProblem problem = KeptQueueProblem::kNone;
  size_t damagedLines = 0;  // lines left out that were no set of ours
  // Whether a new queue may take this file's place. Not over a file that may be some
  // other version's queue or someone's own file: that one is left as it is, and the
  // program works without keeping its queue.
  bool mayReplace = true;
};

KeptQueue DecodeKeptQueue(std::string_view text);

// The text of the first kMostKeptSets sets that a reader would take back (see Keepable);
// `written` gets how many went in.
std::string EncodeKeptQueue(const std::vector<KeptSet>& sets, size_t* written = nullptr);

// What a reader takes: an "http://" or "https://" address; title and folder in UTF-8;
// a folder that names one folder and nothing above or beside it; counts from 0 that add
// up to no more than total.
bool Keepable(const KeptSet& set);

// For the status line, once: what a read found wrong ("提示：..."); empty for kNone.
std::wstring KeptQueueProblemText(const KeptQueue& queue);

enum class KeptQueueWriteResult {
  kWritten,
  kNotReplaced,  // the file there is not ours to replace (see KeptQueue::mayReplace)
  kNoRoom,       // the disk is full: the old file stays
  kCannotWrite,  // a read-only file, folder or disk, or no folder: the old file stays
};

// For the status line, once: why the queue is not being kept; empty for kWritten.
std::wstring KeptQueueWriteText(KeptQueueWriteResult result);

}  // namespace pictavo
