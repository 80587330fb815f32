/*
 * Checks the gain curve that chop::applyPump multiplies into a buffer: where the kicks fall, how
 * long each one holds, how deep it ducks, how it recovers, and which settings leave the audio
 * alone. The tests that measure the curve feed in ones, so an output sample is the gain itself and
 * can be held against a formula. kicksOf turns such a curve back into kick positions. Noise serves
 * where nothing may change, and buffers without channels or samples must keep their shape.
 */
#include "Gate.h"

#include "BufferCompare.h"

#include <gtest/gtest.h>
#include <cmath>
#include <limits>
#include <vector>

namespace
{

// A new AudioBuffer has undefined contents, so each channel has to be filled before use.
juce::AudioBuffer<float> ones (int channels, int length)
{
    juce::AudioBuffer<float> b (channels, length);
    for (int ch = 0; ch < channels; ++ch)
        juce::FloatVectorOperations::fill (b.getWritePointer (ch), 1.0f, length);
    return b;
}

// The fixed seed gives the same samples on every run, so a failure can be repeated.
juce::AudioBuffer<float> noise (int channels, int length)
{
    juce::Random random (77);
    juce::AudioBuffer<float> b (channels, length);
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < length; ++i)
            b.setSample (ch, i, random.nextFloat() * 2.0f - 1.0f);
    return b;
}

/** Where the gain of a pumped buffer of ones starts to fall sharply: the kicks. */
std::vector<int> kicksOf (const juce::AudioBuffer<float>& pumped)
{
    std::vector<int> kicks;
    const float* g = pumped.getReadPointer (0);
    bool falling = false;
    for (int i = 0; i < pumped.getNumSamples(); ++i)
    {
        // Before sample 0 the gain counts as 1, so a duck that starts on the very first sample is
        // still found.
        const float before = i > 0 ? g[i - 1] : 1.0f;
        const bool fallsNow = g[i] < before - 1e-3f;
        // Only the first sample of a falling run is recorded, so an attack spread over many
        // samples gives one kick. Drops of 1e-3 or less per sample are ignored.
        if (fallsNow && ! falling)
            kicks.push_back (i);
        falling = fallsNow;
    }
    return kicks;
}

TEST (Pump, KicksFollowTheFiveCountGridOfEveryBar)
{
    struct Case { double bpm, rate; int length; std::vector<int> kicks; };
    // The kicks lie on beats 0, 1, 2, 2.75 and 3.5 of a four-beat bar. At 120 BPM and 48000 Hz a
    // beat is 24000 samples: 2.75 beats give 66000, 3.5 give 84000, and the next bar starts at
    // 96000.
    const Case cases[] = {
        { 120, 48000, 192000, { 0, 24000, 48000, 66000, 84000, 96000, 120000, 144000, 162000, 180000 } },
        // Slower than 40 BPM counts as 40: a beat of 72000 samples.
        { 30, 48000, 300000, { 0, 72000, 144000, 198000, 252000, 288000 } },
        { 135, 44100, 156800, { 0, 19600, 39200, 53900, 68600, 78400, 98000, 117600, 132300, 147000 } },
    };
    for (const auto& c : cases)
    {
        auto buffer = ones (2, c.length);
        chop::applyPump (buffer, c.bpm, c.rate, 1.0f, 180.0f);
        EXPECT_EQ (kicksOf (buffer), c.kicks) << c.bpm << " BPM";
    }
}

TEST (Pump, TriggerHoldsFor40msFromEachKick)
{
    auto buffer = ones (1, 192000);
    chop::applyPump (buffer, 120, 48000, 1.0f, 180.0f);
    for (int kick : { 0, 24000, 66000, 180000 })
    {
        // 40 ms at 48000 Hz is 1920 samples, so the hold covers kick + 0 to kick + 1919.
        const int lastHeld = kick + 1919;
        // Held: the level has settled at its floor; one sample later it starts to recover.
        EXPECT_NEAR (buffer.getSample (0, lastHeld), 0.15f, 1e-5) << kick;
        EXPECT_NEAR (buffer.getSample (0, lastHeld), buffer.getSample (0, lastHeld - 1), 1e-6) << kick;
        // A 180 ms release is 8640 samples, so the first step up from the floor is about 0.85 /
        // 8640 = 1e-4, twice what is asked for here.
        EXPECT_GT (buffer.getSample (0, lastHeld + 1) - buffer.getSample (0, lastHeld), 5e-5f) << kick;
    }
}

TEST (Pump, AmountScalesTheDuckAndEveryChannelAlike)
{
    // 0.0011 lies just above 0.001, the amount that LeavesTheBufferUntouched expects to do
    // nothing.
    for (float amount : { 0.0011f, 0.25f, 0.5f, 1.0f })
    {
        auto buffer = ones (3, 96000);
        chop::applyPump (buffer, 120, 48000, amount, 180.0f);
        EXPECT_LT (buffer.getSample (0, 0), 1.0f) << amount; // ducking starts on sample 0
        EXPECT_NEAR (buffer.getSample (0, 1919), 1.0f - 0.85f * amount, 1e-5) << amount;
        for (int i = 0; i < 96000; i += 101)
        {
            ASSERT_EQ (buffer.getSample (1, i), buffer.getSample (0, i));
            ASSERT_EQ (buffer.getSample (2, i), buffer.getSample (0, i));
        }
    }
}

TEST (Pump, ReleaseSetsTheRecovery)
{
    // 30 ms after the trigger ends the level has recovered further with a shorter release.
    std::vector<float> levels;
    for (float releaseMs : { 20.0f, 180.0f, 600.0f })
    {
        auto buffer = ones (1, 48000);
        chop::applyPump (buffer, 120, 48000, 1.0f, releaseMs);
        levels.push_back (buffer.getSample (0, 1920 + 1440));
        // The gap to full level starts at 0.85 and shrinks exponentially: after 30 ms the level is
        // about 0.81 for a 20 ms release, 0.28 for 180 ms and 0.19 for 600 ms.
        const float expected = 1.0f - 0.85f * std::exp (-30.0f / releaseMs);
        EXPECT_NEAR (levels.back(), expected, 2e-3) << releaseMs;
    }
    EXPECT_GT (levels[0], levels[1]);
    EXPECT_GT (levels[1], levels[2]);

    // A release under one sample recovers with a one-sample time constant, never faster or unstable.
    for (float releaseMs : { 0.0f, 0.001f, -5.0f })
    {
        auto buffer = ones (1, 48000);
        chop::applyPump (buffer, 120, 48000, 1.0f, releaseMs);
        // Sample 1920 is the first one after the hold, one time constant on: 1 - 0.85 * 0.368 =
        // 0.687. By sample 1930, eleven steps on, the gap is about 1.4e-5.
        EXPECT_NEAR (buffer.getSample (0, 1920), 1.0f - 0.85f * std::exp (-1.0f), 1e-5) << releaseMs;
        EXPECT_NEAR (buffer.getSample (0, 1930), 1.0f, 1e-4) << releaseMs;
    }
}

TEST (Pump, LeavesTheBufferUntouched)
{
    const double inf = std::numeric_limits<double>::infinity(), nan = std::numeric_limits<double>::quiet_NaN();
    struct Case { double bpm, rate; float amount; const char* why; };
    const Case cases[] = {
        { 120, 48000, 0.0f, "amount 0" },
        { 120, 48000, 0.001f, "amount 0.001" },
        { 120, 48000, -1.0f, "negative amount" },
        { 120, 48000, std::numeric_limits<float>::quiet_NaN(), "amount NaN" },
        { 120, 0, 1.0f, "sample rate 0" },
        { 120, -48000, 1.0f, "negative sample rate" },
        { 1e12, 48000, 1.0f, "beat shorter than a sample" },
        { inf, 48000, 1.0f, "infinite tempo" },
        { nan, 48000, 1.0f, "tempo NaN" },
        { 120, nan, 1.0f, "sample rate NaN" },
    };
    const auto original = noise (2, 20000);
    for (const auto& c : cases)
    {
        // Each case starts from a fresh copy, so a change made by one cannot show up in the next.
        auto buffer = original;
        chop::applyPump (buffer, c.bpm, c.rate, c.amount, 180.0f);
        EXPECT_TRUE (choptest::identical (buffer, original)) << c.why;
    }
}

TEST (Pump, EmptyBuffersStayEmpty)
{
    for (auto shape : { std::pair { 2, 0 }, std::pair { 0, 1000 }, std::pair { 0, 0 } })
    {
        juce::AudioBuffer<float> buffer (shape.first, shape.second);
        chop::applyPump (buffer, 120, 48000, 1.0f, 180.0f);
        EXPECT_EQ (buffer.getNumChannels(), shape.first);
        EXPECT_EQ (buffer.getNumSamples(), shape.second);
    }
}

} // namespace
