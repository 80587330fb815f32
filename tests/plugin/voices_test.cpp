/*
 * Drives a ChopZarnProcessor block by block and compares its output with levels, fades and pitches
 * worked out by hand. The usual path is prepareToPlay, then publish to hand over pad buffers, two
 * preview buffers and their sample rate, then notes, pad triggers or setPreview, and last render.
 * Voices and preview position carry over from one render to the next, so a later render continues
 * where the earlier one stopped and the order of calls matters. Constant buffers expose gains
 * directly, ramps expose the read position, and sines expose pitch.
 */
#include "ProcessorTestUtils.h"
#include "ParameterIds.h"

#include <gtest/gtest.h>

using testutil::constant;
using testutil::generated;
using testutil::noteOn;
using testutil::render;
using BufferPtr = ChopZarnProcessor::BufferPtr;

namespace
{
constexpr double pi = juce::MathConstants<double>::pi;

/** Pad i holds (i + 1) / 32 everywhere, 4000 samples long. */
std::array<BufferPtr, 16> levelledPads()
{
    // The distinct levels let one sample tell which pad sounded: pad 7 gives 8/32 = 0.25 at full
    // velocity.
    std::array<BufferPtr, 16> pads;
    for (int i = 0; i < 16; ++i)
        pads[(size_t) i] = constant ((float) (i + 1) / 32.0f, 4000);
    return pads;
}

std::array<BufferPtr, 16> onlyPad0 (BufferPtr buffer)
{
    // The other fifteen entries stay null, which stands for a pad without audio.
    std::array<BufferPtr, 16> pads;
    pads[0] = std::move (buffer);
    return pads;
}

BufferPtr sine (double hz, double sampleRate, int length, int channels = 2)
{
    // The channel index is ignored, so both sides carry the same tone, peaking at 0.5 before
    // velocity and master gain.
    return generated (channels, length, [=] (int, int i) { return 0.5f * (float) std::sin (2.0 * pi * hz * i / sampleRate); });
}

void setMasterDb (ChopZarnProcessor& p, float dB)
{
    // The setter takes a normalised 0..1 value, so the decibels must first go through the
    // parameter's own range.
    auto* param = p.apvts.getParameter (ids::master);
    param->setValueNotifyingHost (param->convertTo0to1 (dB));
}

// GoogleTest builds a new fixture for each test, so no voice, fade or preview position leaks into
// the next one. Tables that need a clean processor per case use plain TEST and build their own.
struct Voices : ::testing::Test
{
    void SetUp() override { p.prepareToPlay (44100.0, 512); }
    ChopZarnProcessor p;
};
} // namespace

// The short fade lasts 3 ms and the long one 10 ms, in whole samples: 44100 * 0.003 = 132.3 gives
// 132. A zero, negative or NaN rate falls back to 44100.
TEST_F (Voices, FadeLengthsFollowTheHostRate)
{
    struct Case { double rate; int fadeShort, fadeLong; double hostRate; };
    const std::vector<Case> cases { { 44100, 132, 441, 44100 }, { 48000, 144, 480, 48000 },
                                    { 96000, 288, 960, 96000 }, { 0, 132, 441, 44100 },
                                    { -48000, 132, 441, 44100 }, { std::nan (""), 132, 441, 44100 } };
    for (const auto& c : cases)
    {
        // One processor is prepared again and again on purpose: the zero rate follows 96000, so
        // the fallback must really reset to 44100 and not keep the last good rate.
        p.prepareToPlay (c.rate, 512);
        EXPECT_EQ (p.fadeShort, c.fadeShort) << c.rate;
        EXPECT_EQ (p.fadeLong, c.fadeLong) << c.rate;
        EXPECT_EQ (p.hostRate, c.hostRate) << c.rate;
    }
}

// Notes 60 to 75 play pads 0 to 15 on whichever channel they arrive, with gain velocity / 127.
// Note 67 at velocity 64 therefore gives 8/32 * 64/127, about 0.126. Notes 59 and 76 lie just
// outside the range and velocity 0 counts as a note-off, so those cases (pad -1) expect silence.
TEST (VoicesMidi, NoteOnsPlayTheirPadAtTheirSampleWithVelocityGain)
{
    struct Case { int channel, note, velocity, at, pad; };
    const std::vector<Case> cases {
        { 1, 60, 127, 0, 0 },   { 16, 75, 127, 300, 15 }, { 5, 67, 64, 511, 7 }, { 10, 63, 1, 700, 3 },
        { 1, 59, 127, 100, -1 }, { 1, 76, 127, 100, -1 }, { 1, 60, 0, 100, -1 },
    };
    for (const auto& c : cases)
    {
        ChopZarnProcessor p;
        p.prepareToPlay (44100.0, 512);
        testutil::publish (p, levelledPads(), nullptr, nullptr, 44100.0);
        const auto out = render (p, 1536, 512, { { c.at, noteOn (c.channel, c.note, c.velocity) } });

        const std::string label = "note " + std::to_string (c.note) + " at " + std::to_string (c.at);
        if (c.pad < 0)
        {
            EXPECT_EQ (out.getMagnitude (0, out.getNumSamples()), 0.0f) << label;
            continue;
        }
        // Silence right up to the event proves the start is exact to the sample. Position 511 is
        // the last sample of the first block, and 700 is offset 188 in the second.
        EXPECT_EQ (out.getMagnitude (0, 0, c.at), 0.0f) << label;
        const float expected = (float) (c.pad + 1) / 32.0f * (float) c.velocity / 127.0f;
        for (int i = c.at; i < c.at + 400; ++i)
            for (int ch = 0; ch < 2; ++ch)
                ASSERT_FLOAT_EQ (out.getSample (ch, i), expected) << label << " sample " << i;
    }
}

// A pad hit plays through to the end of its buffer: releases, controllers and all-notes-off must
// leave the level at 1/32.
TEST_F (Voices, NoteOffsZeroVelocityAndOtherMessagesChangeNothing)
{
    testutil::publish (p, levelledPads(), nullptr, nullptr, 44100.0);
    // The long SysEx stands before the note in the same block, so the note must still be found
    // after a large message has been skipped.
    std::vector<juce::uint8> sysex (300, 0x11);
    const auto out = render (p, 1024, 512, {
        { 0, juce::MidiMessage::createSysExMessage (sysex.data(), (int) sysex.size()) },
        { 10, noteOn (1, 60, 127) },
        { 100, juce::MidiMessage::noteOff (1, 60, (juce::uint8) 64) },
        { 200, noteOn (1, 60, 0) },
        { 300, juce::MidiMessage::controllerEvent (1, 123, 0) },
        { 400, juce::MidiMessage::allNotesOff (1) },
    });
    EXPECT_EQ (out.getMagnitude (0, 0, 10), 0.0f);
    for (int i = 10; i < 1024; ++i)
        ASSERT_FLOAT_EQ (out.getSample (0, i), 1.0f / 32.0f) << i;
}

// An event stamped beyond the block is held over and lands on sample 0 of the next block, not on
// its leftover offset 700 - 256.
TEST_F (Voices, NotePastTheBlockEndStartsTheNextBlock)
{
    testutil::publish (p, levelledPads(), nullptr, nullptr, 44100.0);
    juce::AudioBuffer<float> block (2, 256);
    juce::MidiBuffer midi;
    midi.addEvent (noteOn (1, 60, 127), 700);
    p.processBlock (block, midi);
    EXPECT_EQ (block.getMagnitude (0, 256), 0.0f);

    // With the buffer emptied, sound in the second block can come only from the event that was
    // held over.
    midi.clear();
    p.processBlock (block, midi);
    EXPECT_FLOAT_EQ (block.getSample (0, 0), 1.0f / 32.0f);
}

// A 101-sample buffer yields 100 audible samples, here 10 to 109. soundingEnd gives the index
// after the last audible one, hence 110.
TEST_F (Voices, VoiceEndingMidBlockLeavesTheRestUntouched)
{
    testutil::publish (p, onlyPad0 (constant (0.5f, 101)), nullptr, nullptr, 44100.0);
    const auto out = render (p, 512, 512, { { 10, noteOn (1, 60, 127) } });
    EXPECT_EQ (testutil::soundingEnd (out), 110); // the last sample only partners the interpolation
    EXPECT_EQ (out.getMagnitude (0, 10), 0.0f);
    EXPECT_EQ (out.getMagnitude (110, 512 - 110), 0.0f);
    EXPECT_FLOAT_EQ (out.getSample (1, 109), 0.5f);
}

// A new hit starts at full level while the one it replaces fades linearly over 132 samples. There
// is one tail at a time: with hits at 1000, 1010 and 1020, the second becomes the tail at velocity
// 100 and the first is cut off at once.
TEST (VoicesRetrigger, FadesThePreviousSoundOver3ms)
{
    struct Case
    {
        const char* name;
        std::vector<std::pair<int, int>> notes; // sample, velocity of note 60
        int from;                                // where the last trigger lands
        float tailVelocity, newVelocity;
    };
    const std::vector<Case> cases {
        { "apart", { { 1000, 127 }, { 1300, 64 } }, 1300, 127, 64 },
        { "same sample", { { 1000, 127 }, { 1000, 64 } }, 1000, 127, 64 },
        { "three within 3 ms cut the oldest", { { 1000, 127 }, { 1010, 100 }, { 1020, 64 } }, 1020, 100, 64 },
    };
    for (const auto& c : cases)
    {
        ChopZarnProcessor p;
        p.prepareToPlay (44100.0, 512);
        testutil::publish (p, onlyPad0 (constant (0.5f, 8000)), nullptr, nullptr, 44100.0);
        std::vector<std::pair<int, juce::MidiMessage>> events;
        for (const auto& [at, velocity] : c.notes)
            events.push_back ({ at, noteOn (1, 60, velocity) });
        const auto out = render (p, 2048, 256, events);

        for (int k = 0; k < 300; ++k)
        {
            // The fade has already taken one step on the trigger sample: k = 0 gives 131/132, and
            // k = 131 would reach zero.
            const float tailEnv = k < 131 ? 1.0f - (float) (k + 1) / 132.0f : 0.0f;
            const float expected = 0.5f * c.newVelocity / 127.0f + 0.5f * c.tailVelocity / 127.0f * tailEnv;
            ASSERT_NEAR (out.getSample (0, c.from + k), expected, 5.0e-6f) << c.name << " k " << k;
        }
    }
}

TEST_F (Voices, RetriggerOfAPadWithoutAudioFadesToSilence)
{
    testutil::publish (p, onlyPad0 (constant (0.5f, 8000)), nullptr, nullptr, 44100.0);
    auto out = render (p, 512, 512, { { 0, noteOn (1, 60, 127) } });
    // Publishing empties the pad while its voice is still ringing, so that voice must hold its own
    // reference to the old buffer.
    testutil::publish (p, {}, nullptr, nullptr, 44100.0);
    out = render (p, 1024, 512, { { 600, noteOn (1, 60, 127) } });

    for (int i = 0; i < 600; ++i)
        ASSERT_FLOAT_EQ (out.getSample (0, i), 0.5f) << i; // the held voice keeps its own buffer
    for (int k = 0; k < 200; ++k)
        ASSERT_NEAR (out.getSample (0, 600 + k), k < 131 ? 0.5f * (1.0f - (float) (k + 1) / 132.0f) : 0.0f, 5.0e-6f) << k;
    EXPECT_LT (out.getMagnitude (731, 1024 - 731), 1.0e-6f); // float steps may leave one tiny sample
}

// Triggers wait in a queue until a block is rendered, and one that finds it full is lost.
TEST_F (Voices, ClickQueueHolds63AndDropsThe64th)
{
    testutil::publish (p, onlyPad0 (constant (0.5f, 8000)), nullptr, nullptr, 44100.0);
    for (int i = 0; i < 62; ++i)
        p.triggerPad (0, 1.0f);
    p.triggerPad (0, 0.25f); // the 63rd is the last one that fits
    p.triggerPad (0, 1.0f);  // dropped
    auto out = render (p, 512, 512);
    // Sample 300 lies past the 132-sample fade, so just the last accepted hit is heard. It reads
    // 0.125; had the 64th been kept, it would read 0.5.
    EXPECT_FLOAT_EQ (out.getSample (0, 300), 0.5f * 0.25f);

    p.triggerPad (0, 0.75f); // the queue is free again
    p.triggerPad (16, 1.0f); // pads outside 0..15 are ignored
    p.triggerPad (-1, 1.0f);
    out = render (p, 512, 512);
    EXPECT_FLOAT_EQ (out.getSample (0, 300), 0.5f * 0.75f);
}

// Selecting the other preview starts it at full level over the fading old one: the first sample is
// 0.6 + 0.3 * 440/441. Preview 0 plays the third argument of publish and preview 1 the fourth; -1
// stops with the same fade.
TEST_F (Voices, PreviewSwitchFadesTheOldBufferOver10ms)
{
    testutil::publish (p, {}, constant (0.3f, 20000), constant (0.6f, 20000), 44100.0);
    p.setPreview (0);
    auto out = render (p, 512, 512);
    EXPECT_FLOAT_EQ (out.getSample (0, 0), 0.3f); // from silence: full level at once

    p.setPreview (1);
    out = render (p, 1024, 512);
    for (int k = 0; k < 600; ++k)
        ASSERT_NEAR (out.getSample (0, k), 0.6f + (k < 440 ? 0.3f * (1.0f - (float) (k + 1) / 441.0f) : 0.0f), 5.0e-6f) << k;

    p.setPreview (-1);
    out = render (p, 1024, 512);
    for (int k = 0; k < 600; ++k)
        ASSERT_NEAR (out.getSample (1, k), k < 440 ? 0.6f * (1.0f - (float) (k + 1) / 441.0f) : 0.0f, 5.0e-6f) << k;
}

// When the buffer behind the selected preview is replaced, both versions crossfade over 441
// samples and the new one takes over the old read position. That position is wrapped if the new
// loop is shorter: 1000 in an 800-sample loop becomes 1000 % 799 = 201.
TEST (VoicesPreview, ReRenderedLoopContinuesFromTheSamePlace)
{
    struct Case { int newLength, expectedStart; };
    for (const auto& c : std::vector<Case> { { 20000, 1000 }, { 800, 1000 % 799 } })
    {
        ChopZarnProcessor p;
        p.prepareToPlay (44100.0, 512);
        // Both loops are ramps, so a sample value reveals its index, and the opposite signs keep
        // the two apart in the mix.
        auto oldLoop = generated (2, 20000, [] (int, int i) { return 1.0e-5f * (float) i; });
        auto newLoop = generated (2, c.newLength, [] (int, int i) { return -0.1f - 1.0e-4f * (float) i; });
        testutil::publish (p, {}, oldLoop, nullptr, 44100.0);
        p.setPreview (0);
        render (p, 1000, 500);

        testutil::publish (p, {}, newLoop, nullptr, 44100.0);
        const auto out = render (p, 512, 512);
        for (int k = 0; k < 500; ++k)
        {
            const float fadeIn = juce::jmin (1.0f, (float) (k + 1) / 441.0f);
            const float fadeOut = k < 440 ? 1.0f - (float) (k + 1) / 441.0f : 0.0f;
            // The loop period is one less than the length, as the last sample serves just as
            // interpolation partner.
            const int newIndex = (c.expectedStart + k) % (c.newLength - 1);
            const float expected = newLoop->getSample (0, newIndex) * fadeIn + oldLoop->getSample (0, 1000 + k) * fadeOut;
            ASSERT_NEAR (out.getSample (0, k), expected, 2.0e-5f) << c.newLength << " k " << k;
        }
    }
}

// Switching to non-realtime fades the preview out over 441 samples, while pads go on playing in an
// offline render.
TEST_F (Voices, PreviewIsSilentOfflineWhilePadsPlay)
{
    auto loop = generated (2, 20000, [] (int, int i) { return 0.1f + 1.0e-5f * (float) i; });
    testutil::publish (p, onlyPad0 (constant (0.5f, 300)), loop, nullptr, 44100.0);
    p.setPreview (0);
    render (p, 1024, 512);

    p.setNonRealtime (true);
    auto out = render (p, 1024, 512, { { 600, noteOn (1, 60, 127) } });
    // The preview had reached index 1024, so the fade starts from that sample's value, already one
    // step down.
    EXPECT_NEAR (out.getSample (0, 0), (0.1f + 1.0e-5f * 1024) * (1.0f - 1.0f / 441.0f), 1.0e-5f);
    EXPECT_EQ (out.getMagnitude (440, 600 - 440), 0.0f);
    EXPECT_FLOAT_EQ (out.getSample (0, 700), 0.5f);
    // The 300-sample pad buffer starts at 600 and sounds for 299 samples, up to 898.
    EXPECT_EQ (out.getMagnitude (899, 1024 - 899), 0.0f);

    p.setNonRealtime (false);
    out = render (p, 512, 512);
    EXPECT_FLOAT_EQ (out.getSample (0, 0), 0.1f); // starts again from its first sample at full level
}

// prepareToPlay keeps the selected preview but sends it back to its first sample. The ramp makes
// the difference visible, since continuing from 3000 would give about 0.13 instead of 0.1.
TEST_F (Voices, PreviewShownAsPlayingRestartsAfterPrepareToPlay)
{
    auto loop = generated (2, 20000, [] (int, int i) { return 0.1f + 1.0e-5f * (float) i; });
    testutil::publish (p, {}, loop, nullptr, 44100.0);
    p.setPreview (0);
    render (p, 3000, 500);

    p.prepareToPlay (48000.0, 256);
    const auto out = render (p, 256, 256);
    EXPECT_FLOAT_EQ (out.getSample (0, 0), 0.1f);
    EXPECT_GT (out.getSample (0, 255), 0.1f);
}

TEST_F (Voices, PreviewPhaseRunsFromZeroToOne)
{
    testutil::publish (p, {}, constant (0.2f, 10000), nullptr, 44100.0);
    EXPECT_EQ (p.getPreviewPhase(), 0.0f);
    p.setPreview (0);
    render (p, 2500, 500);
    // The phase is the position over the full buffer length: 2500 / 10000.
    EXPECT_FLOAT_EQ (p.getPreviewPhase(), 0.25f);

    p.previewPos = 50000; // whatever the audio thread published last, the editor gets 0..1
    EXPECT_EQ (p.getPreviewPhase(), 1.0f);
    p.setPreview (-1);
    EXPECT_EQ (p.getPreviewPhase(), 0.0f);
}

// A voice advances bankRate / hostRate buffer samples per output sample, so pitch and duration
// stay the same whatever the host rate.
TEST (VoicesRate, BankIsReadAtItsRateAgainstTheHostRate)
{
    struct Case { double bankRate, hostRate; };
    for (const auto& c : std::vector<Case> { { 48000, 44100 }, { 44100, 48000 }, { 44100, 44100 }, { 22050, 96000 } })
    {
        ChopZarnProcessor p;
        p.prepareToPlay (c.hostRate, 512);
        const int n = (int) c.bankRate / 2;
        testutil::publish (p, onlyPad0 (sine (1000.0, c.bankRate, n)), nullptr, nullptr, c.bankRate);
        const int total = (int) c.hostRate;
        const auto out = render (p, total, 512, { { 0, noteOn (1, 60, 127) } });

        // 24000 samples at 48000 played in a 44100 host end near 23999 * 44100 / 48000, about
        // 22049.
        const double expectedEnd = (n - 1) * c.hostRate / c.bankRate;
        EXPECT_NEAR (testutil::soundingEnd (out), expectedEnd, 1.5) << c.bankRate << " in " << c.hostRate;
        EXPECT_NEAR (testutil::frequencyOf (out, 0, (int) expectedEnd - 10, c.hostRate), 1000.0, 1.0)
            << c.bankRate << " in " << c.hostRate;
    }
}

// A voice keeps the rate it was started with as well as its buffer. If it took over the new bank's
// rate, the tone would rise to 1000 * 48000 / 44100, about 1088 Hz.
TEST_F (Voices, RingingVoiceKeepsItsPitchWhenABankOfAnotherRateArrives)
{
    testutil::publish (p, onlyPad0 (sine (1000.0, 44100.0, 44100)), nullptr, nullptr, 44100.0);
    auto out = render (p, 4096, 512, { { 0, noteOn (1, 60, 127) } });

    testutil::publish (p, onlyPad0 (sine (500.0, 48000.0, 48000)), nullptr, nullptr, 48000.0);
    out = render (p, 44100, 512);
    EXPECT_NEAR (testutil::frequencyOf (out, 0, 30000, 44100.0), 1000.0, 1.0);
    // The first render consumed 4096 of the 44099 audible samples, and the rest must follow
    // without a gap or restart.
    EXPECT_EQ (testutil::soundingEnd (out), 44099 - 4096);
}

TEST_F (Voices, OneChannelBufferSoundsOnBothSides)
{
    testutil::publish (p, onlyPad0 (sine (440.0, 44100.0, 4000, 1)), nullptr, nullptr, 44100.0);
    const auto out = render (p, 4096, 512, { { 3, noteOn (1, 60, 100) } });
    EXPECT_GT (out.getMagnitude (0, 0, 4096), 0.3f);
    for (int i = 0; i < 4096; ++i)
        ASSERT_EQ (out.getSample (0, i), out.getSample (1, i)) << i;
}

// A change of master gain ramps linearly over 882 samples at 44100, already moving on the first
// sample of the next block.
TEST_F (Voices, MasterRampsOver20msAndPrepareToPlayJumps)
{
    testutil::publish (p, onlyPad0 (constant (0.5f, 50000)), nullptr, nullptr, 44100.0);
    render (p, 512, 512, { { 0, noteOn (1, 60, 127) } });

    setMasterDb (p, -6.0f);
    const float g = std::pow (10.0f, -0.3f);
    auto out = render (p, 2048, 512);
    for (int k = 0; k < 1200; ++k)
    {
        const float expected = 0.5f * (k < 881 ? 1.0f + (g - 1.0f) * (float) (k + 1) / 882.0f : g);
        ASSERT_NEAR (out.getSample (0, k), expected, 3.0e-5f) << k; // the ramp accumulates in float
        ASSERT_EQ (out.getSample (0, k), out.getSample (1, k)) << k;
    }

    setMasterDb (p, 6.0f);
    // The gain must be set before this call, which then takes it over without a ramp. It must also
    // drop the held voice, or the next note would add that voice's fading tail to the expected
    // 0.998.
    p.prepareToPlay (44100.0, 512);
    out = render (p, 512, 512, { { 0, noteOn (1, 60, 127) } });
    EXPECT_NEAR (out.getSample (0, 0), 0.5f * std::pow (10.0f, 0.3f), 1.0e-6f);
}
