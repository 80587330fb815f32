#pragma once

class ChopZarnProcessor;

namespace chop
{
struct Pattern;
}

/** Index of the pattern that "pattern" selects, clamped into the processor's list; -1 when the list is empty. */
int selectedPatternIndex (const ChopZarnProcessor& processor);

/** True when some hit of the pattern transposes its chop. */
bool transposesAnyHit (const chop::Pattern& pattern);
