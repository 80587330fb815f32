#include "PatternRender.h"

#include <gtest/gtest.h>
#include <cmath>
#include <utility>
#include <vector>

namespace
{

constexpr double rate = 44100.0;
constexpr double bpm = 135.0; // 19600 samples per beat at 44100 Hz
constexpr int beatLen = 19600;
constexpr int loopLen = 156800;

/** A chop whose first sample above 20 % of its peak is `attack`: a lead-in at exactly 20 %, then a
    slowly falling body with distinct values so that any misplaced sample shows. */
juce::AudioBuffer<float> makeChop (int length, int attack, int channels = 2)
{
    juce::AudioBuffer<float> chop (channels, length);
    for (int ch = 0; ch < channels; ++ch)
    {
        float* x = chop.getWritePointer (ch);
        for (int i = 0; i < length; ++i)
            x[i] = i < attack ? 0.2f : (ch == 0 ? 1.0f : 0.9f) - 0.5f * (float) (i - attack) / (float) length;
    }
    return chop;
}

chop::Pattern patternOf (std::vector<chop::PatternEvent> events, int bars = 2)
{
    chop::Pattern p;
    p.name = "TEST";
    p.bars = bars;
    p.events = std::move (events);
    return p;
}

chop::PatternEvent hit (double beat, int pad = 0, double lengthBeats = 0, float gain = 1, float semitones = 0)
{
    return { beat, pad, semitones, lengthBeats, gain };
}

/** The last step of a cut's fade over f samples. */
float lastFadeStep (int f)
{
    return 1.0f - (float) (f - 1) / (float) f;
}

/** Every hit plays the same chop. */
chop::ChopCallback always (const juce::AudioBuffer<float>& chop)
{
    return [chop] (int, float) { return chop; };
}

TEST (PatternRender, LoopLengthFollowsTempoWithA40BpmFloor)
{
    struct Case { double bpm, rate; int bars; int samples; };
    const Case cases[] = {
        { 135, 44100, 2, loopLen },
        { 120, 48000, 2, 192000 },
        { 40, 44100, 2, 529200 },
        { 20, 44100, 2, 529200 },   // slower than 40 BPM counts as 40: a beat of 1.5 s
        { 120, 48000, 1, 96000 },
        { 120, 48000, 0, 0 },       // less than one bar: empty, never a negative size
        { 120, 48000, -3, 0 },
        { 120, 0, 2, 0 },
    };
    for (const auto& c : cases)
    {
        const auto loop = chop::renderPattern (patternOf ({ hit (0) }, c.bars), c.bpm, c.rate, 1,
                                               always (makeChop (100, 0)));
        EXPECT_EQ (loop.getNumChannels(), 2);
        EXPECT_EQ (loop.getNumSamples(), c.samples) << c.bpm << " BPM, " << c.bars << " bars";
    }
}

TEST (PatternRender, ZeroPadsGiveSilenceWithoutCallingBack)
{
    int calls = 0;
    const auto loop = chop::renderPattern (chop::builtInPatterns()[0], bpm, rate, 0,
                                           [&] (int, float) { ++calls; return makeChop (1000, 0); });
    EXPECT_EQ (calls, 0);
    ASSERT_EQ (loop.getNumSamples(), loopLen);
    EXPECT_EQ (loop.getMagnitude (0, loopLen), 0.0f);
}

TEST (PatternRender, CallbackOncePerHitInStoredOrderWithWrappedPad)
{
    // Beats deliberately out of order: the stored order is the calling order.
    const auto pattern = patternOf ({ hit (3, 0, 0, 1, 1), hit (0.5, 2, 0, 1, 2), hit (1, -1, 0, 1, 3),
                                      hit (2, 5, 0, 1, 4), hit (7, 1, 0, 1, 5), hit (0, -4, 0, 1, 6) });
    std::vector<std::pair<int, float>> calls;
    chop::renderPattern (pattern, bpm, rate, 2,
                         [&] (int pad, float semis) { calls.emplace_back (pad, semis); return makeChop (500, 0); });

    const std::vector<std::pair<int, float>> expected { { 0, 1.0f }, { 0, 2.0f }, { 1, 3.0f },
                                                        { 1, 4.0f }, { 1, 5.0f }, { 0, 6.0f } };
    EXPECT_EQ (calls, expected);
}

TEST (PatternRender, AttackLandsOnTheBeatAndGainApplies)
{
    const auto chop = makeChop (4000, 300);
    struct Case { double beat; int firstOut; int firstUsed; };
    // On beat 1 the 300-sample lead-in comes before the beat; on beat 0 it is dropped, unfaded.
    const Case cases[] = { { 1, beatLen - 300, 0 }, { 0, 0, 300 }, { 2.5, 49000 - 300, 0 } };
    for (const auto& c : cases)
    {
        const auto loop = chop::renderPattern (patternOf ({ hit (c.beat, 0, 0, 0.5f) }), bpm, rate, 1, always (chop));
        const int used = 4000 - c.firstUsed;
        for (int ch = 0; ch < 2; ++ch)
        {
            if (c.firstOut > 0)
                EXPECT_EQ (loop.getSample (ch, c.firstOut - 1), 0.0f);
            for (int k = 0; k < used; ++k)
                ASSERT_EQ (loop.getSample (ch, c.firstOut + k), 0.5f * chop.getSample (ch, c.firstUsed + k))
                    << "beat " << c.beat << " sample " << k;
            EXPECT_EQ (loop.getSample (ch, c.firstOut + used), 0.0f);
        }
    }
}

TEST (PatternRender, LengthCutCountsFromTheBeatAndFadesOver5ms)
{
    // Half a beat from the grid position, plus the 300-sample lead-in before it.
    const auto chop = makeChop (30000, 300);
    const auto loop = chop::renderPattern (patternOf ({ hit (1, 0, 0.5) }), bpm, rate, 1, always (chop));

    const int start = beatLen - 300, end = beatLen + beatLen / 2, fade = 220;
    EXPECT_EQ (loop.getSample (0, start), chop.getSample (0, 0));
    EXPECT_EQ (loop.getSample (0, end - fade - 1), chop.getSample (0, end - fade - 1 - start));
    for (int k = 0; k < fade; ++k)
    {
        const float ramp = 1.0f - (float) k / (float) fade;
        ASSERT_FLOAT_EQ (loop.getSample (1, end - fade + k), ramp * chop.getSample (1, end - fade + k - start)) << k;
    }
    EXPECT_EQ (loop.getSample (0, end), 0.0f);
    EXPECT_EQ (loop.getSample (1, end), 0.0f);
}

TEST (PatternRender, StutterHitIsChokedByTheNextHitOfItsPad)
{
    // "STUTTER x4": beat 4 lasts half a beat, but the hit on 4.5 starts 300 samples early.
    const auto stutter = chop::builtInPatterns()[1];
    ASSERT_EQ (stutter.name, "STUTTER x4");
    const auto chop = makeChop (30000, 300);
    int calls = 0;
    const auto loop = chop::renderPattern (stutter, bpm, rate, 3,
                                           [&] (int pad, float) { EXPECT_EQ (pad, 0); ++calls; return chop; });
    EXPECT_EQ (calls, 12);

    const int start = 4 * beatLen - 300, nextStart = 4 * beatLen + beatLen / 2 - 300, fade = 220;
    const int len = nextStart - start;
    EXPECT_EQ (loop.getSample (0, start), chop.getSample (0, 0));
    EXPECT_EQ (loop.getSample (0, nextStart - fade - 1), chop.getSample (0, len - fade - 1));
    EXPECT_FLOAT_EQ (loop.getSample (0, nextStart - 1), chop.getSample (0, len - 1) * lastFadeStep (fade));
    EXPECT_EQ (loop.getSample (0, nextStart), chop.getSample (0, 0));
}

TEST (PatternRender, ChokeOnlyBetweenLaterHitsOfTheSamePad)
{
    const auto chop = makeChop (30000, 0);
    // Pad 0 on beat 0, pad 1 on beat 0.5: different pads overlap and sum.
    auto loop = chop::renderPattern (patternOf ({ hit (0), hit (0.5, 1) }), bpm, rate, 2, always (chop));
    const int overlap = beatLen / 2 + 100;
    EXPECT_FLOAT_EQ (loop.getSample (0, overlap), chop.getSample (0, overlap) + chop.getSample (0, 100));

    // Two hits of one pad on the same sample do not cut each other.
    loop = chop::renderPattern (patternOf ({ hit (0), hit (0) }), bpm, rate, 1, always (chop));
    EXPECT_FLOAT_EQ (loop.getSample (0, 29999), 2.0f * chop.getSample (0, 29999));

    // A later hit of the same pad cuts an earlier one even when it is stored first.
    loop = chop::renderPattern (patternOf ({ hit (0.5), hit (0) }), bpm, rate, 1, always (chop));
    EXPECT_FLOAT_EQ (loop.getSample (0, beatLen / 2 - 1), chop.getSample (0, beatLen / 2 - 1) * lastFadeStep (220));
    EXPECT_EQ (loop.getSample (0, beatLen / 2), chop.getSample (0, 0));
}

TEST (PatternRender, ChopPastTheLoopEndIsCutAndFaded)
{
    const auto chop = makeChop (20000, 0);
    const auto loop = chop::renderPattern (patternOf ({ hit (7.5) }), bpm, rate, 1, always (chop));
    const int start = 7 * beatLen + beatLen / 2, len = loopLen - start;
    EXPECT_EQ (loop.getSample (0, start), chop.getSample (0, 0));
    EXPECT_FLOAT_EQ (loop.getSample (0, loopLen - 1), chop.getSample (0, len - 1) * lastFadeStep (220));
    // Nothing wraps round to the loop's start.
    EXPECT_EQ (loop.getMagnitude (0, start), 0.0f);
}

TEST (PatternRender, ShortCutsFadeOverTheirWholeLength)
{
    struct Case { double rate; double bpm; double cut; std::vector<float> ramp; };
    const Case cases[] = {
        // Three samples at 44100 Hz (fade 220): 1, 2/3, 1/3.
        { 44100, 120, 3.5, { 1.0f, 2.0f / 3.0f, 1.0f / 3.0f, 0.0f } },
        // Below 200 Hz the fade is 0 samples long: the cut is hard.
        { 100, 120, 3.5, { 1.0f, 1.0f, 1.0f, 0.0f } },
    };
    juce::AudioBuffer<float> ones (2, 1000);
    for (int ch = 0; ch < 2; ++ch)
        juce::FloatVectorOperations::fill (ones.getWritePointer (ch), 1.0f, 1000);

    for (const auto& c : cases)
    {
        const double beat = 60.0 / c.bpm * c.rate;
        const auto loop = chop::renderPattern (patternOf ({ hit (0, 0, c.cut / beat) }), c.bpm, c.rate, 1, always (ones));
        for (size_t k = 0; k < c.ramp.size(); ++k)
            EXPECT_FLOAT_EQ (loop.getSample (1, (int) k), c.ramp[k]) << c.rate << " Hz, sample " << k;
    }
}

TEST (PatternRender, MonoChopFeedsBothChannelsFadedOnce)
{
    const auto mono = makeChop (30000, 0, 1);
    const auto loop = chop::renderPattern (patternOf ({ hit (0, 0, 1) }), bpm, rate, 1, always (mono));
    const int last = beatLen - 1;
    for (int ch = 0; ch < 2; ++ch)
    {
        EXPECT_EQ (loop.getSample (ch, 100), mono.getSample (0, 100));
        EXPECT_FLOAT_EQ (loop.getSample (ch, last), mono.getSample (0, last) * lastFadeStep (220));
    }
}

TEST (PatternRender, HitsWithoutAudioAreDroppedAndCutNothing)
{
    const auto chop = makeChop (30000, 0);
    const juce::AudioBuffer<float> noSamples (2, 0), noChannels (0, 500);
    for (const auto* dropped : { &noSamples, &noChannels })
    {
        int calls = 0;
        const auto loop = chop::renderPattern (patternOf ({ hit (0), hit (0.5) }), bpm, rate, 1,
                                               [&] (int, float) { return calls++ == 0 ? chop : *dropped; });
        EXPECT_EQ (calls, 2);
        // The first hit plays on through beat 0.5 because the second never started.
        EXPECT_EQ (loop.getSample (0, beatLen / 2 + 10), chop.getSample (0, beatLen / 2 + 10));
        EXPECT_EQ (loop.getSample (0, 29999), chop.getSample (0, 29999));
    }
}

} // namespace
