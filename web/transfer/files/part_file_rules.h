#pragma once
// What a stopped task's part file keeps, and when an answer lets a later task continue it.
// A kept part holds only bytes written from the file's first byte on, so that a task of
// the same address can ask for the rest by range and need not trust anything past them.

#include <cstdint>

#include "web/transfer/files/written_spans.h"
#include "web/transfer/http/http_response_head.h"

namespace pictavo {

// A continued part's last bytes are asked for again and compared with the file: a file
// that changed on the server since then is fetched anew instead of being spliced.
inline constexpr int64_t kResumeOverlapBytes = 4096;

// The first byte a task asks for to continue a part file of `length` bytes.
int64_t ResumeRangeStart(int64_t length);

// The answer to "Range: bytes=<from>-" continues a part file of `length` bytes of a
// file of wholeSize bytes: a 206 starting at from, of that total, reaching past the part.
bool AnswerContinuesPart(const ResponseHead& head, int64_t from, int64_t length, int64_t wholeSize);

// How many bytes a stopped part file keeps: the ones written from the first byte on
// without a gap. 0 (remove it) when the size was never told or when a plan of several
// segments left bytes past a gap, which a later range request would not fill.
int64_t KeptPartLength(const WrittenSpans& written, int64_t size, bool severalSegments);

}  // namespace pictavo
