/*
 * Pins down the parameters as a host meets them, and what a change to one sets off in the
 * processor. Values go in through the host notification route, and the dirty flags or the gain
 * target are read straight afterwards on the same thread, with no timer callback run in between.
 * Expected values stand in tables, so a new parameter needs a row in the order table and one in
 * the flag table.
 */
#include "ChopZarnProcessor.h"
#include "ParameterIds.h"

#include <gtest/gtest.h>

namespace
{

void setParam (ChopZarnProcessor& p, const juce::String& id, float value)
{
    auto* param = p.apvts.getParameter (id);
    // ASSERT_NE leaves only this helper, so after an unknown id the calling test carries on.
    ASSERT_NE (param, nullptr) << id;
    param->setValueNotifyingHost (param->convertTo0to1 (value));
}

// Needed before each change, since flags stay raised from construction or from the case before.
void clearFlags (ChopZarnProcessor& p)
{
    p.dirtyPads = false;
    p.dirtyLoop = false;
    p.dirtyGate = false;
}

TEST (Parameters, HostOrderNamesAndDefaults)
{
    ChopZarnProcessor p;
    struct Row { const char* id; const char* name; float def; };
    const std::vector<Row> rows {
        { "pitch", "Pitch", 5 }, { "length", "Length", 220 }, { "tight", "Tight", 0.5f },
        { "hpf", "HPF", 250 }, { "drive", "Drive", 0.3f }, { "room", "Room", 0.15f },
        { "key", "Key", 0 }, { "scale", "Scale", 0 }, { "reverse", "Reverse", 0 },
        { "pitchMode", "Pitch Mode", 0 }, { "pattern", "Pattern", 1 }, { "bpm", "BPM", 135 },
        { "sync", "Sync", 1 }, { "pump", "Pump", 0.4f }, { "gateSrc", "Gate Source", 0 },
        { "gateAtk", "Gate Attack", 3 }, { "gateRel", "Gate Release", 45 },
        { "gateDepth", "Gate Depth", 1 }, { "bright", "Bright", 0.5f }, { "master", "Master", 0 },
    };
    const auto& params = p.getParameters();
    // Must stop the test on a mismatch, because the loop indexes params by row. Rows are matched
    // by position, so moving a parameter fails as surely as renaming it.
    ASSERT_EQ (params.size(), (int) rows.size());
    for (size_t i = 0; i < rows.size(); ++i)
    {
        auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (params[(int) i]);
        ASSERT_NE (withId, nullptr);
        EXPECT_EQ (withId->paramID, rows[i].id);
        EXPECT_EQ (withId->getName (100), rows[i].name);
        // The raw value is in real units and not 0 to 1: 135 for bpm, or the index for a choice.
        EXPECT_FLOAT_EQ (p.apvts.getRawParameterValue (rows[i].id)->load(), rows[i].def) << rows[i].id;
    }
    auto* pattern = dynamic_cast<juce::AudioParameterChoice*> (p.apvts.getParameter (ids::pattern));
    ASSERT_NE (pattern, nullptr);
    EXPECT_EQ (pattern->getCurrentChoiceName(), "STUTTER x4");
    EXPECT_EQ (pattern->choices.size(), 9);
}

TEST (Parameters, SwitchesShowToTheHostAsTheFrameworksOwnBooleans)
{
    ChopZarnProcessor p;
    for (const auto* id : { "reverse", "sync" })
    {
        const juce::AudioProcessorParameter& ours = *p.apvts.getParameter (id);
        const juce::AudioParameterBool framework ({ id, 1 }, ours.getName (100), ours.getDefaultValue() > 0.5f);
        // Called through the base class because AudioParameterBool declares these overrides
        // private.
        const juce::AudioProcessorParameter& theirs = framework;
        EXPECT_EQ (ours.getDefaultValue(), theirs.getDefaultValue()) << id;
        EXPECT_EQ (ours.getNumSteps(), theirs.getNumSteps()) << id;
        EXPECT_EQ (ours.isDiscrete(), theirs.isDiscrete()) << id;
        EXPECT_EQ (ours.isBoolean(), theirs.isBoolean()) << id;
        // 0.3 and 0.5 lie between the two states, so the switch point has to agree as well. Among
        // the texts below, "7" and "maybe" test how input that is no plain on or off word is read.
        for (float v : { 0.0f, 0.3f, 0.5f, 1.0f })
            EXPECT_EQ (ours.getText (v, 100), theirs.getText (v, 100)) << id << " " << v;
        for (const auto* text : { "on", "Yes", "TRUE", "off", "No", "false", "1", "0", "7", "maybe" })
            EXPECT_EQ (ours.getValueForText (text), theirs.getValueForText (text)) << id << " " << text;
    }
}

TEST (Parameters, ChangesRaiseOnlyTheirDirtyFlags)
{
    ChopZarnProcessor p;
    struct Case { const char* id; float value; bool pads, loop, gate; };
    // Every value differs from its parameter's default, since setting a parameter to what it
    // already holds may notify no one. Pad sounds, loop and gate are separate: pattern, bpm, sync
    // and pump raise loop and gate together, the gate's own parameters and bright raise gate
    // alone, and master raises nothing.
    const std::vector<Case> cases {
        { "pitch", -3, true, false, false }, { "length", 100, true, false, false },
        { "tight", 0.9f, true, false, false }, { "hpf", 400, true, false, false },
        { "drive", 0.8f, true, false, false }, { "room", 0.6f, true, false, false },
        { "key", 4, true, false, false }, { "scale", 3, true, false, false },
        { "reverse", 1, true, false, false }, { "pitchMode", 1, true, false, false },
        { "pattern", 4, false, true, true }, { "bpm", 150, false, true, true },
        { "sync", 0, false, true, true }, { "pump", 0.9f, false, true, true },
        { "gateSrc", 2, false, false, true }, { "gateAtk", 10, false, false, true },
        { "gateRel", 100, false, false, true }, { "gateDepth", 0.5f, false, false, true },
        { "bright", 0.9f, false, false, true }, { "master", -6, false, false, false },
    };
    for (const auto& c : cases)
    {
        clearFlags (p);
        setParam (p, c.id, c.value);
        EXPECT_EQ (p.dirtyPads.load(), c.pads) << c.id;
        EXPECT_EQ (p.dirtyLoop.load(), c.loop) << c.id;
        EXPECT_EQ (p.dirtyGate.load(), c.gate) << c.id;
    }
}

TEST (Parameters, MasterSetsTheGainTarget)
{
    ChopZarnProcessor p;
    // Gain is 10^(dB / 20): -24 dB gives 10^-1.2, about 0.063, and 6 dB gives 10^0.3, about 1.995.
    const std::vector<std::pair<float, float>> table {
        { -24.0f, std::pow (10.0f, -1.2f) }, { 0.0f, 1.0f }, { 6.0f, std::pow (10.0f, 0.3f) },
    };
    for (auto [dB, gain] : table)
    {
        setParam (p, ids::master, dB);
        EXPECT_NEAR (p.masterTarget.load(), gain, 1e-6f) << dB;
    }
    // Coming back from 6 dB, 0 dB must give exactly 1, with no tolerance, so that unity gain
    // leaves samples unchanged.
    setParam (p, ids::master, 0.0f);
    EXPECT_EQ (p.masterTarget.load(), 1.0f);
}

} // namespace
