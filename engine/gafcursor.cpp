// Animation positions within a GAF entry.
#include "engine/gaffile.h"

namespace {

uint16_t delayOf(const GafEntry* entry, uint32_t index)
{
    return index < entry->frameCount ? uint16_t(entry->frames[index].delay) : 0;
}

// Moves to the next frame, wrapping when the entry loops; false when the cursor
// ran off the end and detached.
bool moveNext(GafCursor& cursor)
{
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

} // namespace

void GafCursor::Init(GafCursor& cursor, const GafEntry* entry, int32_t start)
{
    cursor.entry = entry;
    cursor.frame = 0;
    cursor.ticksLeft = 0;
    cursor.loop = 0;
    if (!entry)
        return;
    if (start >= 0 && start < entry->frameCount)
        cursor.frame = uint16_t(start);
    cursor.ticksLeft = delayOf(entry, cursor.frame);
    cursor.loop = entry->loop;
}

GafFrame* GafCursor::GetFrame(const GafCursor& cursor)
{
    return cursor.entry ? GafEntry::GetFrame(cursor.entry, cursor.frame) : nullptr;
}

int32_t GafCursor::SetFrame(GafCursor& cursor, int32_t index)
{
    if (!cursor.entry || index < 0 || index >= cursor.entry->frameCount)
        return 0;
    cursor.frame = uint16_t(index);
    return 1;
}

uint32_t GafCursor::GetDelay(const GafCursor& cursor)
{
    return cursor.entry ? delayOf(cursor.entry, cursor.frame) : 0xFFFF;
}

int32_t GafCursor::Step(GafCursor& cursor)
{
    if (!cursor.entry)
        return 0;
    if (cursor.ticksLeft >= 2) {
        --cursor.ticksLeft;
        return 0;
    }
    if (moveNext(cursor))
        cursor.ticksLeft = delayOf(cursor.entry, cursor.frame);
    return 1;
}

void GafCursor::Advance(GafCursor& cursor, int32_t ticks)
{
    if (!cursor.entry || cursor.entry->frameCount < 2)
        return;
    int16_t left = int16_t(int16_t(cursor.ticksLeft) - int16_t(ticks));
    // Frames of delay 0 (or above 0x7FFF, negative in 16 bits) give no time: after a whole round of them the cursor
    // stays where it is rather than spinning for ever.
    uint32_t movesWithoutTime = 0;
    while (left <= 0) {
        if (!moveNext(cursor))
            break;
        const uint16_t delay = delayOf(cursor.entry, cursor.frame);
        left = int16_t(left + int16_t(delay));
        movesWithoutTime = int16_t(delay) <= 0 ? movesWithoutTime + 1 : 0;
        if (movesWithoutTime >= cursor.entry->frameCount) {
            left = 0;
            break;
        }
    }
    cursor.ticksLeft = uint16_t(left);
}
