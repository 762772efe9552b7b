// Animation positions within a GAF entry.
#include "engine/gaffile.h"

#include <algorithm>
#include <climits>

namespace {

uint16_t delayOf(const GafEntry* entry, uint32_t index) {
  return index < entry->frameCount ? uint16_t(entry->frames[index].delay) : 0;
}

// Moves to the next frame, wrapping when the entry loops; false when the cursor
// ran off the end and detached.
bool moveNext(GafCursor& cursor) {
  uint32_t next = cursor.frame + 1u;
  if (next >= cursor.entry->frameCount) {
    if (!cursor.loop) {
      cursor.entry = nullptr;
      return false;
    }
    next = 0;
  }
  cursor.frame = uint16_t(next);
  return true;
}

}  // namespace

void GafCursor::Init(GafCursor& cursor, const GafEntry* entry, int32_t start) {
  cursor.entry = entry;
  cursor.frame = 0;
  cursor.ticksLeft = 0;
  cursor.loop = 0;
  if (!entry) return;
  if (start >= 0 && start < entry->frameCount) cursor.frame = uint16_t(start);
  cursor.ticksLeft = delayOf(entry, cursor.frame);
  cursor.loop = entry->loop;
}

GafFrame* GafCursor::GetFrame(const GafCursor& cursor) {
  return cursor.entry ? GafEntry::GetFrame(cursor.entry, cursor.frame) : nullptr;
}

int32_t GafCursor::SetFrame(GafCursor& cursor, int32_t index) {
  if (!cursor.entry || index < 0 || index >= cursor.entry->frameCount) return 0;
  cursor.frame = uint16_t(index);
  return 1;
}

uint32_t GafCursor::GetDelay(const GafCursor& cursor) {
  return cursor.entry ? delayOf(cursor.entry, cursor.frame) : 0xFFFF;
}

int32_t GafCursor::Step(GafCursor& cursor) {
  if (!cursor.entry) return 0;
  if (cursor.ticksLeft >= 2) {
    --cursor.ticksLeft;
    return 0;
  }
  if (moveNext(cursor)) cursor.ticksLeft = delayOf(cursor.entry, cursor.frame);
  return 1;
}

void GafCursor::Advance(GafCursor& cursor, int32_t ticks) {
  if (!cursor.entry || cursor.entry->frameCount < 2) return;
  // Ticks left stay in 16-bit signed arithmetic. While they are 0 or less, no
  // value in between can wrap round without becoming positive and ending the
  // loop, so each full round of the entry adds the same gain. Rounds that are
  // sure to end at 0 or less are taken in one step, and a round that gains
  // nothing (delays of 0, or above 0x7FFF and so negative) stops the cursor
  // where it is: the loop never runs more than three rounds.
  int32_t left = int16_t(int16_t(cursor.ticksLeft) - int16_t(ticks));
  int32_t roundStart = left;
  int32_t highest = INT32_MIN;  // highest point of the round, relative to its start
  uint32_t moves = 0;
  while (left <= 0) {
    if (!moveNext(cursor)) break;
    left = int16_t(left + int16_t(delayOf(cursor.entry, cursor.frame)));
    highest = std::max(highest, left - roundStart);
    if (++moves < cursor.entry->frameCount || left > 0) continue;
    const int32_t gain = left - roundStart;
    if (gain <= 0) {
      left = 0;
      break;
    }
    if (-left >= highest) left += ((-left - highest) / gain + 1) * gain;
    roundStart = left;
    highest = INT32_MIN;
    moves = 0;
  }
  cursor.ticksLeft = uint16_t(left);
}
