/*
 * Tests the early stages of the analysis: deriving counts from the settings, measuring frames,
 * combining level and flux into an onset curve, and picking peaks from it. The onset and peak
 * tests use hand-written frames and curves instead of the output of the stage before, so a failure
 * points at one stage. The expected numbers rest on frames of 1024 samples that start 256 apart,
 * and the vectors in Frames are filled with one entry per frame.
 */
#include "AnalysisStages.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace
{
using chop::detail::AnalysisCounts;

// After the first value come the shortest and longest slice in ms, the onset gap in ms and the
// level gate in dB.
chop::AnalysisSettings processorSettings() { return { 16, 90.0f, 450.0f, 70.0f, -38.0f }; }

TEST (AnalysisCounts, DerivedFromTheSettingsAtCommonRates)
{
    struct Case { double sampleRate; AnalysisCounts expected; };
    // Durations scale with the rate: 90 ms at 44100 Hz is 3969 samples. Frame counts also divide
    // by the 256-sample step, so a 70 ms gap is 3087 / 256 = 12.06, or 12. The b0 column fits 150
    // Hz over a bin width of rate / 1024, rounded down: 3.48 gives 3 at 44100 Hz and 6.97 gives 6
    // at 22050 Hz.
    const Case cases[] = {
        //        min   max  gap  W    V  b0  zc  half  pOff  span  probe 2nd   c0  c1  dupLen dupStart
        { 44100, { 3969, 19845, 12, 68, 120, 3, 176, 1984, 1102, 8820, 3528, 2646, 7, 19, 1323, 22050 } },
        { 48000, { 4320, 21600, 13, 75, 131, 3, 192, 2160, 1200, 9600, 3840, 2880, 8, 21, 1440, 24000 } },
        // 0.04 s is 6.5 frames here: the half goes to the even neighbour.
        { 41600, { 3744, 18720, 11, 65, 113, 3, 166, 1872, 1040, 8320, 3328, 2496, 6, 18, 1248, 20800 } },
        { 22050, { 1984, 9922, 6, 34, 60, 6, 88, 992, 551, 4410, 1764, 1323, 3, 9, 661, 11025 } },
    };
    for (const auto& c : cases)
    {
        const auto got = chop::detail::countsFor (processorSettings(), c.sampleRate);
        const auto& e = c.expected;
        SCOPED_TRACE (c.sampleRate);
        EXPECT_EQ (got.minLength, e.minLength);
        EXPECT_EQ (got.maxLength, e.maxLength);
        EXPECT_EQ (got.gapFrames, e.gapFrames);
        EXPECT_EQ (got.onsetWindow, e.onsetWindow);
        EXPECT_EQ (got.thresholdWindow, e.thresholdWindow);
        EXPECT_EQ (got.firstBin, e.firstBin);
        EXPECT_EQ (got.zeroCrossingRadius, e.zeroCrossingRadius);
        EXPECT_EQ (got.halfMinLength, e.halfMinLength);
        EXPECT_EQ (got.pitchOffset, e.pitchOffset);
        EXPECT_EQ (got.pitchSpan, e.pitchSpan);
        EXPECT_EQ (got.firstProbeMinimum, e.firstProbeMinimum);
        EXPECT_EQ (got.secondProbeOffset, e.secondProbeOffset);
        EXPECT_EQ (got.centroidFirstFrame, e.centroidFirstFrame);
        EXPECT_EQ (got.centroidLastFrame, e.centroidLastFrame);
        EXPECT_EQ (got.duplicateLength, e.duplicateLength);
        EXPECT_EQ (got.duplicateStart, e.duplicateStart);
    }
}

TEST (AnalysisCounts, NonsenseSettingsAreClampedToUsableLengths)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case { const char* what; chop::AnalysisSettings settings; int minLength, maxLength, gapFrames; };
    // Zero, negative and NaN durations end at 1 and an infinite one at 1 << 30. A longest slice
    // below the shortest is raised to it, so 200 ms and 100 ms both become 8820 samples.
    const Case cases[] = {
        { "all zero", { 16, 0, 0, 0, -38 }, 1, 1, 1 },
        { "negative", { 16, -90, -450, -70, -38 }, 1, 1, 1 },
        { "longest below shortest", { 16, 200, 100, 70, -38 }, 8820, 8820, 12 },
        { "NaN", { 16, nan, nan, nan, nan }, 1, 1, 1 },
        { "shortest infinite", { 16, inf, 450, 70, -38 }, 1 << 30, 1 << 30, 12 },
    };
    for (const auto& c : cases)
    {
        const auto got = chop::detail::countsFor (c.settings, 44100);
        EXPECT_EQ (got.minLength, c.minLength) << c.what;
        EXPECT_EQ (got.maxLength, c.maxLength) << c.what;
        EXPECT_EQ (got.gapFrames, c.gapFrames) << c.what;
    }

    // An absurd rate saturates instead of overflowing.
    const auto huge = chop::detail::countsFor (processorSettings(), 1.0e15);
    EXPECT_EQ (huge.maxLength, 1 << 30);
    // One bin is far wider than 150 Hz at this rate, which leaves bin 0. A negative radius below
    // would mean that the conversion to int had overflowed.
    EXPECT_EQ (huge.firstBin, 0);
    EXPECT_GE (huge.zeroCrossingRadius, 0);
}

TEST (AnalysisFrames, FrameCountFromTheLength)
{
    // Below 1024 samples there is no frame; from there each further 256 samples add one. For 48000
    // that is 1 + 46976 / 256, where the division rounds down to 183, so 184.
    const std::pair<int, int> cases[] = { { 1023, 0 }, { 1024, 1 }, { 1279, 1 }, { 1280, 2 }, { 2047, 4 }, { 2048, 5 }, { 48000, 184 } };
    for (const auto& [samples, frames] : cases)
        EXPECT_EQ (chop::detail::frameCountOf (samples), frames) << samples;
}

TEST (AnalysisFrames, SteadyToneReadsItsLevelAndCentroid)
{
    struct Case { double hz, sampleRate; float amplitude; };
    const Case cases[] = { { 1000, 48000, 0.5f }, { 440, 44100, 0.25f }, { 3000, 44100, 0.8f }, { 6000, 96000, 0.1f } };
    for (const auto& c : cases)
    {
        std::vector<float> x (8192);
        for (size_t i = 0; i < x.size(); ++i)
            x[i] = c.amplitude * (float) std::sin (2.0 * juce::MathConstants<double>::pi * c.hz * (double) i / c.sampleRate);

        // An empty function stands for no cancelling. Calling one would throw, so CancelPoll has
        // to check for it first.
        const std::function<bool()> never;
        chop::detail::CancelPoll poll (never);
        chop::detail::Frames frames;
        const int firstBin = chop::detail::countsFor (processorSettings(), c.sampleRate).firstBin;
        ASSERT_TRUE (chop::detail::measureFrames (x.data(), (int) x.size(), c.sampleRate, firstBin, poll, frames));
        ASSERT_EQ (frames.count(), 29);

        SCOPED_TRACE (c.hz);
        EXPECT_GT (frames.flux[0], 0.5f) << "the first frame measures its whole log spectrum";
        for (int f = 0; f < frames.count(); ++f)
        {
            // The RMS of a sine is its amplitude over the square root of two. A steady tone barely
            // changes from frame to frame, so flux after frame 0 must stay under 2 percent of the
            // first value.
            EXPECT_NEAR (frames.level[(size_t) f], c.amplitude / std::sqrt (2.0f), 0.005f * c.amplitude) << f;
            EXPECT_NEAR (frames.centroidHz[(size_t) f], c.hz, 0.03 * c.hz) << f;
            if (f > 0)
                EXPECT_LT (frames.flux[(size_t) f], 0.02f * frames.flux[0]) << f;
        }
    }
}

TEST (AnalysisFrames, NoSpectrumBelowThreeHundredHertzSampleRate)
{
    std::vector<float> x (4096);
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = 0.5f * (float) std::sin (0.3 * (double) i);

    const std::function<bool()> never;
    chop::detail::CancelPoll poll (never);
    chop::detail::Frames frames;
    // At 250 Hz the spectrum ends at 125 Hz, bin 512, while 150 Hz would be bin 150 * 1024 / 250 =
    // 614.4. With no bins left to sum, the centroid must come out as 0 and not as 0 / 0; the level
    // is still measured.
    const int firstBin = chop::detail::countsFor (processorSettings(), 250).firstBin;
    EXPECT_EQ (firstBin, 614);
    ASSERT_TRUE (chop::detail::measureFrames (x.data(), (int) x.size(), 250, firstBin, poll, frames));
    for (int f = 0; f < frames.count(); ++f)
    {
        EXPECT_EQ (frames.flux[(size_t) f], 0.0f);
        EXPECT_EQ (frames.centroidHz[(size_t) f], 0.0f);
        EXPECT_NEAR (frames.level[(size_t) f], 0.5f / std::sqrt (2.0f), 0.01f);
    }
}

TEST (OnsetFunction, JumpToTheLoudestFrameScoresOne)
{
    chop::detail::Frames frames;
    frames.level = { 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1 };
    frames.flux = { 0, 0, 0, 0, 0, 4, 0, 0, 0, 0, 0, 0 };
    frames.centroidHz.assign (12, 0.0f);

    const std::function<bool()> never;
    chop::detail::CancelPoll poll (never);
    std::vector<float> onset;
    ASSERT_TRUE (chop::detail::onsetFunction (frames, 2, poll, onset));
    // Flux and level rise give up to half a point each. The rise looks two frames back, so frame 5
    // gets both halves and frame 6 only the rise from frame 4; frame 7 already compares 1 with 1.
    const std::vector<float> expected { 0, 0, 0, 0, 0, 1, 0.5f, 0, 0, 0, 0, 0 };
    EXPECT_EQ (onset, expected);

    // Frames 0 and 1 have no rise to measure.
    frames.level = { 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1 };
    frames.flux = { 4, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 };
    ASSERT_TRUE (chop::detail::onsetFunction (frames, 2, poll, onset));
    // Only the flux half is left, although the level is at its maximum.
    EXPECT_EQ (onset[0], 0.5f);
    EXPECT_EQ (onset[1], 0.5f);
}

TEST (PeakPicking, LocalMaximaAboveThresholdGateAndSpacing)
{
    AnalysisCounts counts;
    counts.gapFrames = 3;
    counts.thresholdWindow = 8;

    struct Spike { int frame; float value; };
    struct Case { const char* what; std::vector<Spike> spikes; std::vector<int> quietFrames; std::vector<int> expected; };
    // Each case starts from a flat curve of 0.1 at level 0.5, with the gate at 0.1. One loud frame
    // among the six that begin at the peak is enough to pass the gate; for a peak at 10 those are
    // frames 10 to 15. Peaks exactly gapFrames apart are far enough, so 10 and 13 both stay.
    const Case cases[] = {
        { "one spike", { { 10, 1 } }, {}, { 10 } },
        { "the stronger of two close peaks stays", { { 10, 0.8f }, { 12, 1 } }, {}, { 12 } },
        { "the earlier of two equal close peaks stays", { { 10, 1 }, { 12, 1 } }, {}, { 10 } },
        { "a weaker close peak is dropped", { { 10, 1 }, { 12, 0.8f } }, {}, { 10 } },
        { "peaks gapFrames apart both stay", { { 10, 1 }, { 13, 0.8f } }, {}, { 10, 13 } },
        { "a plateau yields its first frame", { { 10, 1 }, { 11, 1 } }, {}, { 10 } },
        { "not picked in the first two frames", { { 1, 1 } }, {}, {} },
        { "picked up to the third frame from the end", { { 27, 1 } }, {}, { 27 } },
        { "not in the last two frames", { { 28, 1 } }, {}, {} },
        { "a spike barely above its surroundings fails the threshold", { { 10, 0.2f } }, {}, {} },
        { "quiet for six frames fails the level gate", { { 10, 1 } }, { 10, 11, 12, 13, 14, 15 }, {} },
        { "loud in the sixth frame passes the level gate", { { 10, 1 } }, { 10, 11, 12, 13, 14 }, { 10 } },
    };
    for (const auto& c : cases)
    {
        std::vector<float> onset (30, 0.1f);
        for (const auto& s : c.spikes)
            onset[(size_t) s.frame] = s.value;
        chop::detail::Frames frames;
        frames.level.assign (30, 0.5f);
        frames.flux.assign (30, 0.0f);
        frames.centroidHz.assign (30, 0.0f);
        for (int f : c.quietFrames)
            frames.level[(size_t) f] = 0.01f;

        const std::function<bool()> never;
        chop::detail::CancelPoll poll (never);
        std::vector<int> onsets;
        ASSERT_TRUE (chop::detail::pickOnsets (onset, frames, counts, 0.1f, poll, onsets));
        EXPECT_EQ (onsets, c.expected) << c.what;
    }
}

TEST (PeakPicking, LevelGateFollowsThreshold)
{
    // The gate is the second argument times 10 to the power of dB / 20, so -20 dB of 0.5 is 0.05.
    // At -100 dB and below it must be exactly 0, not merely tiny.
    EXPECT_FLOAT_EQ (chop::detail::levelGate (-38.0f, 1.0f), std::pow (10.0f, -1.9f));
    EXPECT_FLOAT_EQ (chop::detail::levelGate (-20.0f, 0.5f), 0.05f);
    EXPECT_EQ (chop::detail::levelGate (-100.0f, 1.0f), 0.0f);
    EXPECT_EQ (chop::detail::levelGate (-120.0f, 1.0f), 0.0f);
}
} // namespace
