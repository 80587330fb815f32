#pragma once

/** Gives what the C library's allocator holds freed, in every thread's arena, back to the
    system. The allocator keeps freed memory for the thread that allocated it, up to tens of
    megabytes per arena once large blocks have come and gone; renders made on threads that
    have since left stay there until the arena is reused. Takes each arena's lock in turn,
    for as long as giving its free pages back takes: call it on a worker, never on the
    message or the audio thread. Does nothing where the allocator has no such call. */
void giveFreedMemoryBack() noexcept;
