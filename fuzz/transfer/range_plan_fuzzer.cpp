// The range plan as a state machine: the input is a script of takes, releases, claims,
// foreign takes, stream ends and learned sizes by several owners. Whatever the script,
// every byte is handed out at most once, only to the owner of its segment, no claim
// reaches past the size, and driving the plan to its end writes every byte exactly once.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "web/transfer/engine/range_plan.h"

namespace {

using pictavo::RangeClaim;
using pictavo::RangePlan;
using pictavo::RangeSegment;

constexpr int kOwners = 8;
constexpr int64_t kUnknownCap = 1 << 16;  // bytes an unknown-size plan may receive here

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

struct Reader {
  const uint8_t* data;
  size_t size;
  size_t at = 0;
  bool More() const { return at < size; }
  uint32_t Next(uint32_t below) {
    uint32_t value = 0;
    for (int i = 0; i < 3 && at < size; ++i) value = value << 8 | data[at++];
    return below ? value % below : 0;
  }
};

struct Model {
  RangePlan plan;
  std::vector<uint8_t> written;  // times each byte was handed out
  int held[kOwners];             // segment each owner holds, -1 none
  int64_t streamAt[kOwners];     // where each owner's stream stands, -1 none

  Model(int64_t size, int parts) : plan(size, parts) {
    written.assign(static_cast<size_t>(size < 0 ? kUnknownCap : size), 0);
    for (int i = 0; i < kOwners; ++i) held[i] = streamAt[i] = -1;
    for (int i = 0; i < kOwners && i < static_cast<int>(plan.Segments().size()); ++i) {
      plan.Assign(i, i);
      held[i] = i;
      streamAt[i] = plan.Segments()[i].pos;
    }
  }

  void TakeFor(int owner, int64_t available) {
    if (held[owner] < 0) return;
    const RangeSegment before = plan.Segments()[held[owner]];
    if (plan.Size() < 0) available = std::min(available, kUnknownCap - before.pos);
    int64_t offset = -1;
    const int64_t n = plan.Take(held[owner], owner, available, &offset);
    Check(n >= 0 && n <= available && offset == before.pos && before.pos + n <= before.end);
    Check(offset + n <= static_cast<int64_t>(written.size()));
    for (int64_t i = offset; i < offset + n; ++i) Check(++written[static_cast<size_t>(i)] == 1);
    streamAt[owner] = offset + n;
  }

  void Claim(int owner, int64_t streamPosition, int64_t minSplit, bool rangesUsable) {
    if (held[owner] >= 0 && !plan.SegmentDone(held[owner])) return;  // only a finished owner claims
    std::optional<RangeClaim> claim = plan.ClaimFurther(owner, streamPosition, minSplit, rangesUsable);
    held[owner] = -1;
    if (!claim) return;
    const RangeSegment& s = plan.Segments()[claim->segment];
    Check(s.owner == owner && claim->start == s.pos && claim->end == s.end && s.pos < s.end);
    Check(plan.Size() < 0 || claim->end <= plan.Size());
    if (claim->continuesStream) {
      Check(streamPosition >= 0 && claim->start >= streamPosition);
      Check(!rangesUsable || claim->start == streamPosition);
    }
    held[owner] = claim->segment;
    streamAt[owner] = claim->start;  // skipped to, or a new request from there
  }

  void CheckShape() const {
    const std::vector<RangeSegment>& segments = plan.Segments();
    int64_t handed = 0;
    for (const RangeSegment& s : segments) {
      Check(s.start <= s.pos && s.pos <= s.end);
      handed += s.pos - s.start;
    }
    Check(handed == plan.BytesWritten());
    if (plan.Size() < 0) return;
    // The segments tile the file: sorted by start, each ends where another begins.
    std::vector<std::pair<int64_t, int64_t>> spans;
    for (const RangeSegment& s : segments) spans.emplace_back(s.start, s.end);
    std::sort(spans.begin(), spans.end());
    int64_t covered = 0;
    for (const auto& [start, end] : spans) {
      Check(start == covered);
      covered = end;
    }
    Check(covered == plan.Size());
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Reader in{data, size};
  const bool unknown = in.Next(8) == 0;
  const int64_t fileSize = unknown ? int64_t{-1} : static_cast<int64_t>(in.Next(1 << 16));
  Model model(fileSize, 1 + static_cast<int>(in.Next(10)));
  const int64_t minSplit = 1 + in.Next(1 << 12);

  for (int steps = 0; in.More() && steps < 4000; ++steps) {
    const int owner = static_cast<int>(in.Next(kOwners));
    switch (in.Next(7)) {
      case 0:
      case 1:
        model.TakeFor(owner, in.Next(1 << 16));
        break;
      case 2:
        if (model.held[owner] >= 0) model.plan.Release(model.held[owner], owner);
        model.held[owner] = -1;
        model.streamAt[owner] = -1;
        break;
      case 3: {
        const bool stream = in.Next(2) == 0;
        model.Claim(owner, stream ? model.streamAt[owner] : -1, minSplit, in.Next(2) == 0);
        break;
      }
      case 4: {  // someone else's segment: nothing may be handed out
        const int segment = static_cast<int>(in.Next(static_cast<uint32_t>(model.plan.Segments().size())));
        if (model.plan.Owns(segment, owner)) break;
        int64_t offset = 0;
        Check(model.plan.Take(segment, owner, 1 + in.Next(1000), &offset) == 0);
        model.plan.Release(segment, owner);  // and not given back either
        break;
      }
      case 5:
        if (model.plan.Size() < 0 && model.held[owner] >= 0) model.plan.EndOfStream(model.held[owner]);
        break;
      case 6:
        if (model.plan.Size() < 0) {
          const int64_t learned = in.Next(kUnknownCap);
          const bool fits = learned >= model.plan.BytesWritten();
          Check(model.plan.LearnSize(learned) == fits);
        }
        break;
    }
    model.CheckShape();
  }

  // Whatever happened, the plan can be finished and then holds every byte once.
  if (model.plan.Size() < 0) {
    // One open segment: its stream ends where it stands.
    if (model.plan.Segments()[0].owner == pictavo::kNoOwner) model.plan.Assign(0, 0);
    model.plan.EndOfStream(0);
  }
  for (int owner = 0; owner < kOwners; ++owner) {
    if (model.held[owner] >= 0 && !model.plan.SegmentDone(model.held[owner])) {
      model.plan.Release(model.held[owner], owner);
    }
    model.held[owner] = -1;
  }
  for (int round = 0; round < 100000; ++round) {
    model.Claim(0, -1, minSplit, true);
    if (model.held[0] < 0) break;
    model.TakeFor(0, int64_t{1} << 40);
  }
  Check(model.plan.Complete());
  model.CheckShape();
  for (int64_t i = 0; i < model.plan.Size(); ++i) Check(model.written[static_cast<size_t>(i)] == 1);
  return 0;
}
