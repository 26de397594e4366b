#pragma once
// What the status line says about a running download queue. A queue of one set speaks
// as a single set does ("提示：已下载3张"); a longer one also names the set's place
// ("提示：第2/20套，已下载5张").

#include <string>

namespace pictavo {

struct QueueCounts {
  int sets = 0;        // sets in the queue, the ones added while it runs included
  int saved = 0;       // pictures saved, over the whole queue
  int failed = 0;      // pictures that ended without a file
  int skipped = 0;     // pictures the archive already holds
  int failedSets = 0;  // sets whose page could not be had
};

// After a picture of set `setPosition` (from 1) ended or was skipped.
std::wstring QueueCountText(const QueueCounts& counts, int setPosition);
// When the queue has run through.
std::wstring QueueEndText(const QueueCounts& counts);
// When it ended early because the disk had no room left.
std::wstring QueueNoRoomText(const QueueCounts& counts);
// An end text that also says the record of saved pictures could not be kept: the end
// message stays on the status line, where a notice at the start is overwritten by counts.
std::wstring WithRecordLost(const std::wstring& endText);

}  // namespace pictavo
