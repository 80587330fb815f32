/*
 * Pins down the helpers that work on whole sample buffers: scaling to a peak level, zeroing
 * non-finite samples and reducing audio to a row of peaks. bufferOf turns literal sample lists
 * into a buffer, which the helper then changes in place or reads. Samples that must pass untouched
 * are compared exactly, scaled ones with float tolerance.
 */
#include "BufferUtils.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{

// The gain for -1 dB, 10^(-1/20), about 0.891; it has to match the -1.0f passed to normalise
// below.
const float minusOneDb = std::pow (10.0f, -0.05f);

juce::AudioBuffer<float> bufferOf (std::initializer_list<std::vector<float>> channels)
{
    // The first list sets the length for every channel, so there must be at least one list and
    // none may be longer than the first.
    juce::AudioBuffer<float> b ((int) channels.size(), (int) channels.begin()->size());
    int ch = 0;
    for (const auto& c : channels)
    {
        for (int i = 0; i < (int) c.size(); ++i)
            b.setSample (ch, i, c[(size_t) i]);
        ++ch;
    }
    return b;
}

TEST (Normalise, BringsThePeakOfAllChannelsToTheTarget)
{
    auto b = bufferOf ({ { 0.1f, -0.5f, 0.25f }, { 0.2f, 0.3f, -0.05f } });
    chop::normalise (b, -1.0f);
    // The largest magnitude is the negative -0.5, so the gain is about 1.78. The second channel
    // gets the same gain and keeps its balance, instead of being raised to the target by its own
    // peak of 0.3.
    const float gain = minusOneDb / 0.5f;
    const float expected[2][3] = { { 0.1f * gain, -0.5f * gain, 0.25f * gain }, { 0.2f * gain, 0.3f * gain, -0.05f * gain } };
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 3; ++i)
            EXPECT_FLOAT_EQ (b.getSample (ch, i), expected[ch][i]);
    EXPECT_FLOAT_EQ (b.getMagnitude (0, 3), minusOneDb);
}

TEST (Normalise, LeavesSilenceAndNearSilenceAlone)
{
    // A peak of 1.0e-6 would need a gain of almost a million, which would only blow up residue.
    for (const float level : { 0.0f, 1.0e-6f, -1.0e-6f })
    {
        auto b = bufferOf ({ { 0.0f, level, 0.0f } });
        chop::normalise (b, -1.0f);
        EXPECT_EQ (b.getSample (0, 1), level);
    }
    juce::AudioBuffer<float> noChannels;
    chop::normalise (noChannels, -1.0f);
    EXPECT_EQ (noChannels.getNumChannels(), 0);
}

TEST (Normalise, MinusOneHundredDbOrLessSilencesTheBuffer)
{
    // At -100 dB the target counts as silence, so the samples become exactly 0 rather than very
    // small.
    for (const float dB : { -100.0f, -150.0f })
    {
        auto b = bufferOf ({ { 0.3f, -0.7f } });
        chop::normalise (b, dB);
        EXPECT_EQ (b.getMagnitude (0, 2), 0.0f) << dB;
    }
}

TEST (Normalise, NonFiniteSamplesBecomeZeroAndTheRestIsScaled)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (const float bad : { inf, -inf, nan })
    {
        auto b = bufferOf ({ { 0.25f, bad, -0.1f }, { nan, 0.2f, 0.0f } });
        chop::normalise (b, -1.0f);
        // The peak comes from the finite samples alone, 0.25 here. An infinity included in it
        // would press the gain to 0 and lose the good samples.
        const float gain = minusOneDb / 0.25f;
        EXPECT_FLOAT_EQ (b.getSample (0, 0), 0.25f * gain);
        EXPECT_EQ (b.getSample (0, 1), 0.0f);
        EXPECT_FLOAT_EQ (b.getSample (0, 2), -0.1f * gain);
        EXPECT_EQ (b.getSample (1, 0), 0.0f);
        EXPECT_FLOAT_EQ (b.getSample (1, 1), 0.2f * gain);
    }
}

TEST (Sanitise, ZeroesOnlyNonFiniteSamples)
{
    const float denormal = std::numeric_limits<float>::denorm_min();
    auto b = bufferOf ({ { -0.0f, denormal, std::numeric_limits<float>::infinity(), 0.5f },
                         { std::numeric_limits<float>::quiet_NaN(), -denormal, 1.0e30f, -std::numeric_limits<float>::infinity() } });
    chop::sanitise (b);
    // -0.0f compares equal to 0.0f, so only the sign bit shows that the sample was left alone.
    EXPECT_TRUE (std::signbit (b.getSample (0, 0)));
    EXPECT_EQ (b.getSample (0, 1), denormal);
    EXPECT_EQ (b.getSample (0, 2), 0.0f);
    EXPECT_EQ (b.getSample (0, 3), 0.5f);
    EXPECT_EQ (b.getSample (1, 0), 0.0f);
    EXPECT_EQ (b.getSample (1, 1), -denormal);
    EXPECT_EQ (b.getSample (1, 2), 1.0e30f);
    EXPECT_EQ (b.getSample (1, 3), 0.0f);
}

TEST (Sanitise, RemovesTheClearMarkEvenWithoutSamples)
{
    // With no samples there is nothing to write, so the mark must be removed in its own right and
    // not as a by-product of changing a sample.
    juce::AudioBuffer<float> b (1, 0);
    b.clear();
    ASSERT_TRUE (b.hasBeenCleared());
    chop::sanitise (b);
    EXPECT_FALSE (b.hasBeenCleared());
}

TEST (PeaksOf, CountsOfZeroOrLessGiveASingleZero)
{
    const auto b = bufferOf ({ { 0.5f, -0.9f } });
    // The result is one zero, not an empty list, so a caller can read the first element whatever
    // the count.
    for (const int count : { 0, -4 })
        EXPECT_EQ (chop::peaksOf (b, count), std::vector<float> { 0.0f }) << count;
}

TEST (PeaksOf, EmptyOrClearBuffersGiveZeros)
{
    EXPECT_EQ (chop::peaksOf (juce::AudioBuffer<float>(), 3), std::vector<float> (3, 0.0f));
    EXPECT_EQ (chop::peaksOf (juce::AudioBuffer<float> (2, 0), 3), std::vector<float> (3, 0.0f));
    juce::AudioBuffer<float> cleared (2, 100);
    cleared.clear();
    EXPECT_EQ (chop::peaksOf (cleared, 4), std::vector<float> (4, 0.0f));
}

TEST (PeaksOf, EachBucketHoldsTheLargestMagnitudeOverAllChannels)
{
    const auto b = bufferOf ({ { 0.1f, -0.2f, 0.3f, 0.0f, 0.05f, -0.6f },
                               { -0.4f, 0.0f, 0.0f, 0.0f, 0.5f, 0.0f } });
    EXPECT_EQ (chop::peaksOf (b, 1), std::vector<float> { 0.6f });
    EXPECT_EQ (chop::peaksOf (b, 3), (std::vector<float> { 0.4f, 0.3f, 0.6f }));
    // Six samples do not divide evenly into four buckets: these start at samples 0, 1, 3 and 4, so
    // they hold one, two, one and two samples. The third sees only sample 3, which is 0 in both
    // channels.
    EXPECT_EQ (chop::peaksOf (b, 4), (std::vector<float> { 0.4f, 0.3f, 0.0f, 0.6f }));
}

TEST (PeaksOf, MoreBucketsThanSamplesRepeatEachSample)
{
    juce::AudioBuffer<float> b (1, 300);
    for (int i = 0; i < 300; ++i)
        b.setSample (0, i, (i % 2 == 0 ? 1.0f : -1.0f) * (float) i / 300.0f);
    const auto peaks = chop::peaksOf (b, 600);
    ASSERT_EQ (peaks.size(), 600u);
    // Buckets 0 and 1 both read sample 0, and bucket 599 reads sample 299, the last one.
    for (int i = 0; i < 600; ++i)
        ASSERT_EQ (peaks[(size_t) i], (float) (i / 2) / 300.0f) << i;
}

} // namespace
