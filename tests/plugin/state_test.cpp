/*
 * Restores saved and hand-edited states into a processor and compares its parameters, step grid,
 * pending path and master gain afterwards. Parameters travel as PARAM children of the tree, while
 * the grid mask and the vocal's path are properties on its root. The tests edit a copy of the
 * state and turn it into bytes with treeBytes. A restore on the message thread sets the grid at
 * once, but one from another thread, like the load of a restored path, waits until the message
 * loop runs, so those tests dispatch for a moment before they look.
 */
#include "ChopZarnProcessor.h"
#include "ParameterIds.h"
#include "StateTestUtils.h"

#include <gtest/gtest.h>

namespace
{
using statetest::allValues;
using statetest::restore;
using statetest::save;


// Writes a tree as it stands, without the processor's own save, so a test can restore a state of
// its own making.
juce::MemoryBlock treeBytes (const juce::ValueTree& tree)
{
    juce::MemoryBlock block;
    juce::MemoryOutputStream out (block, false);
    tree.writeToStream (out);
    return block;
}

TEST (SavedState, FreshProcessorSavesTwentyDefaultsAndNothingElse)
{
    ChopZarnProcessor p;
    const auto block = save (p);
    const auto tree = juce::ValueTree::readFromData (block.getData(), block.getSize());
    ASSERT_TRUE (tree.isValid());
    EXPECT_EQ (tree.getType().toString(), "CHOPZARN");
    EXPECT_EQ (tree.getNumChildren(), 20);
    for (const auto& child : tree)
        EXPECT_EQ (child.getType().toString(), "PARAM");
    EXPECT_FALSE (tree.hasProperty ("gateSteps"));
    EXPECT_FALSE (tree.hasProperty ("vocalPath"));
    // 18705 is 0x4911, so bits 0, 4, 8, 11 and 14 are set.
    EXPECT_EQ (chop::stepsToMask (p.gateSteps), 18705);
}

TEST (SavedState, RoundTripKeepsParametersAndGrid)
{
    ChopZarnProcessor a;
    a.apvts.getParameter (ids::pitch)->setValueNotifyingHost (0.25f);
    a.apvts.getParameter (ids::scale)->setValueNotifyingHost (0.75f);
    a.apvts.getParameter (ids::gateDepth)->setValueNotifyingHost (0.3f);
    // The mask goes into the state tree, not into a.gateSteps. 21845 is 0x5555, every second bit
    // from bit 0.
    a.apvts.state.setProperty ("gateSteps", 21845, nullptr);

    ChopZarnProcessor b;
    restore (b, save (a));
    EXPECT_EQ (allValues (a), allValues (b));
    EXPECT_EQ (chop::stepsToMask (b.gateSteps), 21845);
}

TEST (SavedState, GridMaskOpensExactlyItsStepsAndIgnoresHighBits)
{
    // The second mask is the first plus bits 16 and 20, which must drop out and leave 18705. Zero
    // is a grid with every step closed and must not be taken for a missing one.
    for (int mask : { 18705, 18705 | (1 << 16) | (1 << 20), 0, 65535 })
    {
        ChopZarnProcessor p;
        auto tree = p.apvts.copyState();
        tree.setProperty ("gateSteps", mask, nullptr);
        // Cleared first, so that a true flag below can only come from the restore.
        p.dirtyGate = false;
        restore (p, treeBytes (tree));
        EXPECT_EQ (chop::stepsToMask (p.gateSteps), mask & 0xffff) << mask;
        EXPECT_TRUE (p.dirtyGate.load());
    }
}

TEST (SavedState, TreeWithoutGridResetsToTheFirstPreset)
{
    ChopZarnProcessor p;
    const auto plain = save (p);
    // Changes the member after the save, so the restore has to put the grid back rather than leave
    // the current one alone.
    p.gateSteps = chop::gatePreset (chop::Sixteenths);
    restore (p, plain);
    EXPECT_EQ (chop::stepsToMask (p.gateSteps), 18705);
}

TEST (SavedState, ForeignBytesChangeNothing)
{
    ChopZarnProcessor p;
    p.apvts.getParameter (ids::bright)->setValueNotifyingHost (0.9f);
    p.gateSteps = chop::gatePreset (chop::Offbeat);
    const auto before = allValues (p);

    // The fixed seed gives the same junk bytes on each run, so a failure can be repeated.
    juce::Random random (42);
    std::vector<juce::MemoryBlock> inputs;
    for (int size : { 0, 1, 9, 64, 4096 })
    {
        juce::MemoryBlock junk ((size_t) size);
        random.fillBitsRandomly (junk.getData(), junk.getSize());
        inputs.push_back (junk);
    }
    juce::ValueTree other ("OTHER");
    // A well-formed tree of the wrong type. Were the type not checked, this mask would open all
    // sixteen steps.
    other.setProperty ("gateSteps", 65535, nullptr);
    inputs.push_back (treeBytes (other));
    // The type name alone, not followed by its terminating zero.
    inputs.push_back (juce::MemoryBlock ("CHOPZARN", 8));

    for (const auto& input : inputs)
    {
        p.setStateInformation (input.getData(), (int) input.getSize());
        EXPECT_EQ (allValues (p), before);
        EXPECT_EQ (chop::stepsToMask (p.gateSteps), 17476);
    }
    // A null pointer with a positive size must be refused before a byte is read.
    p.setStateInformation (nullptr, 100);
    EXPECT_EQ (allValues (p), before);
}

TEST (SavedState, NonFiniteValuesTakeTheDefaultOrTheNearestEnd)
{
    ChopZarnProcessor p;
    auto* room = p.apvts.getParameter (ids::room);
    // Moves room away from its default, so that 0.15 below proves a reset and not a value that was
    // merely kept.
    room->setValueNotifyingHost (room->convertTo0to1 (0.6f));
    auto tree = p.apvts.copyState();
    // A ValueTree is a shared handle, so setting a property on the copy in child changes the node
    // inside tree.
    for (auto child : tree)
        if (child.getProperty ("id").toString() == ids::room)
            child.setProperty ("value", std::numeric_limits<double>::quiet_NaN(), nullptr);
        else if (child.getProperty ("id").toString() == ids::hpf)
            child.setProperty ("value", std::numeric_limits<double>::infinity(), nullptr);
        else if (child.getProperty ("id").toString() == ids::drive)
            child.setProperty ("value", 0.75, nullptr);
    restore (p, treeBytes (tree));
    EXPECT_FLOAT_EQ (p.apvts.getRawParameterValue (ids::room)->load(), 0.15f);
    EXPECT_FLOAT_EQ (p.apvts.getRawParameterValue (ids::hpf)->load(), 800.0f);
    EXPECT_FLOAT_EQ (p.apvts.getRawParameterValue (ids::drive)->load(), 0.75f);
}

TEST (SavedState, MasterGainFollowsARestore)
{
    ChopZarnProcessor p;
    auto tree = p.apvts.copyState();
    for (auto child : tree)
        if (child.getProperty ("id").toString() == ids::master)
            child.setProperty ("value", -24.0, nullptr);
    restore (p, treeBytes (tree));
    // -24 dB as a linear gain is 10^(-24/20) = 10^-1.2, about 0.063.
    EXPECT_NEAR (p.masterTarget.load(), std::pow (10.0f, -1.2f), 1e-6f);
}

TEST (SavedState, OnlyTheLastOfSeveralRestoredPathsIsPending)
{
    ChopZarnProcessor p;
    auto tree = p.apvts.copyState();
    tree.setProperty ("vocalPath", "/nonexistent/first.wav", nullptr);
    restore (p, treeBytes (tree));
    tree.setProperty ("vocalPath", "/nonexistent/second.wav", nullptr);
    restore (p, treeBytes (tree));
    {
        const juce::ScopedLock sl (p.pendingLock);
        EXPECT_EQ (p.pendingPath, "/nonexistent/second.wav");
    }
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    const juce::ScopedLock sl (p.pendingLock);
    EXPECT_TRUE (p.pendingPath.isEmpty());
    // A missing file loads nothing, says nothing, and keeps the path for the next save.
    EXPECT_TRUE (p.lastError.isEmpty());
    EXPECT_EQ (p.apvts.state.getProperty ("vocalPath").toString(), "/nonexistent/second.wav");
}

TEST (SavedState, GridRestoredOffTheMessageThreadArrivesThroughTheUpdate)
{
    ChopZarnProcessor p;
    auto tree = p.apvts.copyState();
    // 65297 is 0xFF11: bits 0 and 4 and the whole upper half, which differs from the default grid.
    tree.setProperty ("gateSteps", 65297, nullptr);
    const auto bytes = treeBytes (tree);

    std::thread restorer ([&] { restore (p, bytes); });
    restorer.join();
    EXPECT_EQ (chop::stepsToMask (p.gateSteps), 18705) << "the grid only changes on the message thread";
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_EQ (chop::stepsToMask (p.gateSteps), 65297);
}

} // namespace
