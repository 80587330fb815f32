/*
 * Measures the two rendering steps toneChain and toStereo from the outside, by comparing what goes
 * in with what comes out. toneChain works in place on one channel, and its high-pass, compressor
 * and drive are told apart by the choice of level, probe frequency and settings. toStereo turns a
 * mono signal into two channels and, given enough room and sample rate, appends a tail. Tests of
 * clamping compare whole outputs for exact equality, while tests of gain skip the first half of
 * the signal so that filters and compressor have settled.
 */
#include "ChopTestSignals.h"
#include "RenderOps.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>

namespace
{

using chop::detail::toneChain;
using chop::detail::toStereo;
using namespace choptest;

// The settings not named here keep their defaults, so a changed default could reach these tests
// too.
chop::ChopSettings toneSettings (float hpfHz, float drive)
{
    chop::ChopSettings s;
    s.hpfHz = hpfHz;
    s.drive = drive;
    return s;
}

// x is taken by value because toneChain overwrites its input; the caller's signal stays intact for
// the next run or for comparison.
std::vector<float> throughChain (std::vector<float> x, double sampleRate, const chop::ChopSettings& s)
{
    toneChain (x.data(), (int) x.size(), sampleRate, s);
    return x;
}

struct HighPassCase
{
    float hpfHz;
    double sampleRate;
    double probeHz;
    double expectedGain;
};

std::ostream& operator<< (std::ostream& os, const HighPassCase& c)
{
    return os << c.hpfHz << " Hz at " << c.sampleRate << ", probe " << c.probeHz;
}

class HighPass : public ::testing::TestWithParam<HighPassCase> {};

// Each section is 3 dB down at the cutoff, so two in series give half the amplitude. Far below it
// the gain falls with the fourth power of the frequency: 62.5 Hz is a quarter of 250 Hz, and
// (1/4)^4 = 0.0039.
TEST_P (HighPass, TwoSectionsMeetAtMinusSixDbAtTheClampedCutoff)
{
    // Quiet enough that the compressor never engages.
    const auto [hpfHz, sampleRate, probeHz, expectedGain] = GetParam();
    const int count = (int) (2.0 * sampleRate);
    const auto x = sine (probeHz, count, sampleRate, 0.2f);
    const auto y = throughChain (x, sampleRate, toneSettings (hpfHz, 0.0f));
    // The first of the two seconds is left out, since it holds the filter's start-up transient.
    const int settled = count / 2;
    // The fixed 0.002 matters for the tiny gains: one percent of 0.0039 alone would demand more
    // precision than the measurement offers.
    EXPECT_NEAR (rms (y.data() + settled, count - settled) / rms (x.data() + settled, count - settled),
                 expectedGain, 0.01 * expectedGain + 0.002);
}

INSTANTIATE_TEST_SUITE_P (Cutoffs, HighPass,
                          ::testing::Values (HighPassCase { 250.0f, 44100.0, 250.0, 0.5 },
                                             HighPassCase { 5.0f, 44100.0, 10.0, 0.5 },          // floor of 10 Hz
                                             HighPassCase { 30000.0f, 44100.0, 19845.0, 0.5 },   // 0.45 of the rate
                                             HighPassCase { 1000.0f, 8000.0, 1000.0, 0.5 },
                                             HighPassCase { 250.0f, 44100.0, 62.5, 0.0039 },     // two octaves down: -48 dB
                                             HighPassCase { 250.0f, 44100.0, 4000.0, 1.0 }));

TEST (HighPass, CutoffsOutsideTheRangeFilterAtItsEnds)
{
    const double sampleRate = 44100.0;
    const auto x = harmonicTone (180.0, 8000, sampleRate, 0.3f);
    // Equality is exact to the sample, so the cutoff has to be clamped before anything is computed
    // from it. The upper end is 0.45 * 44100 = 19845 Hz.
    EXPECT_EQ (throughChain (x, sampleRate, toneSettings (5.0f, 0.0f)),
               throughChain (x, sampleRate, toneSettings (10.0f, 0.0f)));
    EXPECT_EQ (throughChain (x, sampleRate, toneSettings (30000.0f, 0.0f)),
               throughChain (x, sampleRate, toneSettings (19845.0f, 0.0f)));
}

TEST (HighPass, StaysStableAtAbsurdlyLowSampleRates)
{
    // The 10 Hz floor would sit above Nyquist here.
    const auto x = harmonicTone (3.0, 2000, 15.0, 0.3f);
    // At a rate of 15 Hz Nyquist is 7.5 Hz and 0.45 of the rate is 6.75 Hz, so the upper limit has
    // to win over the floor. An unstable filter would grow until it reached infinity or NaN.
    for (const float v : throughChain (x, 15.0, toneSettings (5.0f, 0.0f)))
        ASSERT_TRUE (std::isfinite (v));
}

TEST (Drive, AtZeroTheQuietChainStaysLinear)
{
    const double sampleRate = 44100.0;
    const auto x = harmonicTone (220.0, 6000, sampleRate, 0.3f);
    auto half = x;
    for (auto& v : half)
        v *= 0.5f;

    // A linear chain gives half the output for half the input, so worst measures the departure
    // from that. A drive of 0.001 still has to count as off.
    for (const float drive : { 0.0f, 0.001f, 0.3f, 1.0f })
    {
        const auto full = throughChain (x, sampleRate, toneSettings (20.0f, drive));
        const auto halved = throughChain (half, sampleRate, toneSettings (20.0f, drive));
        double worst = 0;
        for (size_t i = 0; i < x.size(); ++i)
            worst = std::max (worst, (double) std::abs (halved[i] - 0.5f * full[i]));
        if (drive <= 0.001f)
            EXPECT_LT (worst, 1e-6) << drive;
        else
            EXPECT_GT (worst, 0.01) << drive; // the saturator bends the curve
    }
}

TEST (Drive, AmountsOutsideZeroToOneAreHeldToTheEnds)
{
    const double sampleRate = 44100.0;
    const auto x = harmonicTone (220.0, 6000, sampleRate, 0.6f);
    // A drive of 3 must match 1, and -2 must match 0, sample for sample.
    EXPECT_EQ (throughChain (x, sampleRate, toneSettings (100.0f, 3.0f)),
               throughChain (x, sampleRate, toneSettings (100.0f, 1.0f)));
    EXPECT_EQ (throughChain (x, sampleRate, toneSettings (100.0f, -2.0f)),
               throughChain (x, sampleRate, toneSettings (100.0f, 0.0f)));
}

TEST (Compressor, HoldsLoudPassagesDownAndLeavesQuietOnesAlone)
{
    const double sampleRate = 44100.0;
    const int count = 44100;
    const int settled = count / 2;
    // The probe at 1000 Hz is far above the 10 Hz cutoff and drive is off, so the gain measured is
    // the compressor's. A peak of 0.9 has to settle between about 0.5 and 0.72.
    for (const auto& [level, lowest, highest] : { std::tuple { 0.2f, 0.99, 1.01 }, std::tuple { 0.9f, 0.55, 0.8 } })
    {
        const auto x = sine (1000.0, count, sampleRate, level);
        const auto y = throughChain (x, sampleRate, toneSettings (10.0f, 0.0f));
        const double gain = absPeak (y.data() + settled, count - settled) / absPeak (x.data() + settled, count - settled);
        EXPECT_GE (gain, lowest) << level;
        EXPECT_LE (gain, highest) << level;
    }
}

struct RoomCase
{
    float room;
    double sampleRate;
    // The expected tail is a quarter of a second scaled by room and cut to whole samples: 0.15 *
    // 0.25 * 44100 = 1653.75 gives 1653.
    int tail;          // extra samples after the dry signal
    bool channelsDiffer;
};

std::ostream& operator<< (std::ostream& os, const RoomCase& c)
{
    return os << "room " << c.room << " at " << c.sampleRate;
}

class Room : public ::testing::TestWithParam<RoomCase> {};

TEST_P (Room, AddsATailOfTheRightLengthThatWidensTheSound)
{
    const auto [room, sampleRate, tail, channelsDiffer] = GetParam();
    const int n = (int) (0.1 * sampleRate);
    const auto x = harmonicTone (220.0, n, sampleRate);
    const auto out = toStereo (x, sampleRate, room);

    ASSERT_EQ (out.getNumChannels(), 2);
    ASSERT_EQ (out.getNumSamples(), n + tail);

    bool differ = false;
    // One differing sample is enough; without a room the two channels must match throughout.
    for (int i = 0; i < out.getNumSamples(); ++i)
        differ = differ || out.getSample (0, i) != out.getSample (1, i);
    EXPECT_EQ (differ, channelsDiffer);

    // Without a tail both channels must be exact copies of the input. The checks below would not
    // fit, as they expect a fade that ends in zero.
    if (tail == 0)
    {
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < n; ++i)
                ASSERT_EQ (out.getSample (ch, i), x[(size_t) i]);
        return;
    }

    // The tail rings, then fades to nothing over its last 5 ms instead of being cut.
    const int fade = std::min (tail, (int) (0.005 * sampleRate));
    const int end = out.getNumSamples();
    for (int ch = 0; ch < 2; ++ch)
    {
        // At 44100 Hz the fade is 220 samples. The tail must be audible before it, and the final
        // sample must be exactly zero.
        const float* d = out.getReadPointer (ch);
        EXPECT_GT (rms (d + n, tail - fade), 1e-4) << ch;
        EXPECT_EQ (d[end - 1], 0.0f);
        const float beforeFade = absPeak (d + end - 2 * fade, fade);
        // In the last fifth a straight fade is down to 0.2 or less; 0.25 leaves some margin for
        // the room's own movement, and 1e-7 covers a tail that is almost silent already.
        EXPECT_LE (absPeak (d + end - fade / 5, fade / 5), 0.25f * beforeFade + 1e-7f);
    }
}

INSTANTIATE_TEST_SUITE_P (Amounts, Room,
                          ::testing::Values (RoomCase { 0.0f, 44100.0, 0, false },
                                             RoomCase { 0.001f, 44100.0, 0, false },
                                             RoomCase { 0.15f, 44100.0, 1653, true },
                                             RoomCase { 1.0f, 44100.0, 11025, true },
                                             RoomCase { 2.5f, 44100.0, 11025, true },  // held to 1
                                             RoomCase { 1.0f, 8000.0, 2000, true },
                                             RoomCase { 1.0f, 4000.0, 0, false }));    // too low a rate for the room

TEST (Room, NothingInGivesASilentTail)
{
    // The tail depends on room and rate, not on the input, so an empty signal still gets 0.25 *
    // 44100 = 11025 samples.
    const auto out = toStereo ({}, 44100.0, 1.0f);
    ASSERT_EQ (out.getNumChannels(), 2);
    ASSERT_EQ (out.getNumSamples(), 11025);
    EXPECT_EQ (absPeak (out), 0.0f);
}

} // namespace
