/*
 * Pins down what a host relies on: the plug-in's description and buses, its parameter list, its
 * saved state, and finite output at different rates and block sizes. Each test loads its own
 * instances, so a value changed in one does not reach the next. The parameter checks go by
 * position as well as by name, so adding, moving or renaming a parameter means changing the
 * expected table too.
 */
#include "HostFixture.h"

#include <gtest/gtest.h>

namespace
{

TEST (Host, DescriptionAsTheHostSeesIt)
{
    const auto d = host::describePlugin();
    EXPECT_EQ (d.name, "Pelloran");
    EXPECT_EQ (d.manufacturerName, "Quorvane");
    EXPECT_EQ (d.version, "1.0.0");
    EXPECT_EQ (d.pluginFormatName, "VST3");
    EXPECT_TRUE (d.isInstrument);
    EXPECT_EQ (d.category, "Instrument|Sampler");
    EXPECT_EQ (d.numInputChannels, 0);
    EXPECT_EQ (d.numOutputChannels, 2);

    auto plugin = host::loadPlugin();
    ASSERT_NE (plugin, nullptr);
    EXPECT_EQ (plugin->getBusCount (true), 0);
    // Asserted rather than expected, because the lines below dereference output bus 0.
    ASSERT_EQ (plugin->getBusCount (false), 1);
    EXPECT_EQ (plugin->getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (plugin->getBus (false, 0)->getLastEnabledLayout(), juce::AudioChannelSet::stereo());
    EXPECT_TRUE (plugin->acceptsMidi());
    EXPECT_FALSE (plugin->producesMidi());
    EXPECT_DOUBLE_EQ (plugin->getTailLengthSeconds(), 0.5);
}

// One row of the expected table, held as the text a host displays, so that the plug-in's
// formatting is checked along with its values.
struct HostParam
{
    const char* name;
    const char* defaultText;
    std::vector<const char*> choices; // empty for continuous parameters
};

TEST (Host, TwentyParametersThenBypassInHostOrder)
{
    auto plugin = host::loadPlugin();
    ASSERT_NE (plugin, nullptr);

    const std::vector<HostParam> expected {
        { "Pitch", "5", {} }, { "Length", "220", {} }, { "Tight", "0.50", {} },
        { "HPF", "250", {} }, { "Drive", "0.30", {} }, { "Room", "0.15", {} },
        { "Key", "AUTO", { "AUTO", "OFF", "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" } },
        { "Scale", "MINOR PENTA", { "MINOR PENTA", "MAJOR PENTA", "MINOR", "MAJOR", "CHROMATIC" } },
        { "Reverse", "Off", { "Off", "On" } },
        { "Pitch Mode", "KEEP TIME", { "KEEP TIME", "VARISPEED" } },
        { "Pattern", "STUTTER x4", { "BOUNCE", "STUTTER x4", "STUTTER x8", "FOURTH UP", "FIFTH UP",
                                     "PENTA WALK", "CALL & RESPONSE", "TRIPLET ROLL", "STOP & GO" } },
        { "BPM", "135.0", {} }, { "Sync", "On", { "Off", "On" } }, { "Pump", "0.40", {} },
        { "Gate Source", "VOCAL HOLD", { "VOCAL HOLD", "SYNTH STAB", "WHOLE VOCAL" } },
        { "Gate Attack", "3.0", {} }, { "Gate Release", "45", {} }, { "Gate Depth", "1.00", {} },
        { "Bright", "0.50", {} }, { "Master", "0.0", {} },
    };

    const auto& params = plugin->getParameters();
    // Twenty rows plus Bypass make 21. The assertion also keeps the indexing below in range, and
    // Bypass, being last, is never reached by the loop.
    ASSERT_EQ (params.size(), (int) expected.size() + 1) << "twenty parameters and Bypass, nothing else";
    EXPECT_EQ (params.getLast()->getName (100), "Bypass");

    for (size_t i = 0; i < expected.size(); ++i)
    {
        auto* p = params[(int) i];
        const auto& e = expected[i];
        EXPECT_EQ (p->getName (100), e.name) << "position " << i;
        const auto defaultText = p->getText (p->getDefaultValue(), 100);
        EXPECT_EQ (defaultText, juce::String (e.defaultText)) << e.name;
        // The default's text was checked above; this checks that a new instance also starts at
        // that default.
        EXPECT_NEAR (p->getValue(), p->getDefaultValue(), 1e-6) << e.name;

        if (! e.choices.empty())
        {
            ASSERT_EQ (p->getNumSteps(), (int) e.choices.size()) << e.name;
            for (size_t c = 0; c < e.choices.size(); ++c)
            {
                // Choice c of n sits at c / (n - 1) on the host's 0 to 1 scale: MINOR, index 2 of
                // the five scales, is 2 / 4 = 0.5. A list of one would divide by zero, hence the
                // 0.
                const float v = e.choices.size() > 1 ? (float) c / (float) (e.choices.size() - 1) : 0.0f;
                EXPECT_EQ (p->getText (v, 100), e.choices[c]) << e.name;
            }
        }
    }
}

TEST (Host, StateSavedThroughThePluginRestoresIntoASecondInstance)
{
    auto first = host::loadPlugin();
    ASSERT_NE (first, nullptr);
    // Values on the parameters' own grids, so neither side snaps them differently.
    const std::vector<std::pair<const char*, float>> changes {
        { "Pitch", 0.25f }, { "Key", 6.0f / 13.0f }, { "Reverse", 1.0f }, { "Pattern", 6.0f / 8.0f },
        { "Sync", 0.0f }, { "Gate Release", std::sqrt (95.0f / 295.0f) }, { "Master", 0.1f },
    };
    // Choices are given as index over last index: Key 6/13 is E and Pattern 6/8 is CALL &
    // RESPONSE.
    for (auto [name, value] : changes)
    {
        auto* p = host::findParameter (*first, name);
        ASSERT_NE (p, nullptr) << name;
        p->setValueNotifyingHost (value);
    }

    juce::MemoryBlock state;
    first->getStateInformation (state);
    ASSERT_GT (state.getSize(), 0u);

    auto second = host::loadPlugin();
    ASSERT_NE (second, nullptr);
    second->setStateInformation (state.getData(), (int) state.getSize());
    // Gives any work that the restore leaves to the message thread a chance to run before the
    // values are compared.
    host::pumpMessages (100);

    const auto& a = first->getParameters();
    const auto& b = second->getParameters();
    ASSERT_EQ (a.size(), b.size());
    // Stops before the last parameter, Bypass, which this test leaves out of the comparison.
    for (int i = 0; i < a.size() - 1; ++i)
        EXPECT_NEAR (a[i]->getValue(), b[i]->getValue(), 1e-4) << a[i]->getName (100);

    // Bytes from elsewhere change nothing.
    juce::Random random (7);
    juce::MemoryBlock junk (512);
    random.fillBitsRandomly (junk.getData(), junk.getSize());
    // The seed is fixed, so the same bytes come on each run. The values are compared with the
    // first instance's changed ones, so a fall back to defaults would fail too: Reverse, for one,
    // would go from 1 to 0.
    second->setStateInformation (junk.getData(), (int) junk.getSize());
    for (int i = 0; i < a.size() - 1; ++i)
        EXPECT_NEAR (a[i]->getValue(), b[i]->getValue(), 1e-4) << a[i]->getName (100);
}

TEST (Host, AnySampleRateAndBlockSizeWithMidiGivesFiniteAudio)
{
    for (double rate : { 44100.0, 48000.0, 96000.0 })
    {
        auto plugin = host::loadPlugin (rate, 4096);
        ASSERT_NE (plugin, nullptr);
        host::TempoPlayHead playHead (128.0);
        plugin->setPlayHead (&playHead);

        // One instance per rate goes through all the sizes, prepared and released for each, so it
        // has to cope with blocks growing from 1 to 4096 samples without being loaded anew.
        for (int blockSize : { 1, 13, 64, 512, 4096 })
        {
            plugin->prepareToPlay (rate, blockSize);
            juce::AudioBuffer<float> buffer (2, blockSize);
            // About 8192 samples per size, but at least four blocks: size 13 gives 630 blocks,
            // while 4096 would give 2 and is raised to 4.
            const int blocks = std::max (4, 8192 / blockSize);
            for (int b = 0; b < blocks; ++b)
            {
                juce::MidiBuffer midi;
                // Velocity stays within 1 to 127, since a note-on with velocity 0 counts as a
                // note-off. Notes lie within 60 to 79, so in longer runs some fall above 75, the
                // last one that plays a pad.
                if (b % 3 == 0)
                    midi.addEvent (juce::MidiMessage::noteOn (1 + b % 16, 60 + b % 20, (juce::uint8) (1 + b % 127)), 0);
                // The note-off falls on the block's last sample, which is sample 0 when the block
                // is one sample long.
                if (b % 5 == 1)
                    midi.addEvent (juce::MidiMessage::noteOff (1, 60 + b % 16), blockSize - 1);
                buffer.clear();
                plugin->processBlock (buffer, midi);
                playHead.advance (blockSize);
                ASSERT_TRUE (host::allFinite (buffer)) << rate << " Hz, block " << blockSize;
            }
            plugin->releaseResources();
        }
        // The play head goes out of scope before the plug-in, which must not keep a pointer to it.
        plugin->setPlayHead (nullptr);
    }
}

} // namespace
