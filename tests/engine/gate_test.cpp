/*
 * Checks chop::applyGate, which turns a source buffer into a two-channel loop whose level follows
 * a sixteen-step on/off pattern. Most tests feed it a constant signal, so an output sample is the
 * gate's envelope times that constant and can be compared with a plain number. The patterns come
 * from chop::gatePreset or a hand-made array, and the positions to look at follow from the
 * 6000-sample step. Each test builds its own settings and source; they share nothing but the
 * constants and the two helpers.
 */
#include "Gate.h"

#include <gtest/gtest.h>
#include <cmath>

namespace
{

constexpr double rate = 48000.0;
constexpr double bpm = 120.0;   // 24000 samples per beat, 6000 per step at 48000 Hz
constexpr int stepLen = 6000;
constexpr int twoBars = 192000;

// A new AudioBuffer has undefined contents, so each channel must be filled before use.
juce::AudioBuffer<float> constant (int length, float value, int channels = 1)
{
    juce::AudioBuffer<float> b (channels, length);
    for (int ch = 0; ch < channels; ++ch)
        juce::FloatVectorOperations::fill (b.getWritePointer (ch), value, length);
    return b;
}

/** Envelope time constants short enough that every step settles within a few samples. */
chop::GateSettings instant (std::array<bool, 16> steps, float depth = 1)
{
    // At 0 ms the distance to the target level still shrinks by exp(-1) per sample rather than
    // vanishing at once. After 40 samples less than 1e-17 of it is left, far below the 1e-6
    // tolerances. The number of bars keeps its default, which the tests expect to be 2.
    chop::GateSettings s;
    s.steps = steps;
    s.attackMs = 0;
    s.releaseMs = 0;
    s.depth = depth;
    return s;
}

TEST (Gate, PresetMasksOpenTheirStepsInEveryBar)
{
    // 5 and -1 match no preset and give sixteen closed steps, so they must render as silence here.
    const int presets[] = { 0, 1, 2, 3, 4, 5, -1 };
    const auto source = constant (1000, 1.0f);
    for (int preset : presets)
    {
        const auto steps = chop::gatePreset (static_cast<chop::GatePreset> (preset));
        const auto gated = chop::applyGate (source, bpm, rate, instant (steps));
        ASSERT_EQ (gated.getNumSamples(), twoBars);
        for (int bar = 0; bar < 2; ++bar)
            for (int s = 0; s < 16; ++s)
            {
                // Sampling mid-step leaves the envelope 3000 samples to settle. Bar 1, step 3
                // gives 19 * 6000 + 3000 = 117000.
                const int mid = (bar * 16 + s) * stepLen + stepLen / 2;
                EXPECT_NEAR (gated.getSample (0, mid), steps[(size_t) s] ? 1.0f : 0.0f, 1e-6)
                    << "preset " << preset << " bar " << bar << " step " << s;
            }
    }
}

TEST (Gate, AllStepsClosedAtFullDepthIsSilence)
{
    // The envelope starts at 0 and the closed level at full depth is also 0, so it never moves.
    // That is why the result is compared with exactly 0, whatever the attack and release times
    // are.
    chop::GateSettings s; // default envelope
    s.steps = chop::gatePreset (static_cast<chop::GatePreset> (100));
    const auto gated = chop::applyGate (constant (5000, 1.0f, 2), bpm, rate, s);
    ASSERT_EQ (gated.getNumSamples(), twoBars);
    EXPECT_EQ (gated.getMagnitude (0, twoBars), 0.0f);
}

TEST (Gate, LengthFollowsTempoBarsAndFloor)
{
    struct Case { double bpm, rate; int bars; int samples; };
    // Samples are 60 / bpm * rate * 4 * bars, with the tempo held to at least 40. At 30 BPM a beat
    // therefore counts as 1.5 s: 72000 samples, times 8 beats, is 576000. Zero or negative bars
    // give an empty loop.
    const Case cases[] = {
        { 120, 48000, 2, twoBars }, { 30, 48000, 2, 576000 }, { 40, 48000, 2, 576000 },
        { 135, 44100, 2, 156800 }, { 120, 48000, 1, 96000 }, { 120, 48000, 0, 0 }, { 120, 48000, -2, 0 },
    };
    chop::GateSettings s;
    s.steps = chop::gatePreset (chop::Sixteenths);
    for (const auto& c : cases)
    {
        s.bars = c.bars;
        for (const auto& source : { constant (700, 0.5f), juce::AudioBuffer<float> (1, 0), juce::AudioBuffer<float> (0, 700) })
        {
            const auto gated = chop::applyGate (source, c.bpm, c.rate, s);
            EXPECT_EQ (gated.getNumChannels(), 2);
            EXPECT_EQ (gated.getNumSamples(), c.samples) << c.bpm << " BPM, " << c.bars << " bars";
            // A source without samples or channels still yields a loop of full length and two
            // channels, but a silent one.
            if (source.getNumSamples() == 0 || source.getNumChannels() == 0)
                EXPECT_EQ (gated.getMagnitude (0, gated.getNumSamples()), 0.0f);
        }
    }
}

TEST (Gate, StepFollowsThePositionAndRepeatsEachBar)
{
    std::array<bool, 16> firstOnly {};
    firstOnly[0] = true;
    const auto gated = chop::applyGate (constant (1000, 1.0f), bpm, rate, instant (firstOnly));
    // The level holds up to the last sample of the open step, since the step is chosen from the
    // sample position: 5999 / 6000 is still step 0.
    EXPECT_NEAR (gated.getSample (0, stepLen - 1), 1.0f, 1e-6);
    EXPECT_NEAR (gated.getSample (0, stepLen + 40), 0.0f, 1e-6);
    EXPECT_NEAR (gated.getSample (0, twoBars / 2 - 1), 0.0f, 1e-6);
    EXPECT_NEAR (gated.getSample (0, twoBars / 2 + 40), 1.0f, 1e-6);
    // The first closed sample falls by exactly the one-sample coefficient.
    EXPECT_FLOAT_EQ (gated.getSample (0, stepLen), std::exp (-1.0f) * gated.getSample (0, stepLen - 1));
}

TEST (Gate, ShortSourceIsTiledFromItsStartIntoBothChannels)
{
    juce::AudioBuffer<float> stereo (2, 1000), mono (1, 1000);
    for (int i = 0; i < 1000; ++i)
    {
        stereo.setSample (0, i, std::sin (0.01f * (float) i));
        stereo.setSample (1, i, -0.5f * (float) i / 1000.0f);
        mono.setSample (0, i, std::cos (0.02f * (float) i));
    }
    chop::GateSettings open;
    open.steps = chop::gatePreset (chop::Sixteenths);
    // Depth 0 puts the closed level at 1, so nothing but the opening attack shapes the sound.
    open.depth = 0;

    for (const auto* source : { &stereo, &mono })
    {
        const auto gated = chop::applyGate (*source, bpm, rate, open);
        // Index of the channel expected on the right: 1 for the stereo source, 0 for the mono one,
        // whose single channel must appear on both sides.
        const int right = source->getNumChannels() - 1;
        // After the opening attack the envelope sits at 1: the output is the tiled source.
        for (int i = 5000; i < twoBars; i += 37)
        {
            // The stride of 37 shares no factor with 1000, so the loop visits each source position
            // several times while testing few samples.
            ASSERT_NEAR (gated.getSample (0, i), source->getSample (0, i % 1000), 1e-5) << i;
            ASSERT_NEAR (gated.getSample (1, i), source->getSample (right, i % 1000), 1e-5) << i;
        }
    }
}

TEST (Gate, EnvelopeStartsFromSilenceOnItsFirstSample)
{
    struct Case { float attackMs; float depth; bool open; float expected; };
    const float c3ms = std::exp (-1.0f / 144.0f); // 3 ms at 48000 Hz
    // The envelope has already moved one step from 0 towards its target at sample 0. With 3 ms, or
    // 144 samples, that step is 1 - exp(-1/144), about 0.0069. At depth 0.5 a closed step aims for
    // 0.5, still a rise from 0, so the attack time applies and the result is halved.
    const Case cases[] = {
        { 3, 0, true, 1.0f - c3ms },
        { 3, 0, false, 1.0f - c3ms },                   // depth 0: a closed step still opens fully
        { 3, 0.5f, false, (1.0f - c3ms) * 0.5f },
        { 0.01f, 1, true, 1.0f - std::exp (-1.0f) },    // under one sample: exactly exp(-1)
        { 0, 1, true, 1.0f - std::exp (-1.0f) },
    };
    for (const auto& c : cases)
    {
        chop::GateSettings s;
        s.steps = chop::gatePreset (c.open ? chop::Sixteenths : static_cast<chop::GatePreset> (-1));
        s.attackMs = c.attackMs;
        s.depth = c.depth;
        const auto gated = chop::applyGate (constant (1000, 1.0f), bpm, rate, s);
        EXPECT_FLOAT_EQ (gated.getSample (0, 0), c.expected) << c.attackMs << " ms, depth " << c.depth;
        EXPECT_FLOAT_EQ (gated.getSample (1, 0), c.expected);
    }
}

TEST (Gate, DepthSetsTheClosedLevel)
{
    for (float depth : { 0.0f, 0.25f, 0.6f, 1.0f })
    {
        const auto gated = chop::applyGate (constant (1000, 1.0f), bpm, rate,
                                            instant (chop::gatePreset (chop::Offbeat), depth));
        // The closed level is 1 - depth, so depth 0.25 leaves 0.75 of the source.
        EXPECT_NEAR (gated.getSample (0, stepLen / 2), 1.0f - depth, 1e-6) << depth;      // step 0, closed
        EXPECT_NEAR (gated.getSample (0, 2 * stepLen + 100), 1.0f, 1e-6) << depth;        // step 2, open
    }
}

TEST (Gate, SourceIsLeftUnchanged)
{
    const auto source = constant (3000, 0.7f, 2);
    // Copying an AudioBuffer that owns its samples duplicates them, so a write into the source
    // would show up as a difference.
    const auto copy = source;
    chop::applyGate (source, bpm, rate, instant (chop::gatePreset (chop::FiveCount)));
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 3000; ++i)
            ASSERT_EQ (source.getSample (ch, i), copy.getSample (ch, i));
}

} // namespace
