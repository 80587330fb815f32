/*
 * Checks that the processor's sixteen gate steps and the "gateSteps" property of its state stay in
 * agreement, whether the steps come from a preset, an edit or a restored session. Step i is bit i
 * of the mask. Both ways of changing the grid must also raise dirtyGate.
 */
#include "ChopZarnProcessor.h"

#include <gtest/gtest.h>

namespace
{

// Returns -1 for a missing property, which keeps an untouched grid apart from a stored empty one,
// whose mask is 0.
int storedMask (const ChopZarnProcessor& p)
{
    return p.apvts.state.hasProperty ("gateSteps") ? (int) p.apvts.state.getProperty ("gateSteps") : -1;
}

TEST (GateGrid, PresetsStoreTheirMaskAndMarkTheGate)
{
    // For example, 21845 is 0x5555, the even steps, and 17476 is 0x4444, steps 2, 6, 10 and 14.
    // Numbers outside the presets, 7 and -1, clear the grid.
    const std::vector<std::pair<int, int>> table {
        { chop::FiveCount, 18705 }, { chop::Eighths, 21845 }, { chop::Sixteenths, 65535 },
        { chop::Offbeat, 17476 }, { chop::Stutter, 65297 }, { 7, 0 }, { -1, 0 },
    };
    ChopZarnProcessor p;
    EXPECT_EQ (storedMask (p), -1); // absent until the grid is touched
    for (auto [preset, mask] : table)
    {
        // Lowered for each row, so a flag left up by the row before cannot pass for this one.
        p.dirtyGate = false;
        p.setGatePreset ((chop::GatePreset) preset);
        EXPECT_EQ (storedMask (p), mask) << preset;
        EXPECT_EQ (chop::stepsToMask (p.gateSteps), mask) << preset;
        EXPECT_TRUE (p.dirtyGate.load()) << preset;
    }
}

TEST (GateGrid, EditedGridSurvivesSaveAndRestore)
{
    std::array<bool, 16> steps {};
    for (int i : { 1, 2, 3, 5, 8, 13, 15 })
        steps[(size_t) i] = true;
    // Built by hand rather than with stepsToMask, so the bit order is checked independently. It
    // comes to 41262.
    const int mask = (1 << 1) | (1 << 2) | (1 << 3) | (1 << 5) | (1 << 8) | (1 << 13) | (1 << 15);

    ChopZarnProcessor edited;
    edited.dirtyGate = false;
    edited.setGateSteps (steps);
    EXPECT_EQ (edited.gateSteps, steps);
    EXPECT_EQ (storedMask (edited), mask);
    EXPECT_TRUE (edited.dirtyGate.load());

    juce::MemoryBlock saved;
    edited.getStateInformation (saved);
    ChopZarnProcessor restored;
    restored.setStateInformation (saved.getData(), (int) saved.getSize());
    restored.handleAsyncUpdate(); // where a restore off the message thread lands
    EXPECT_EQ (restored.gateSteps, steps);
    EXPECT_EQ (storedMask (restored), mask);
}

} // namespace
