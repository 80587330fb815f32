/*
 * Tests two ways of changing pitch: pitchKeepTime, which returns as many samples as it is given,
 * and pitchVarispeed, which reads the input at a different speed and returns a requested number of
 * samples. Synthetic tones go in, and the output's pitch, level and onset are measured with the
 * shared test-signal helpers. Parameterised suites cover the shifts and ratios, while single tests
 * take the edge cases: tiny, empty and long blocks, shifts too small to matter, and parallel
 * calls.
 */
#include "ChopTestSignals.h"
#include "PitchShift.h"
#include "RenderOps.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <thread>

namespace
{

using chop::detail::pitchKeepTime;
using chop::detail::pitchVarispeed;
using namespace choptest;

TEST (PitchKeepTime, RunsOnTheFinerEngine)
{
    EXPECT_EQ (chop::detail::keepTimeEngineVersion(), 3);
}

/** 100 ms of silence, then a harmonic tone with a 1 ms attack. */
std::vector<float> toneAfterSilence (double hz, int count, double sampleRate)
{
    auto x = harmonicTone (hz, count, sampleRate);
    // At 44100 Hz the silence is 4410 samples and the attack 44. The gain is still 0 on the first
    // sample after the silence and reaches 1 at sample 4454.
    const int silence = (int) (0.1 * sampleRate);
    const int attack = (int) (0.001 * sampleRate);
    for (int i = 0; i < count; ++i)
        x[(size_t) i] *= i < silence ? 0.0f : std::min (1.0f, (float) (i - silence) / (float) attack);
    return x;
}

struct ShiftCase
{
    float semitones;
    double sampleRate;
    double onsetToleranceMs; // large up-shifts lead by a few ms
};

// GoogleTest prints a failing parameter through this operator. It must stay in the same namespace
// as the struct, or argument-dependent lookup will not find it.
std::ostream& operator<< (std::ostream& os, const ShiftCase& c)
{
    return os << c.semitones << " st at " << c.sampleRate;
}

class KeepTimeShift : public ::testing::TestWithParam<ShiftCase> {};

TEST_P (KeepTimeShift, LandsInTuneWithTheOnsetInPlace)
{
    const auto [semitones, sampleRate, onsetToleranceMs] = GetParam();
    const double hz = 220.0;
    const int n = (int) (0.55 * sampleRate);
    const auto x = toneAfterSilence (hz, n, sampleRate);

    const auto y = pitchKeepTime (x.data(), n, sampleRate, semitones);
    ASSERT_EQ ((int) y.size(), n);

    const int window = 4096;
    // Measuring starts 150 ms after the onset, clear of the attack. At 22050 Hz the window covers
    // samples 5512 to 9607 of 12127, so it fits at the lowest rate used as well.
    const int from = (int) (0.25 * sampleRate);
    // Twelve semitones double the frequency: 5 semitones up from 220 Hz is about 293.66 Hz, where
    // the 5 cents allowed are some 0.85 Hz.
    const double target = hz * std::pow (2.0, semitones / 12.0);
    const double measured = estimatePitchHz (y.data() + from, window, sampleRate);
    EXPECT_NEAR (centsBetween (measured, target), 0.0, 5.0) << measured << " Hz against " << target;

    const int steady = (int) (0.1 * sampleRate);
    // Each signal is measured against its own steady level, so a change of loudness in the shifter
    // is not mistaken for a moved onset.
    const int inOnset = onsetIndex (x.data(), n, sampleRate, rms (x.data() + from, steady));
    const int outOnset = onsetIndex (y.data(), n, sampleRate, rms (y.data() + from, steady));
    ASSERT_GE (outOnset, 0);
    EXPECT_NEAR ((outOnset - inOnset) / sampleRate * 1000.0, 0.0, onsetToleranceMs);
}

INSTANTIATE_TEST_SUITE_P (Shifts, KeepTimeShift,
                          ::testing::Values (ShiftCase { 5.0f, 44100.0, 3.5 }, ShiftCase { -7.0f, 44100.0, 3.5 },
                                             ShiftCase { -12.0f, 44100.0, 3.5 }, ShiftCase { 5.0f, 48000.0, 3.5 },
                                             ShiftCase { -7.0f, 22050.0, 3.5 }, ShiftCase { 12.0f, 44100.0, 5.0 },
                                             ShiftCase { 20.0f, 44100.0, 6.5 }));

TEST (PitchKeepTime, GivesExactlyAsManySamplesAsItTakes)
{
    const double sampleRate = 44100.0;
    const auto x = harmonicTone (330.0, 30000, sampleRate);
    // The lengths run from a single sample to past half a second and straddle 512. The 0.005 shift
    // is small enough to be a plain copy, so that path is held to the same length rule.
    for (const int n : { 1, 2, 100, 511, 512, 513, 1323, 4410, 30000 })
        for (const float semitones : { -15.0f, -7.0f, 0.005f, 5.0f, 20.0f })
        {
            const auto y = pitchKeepTime (x.data(), n, sampleRate, semitones);
            ASSERT_EQ ((int) y.size(), n) << semitones << " st";
            for (const float v : y)
                ASSERT_TRUE (std::isfinite (v));
        }
}

TEST (PitchKeepTime, NothingInNothingOut)
{
    const float one = 0.5f;
    EXPECT_TRUE (pitchKeepTime (&one, 0, 44100.0, 5.0f).empty());
    EXPECT_TRUE (pitchKeepTime (&one, -3, 44100.0, 5.0f).empty());
}

TEST (PitchKeepTime, AShiftTooSmallToHearIsAPlainCopy)
{
    // 0.009 semitones is 0.9 cents. Vector equality demands identical samples, which rules out a
    // pass through the stretcher.
    const auto x = harmonicTone (220.0, 5000, 44100.0);
    for (const float semitones : { 0.0f, 0.009f, -0.009f })
        EXPECT_EQ (pitchKeepTime (x.data(), 5000, 44100.0, semitones), x) << semitones;
}

TEST (PitchKeepTime, AVeryShortChopAtALargeUpShiftStillSounds)
{
    const double sampleRate = 44100.0;
    const int n = (int) (0.03 * sampleRate);
    const auto x = harmonicTone (220.0, n, sampleRate);
    const auto y = pitchKeepTime (x.data(), n, sampleRate, 20.0f);
    ASSERT_EQ ((int) y.size(), n);
    // The length check alone would accept silence, so the output must also keep over a quarter of
    // the input's level, about -12 dB. The chop is just 1323 samples long.
    EXPECT_GT (rms (y.data(), n), 0.25 * rms (x.data(), n));
}

TEST (PitchKeepTime, ALongBlockIsShiftedToItsEnd)
{
    // Well past the 65,536 samples a single stretcher call can give back.
    const double sampleRate = 44100.0;
    const int n = 100000;
    const auto x = harmonicTone (196.0, n, sampleRate);
    const auto y = pitchKeepTime (x.data(), n, sampleRate, 5.0f);
    ASSERT_EQ ((int) y.size(), n);

    const int window = 4096;
    // Starts at 100000 - 4096 - 2205 = 93699, so the whole window lies beyond sample 65,536 yet
    // stays 50 ms clear of the end.
    const int from = n - window - (int) (0.05 * sampleRate);
    EXPECT_GT (rms (y.data() + from, window), 0.5 * rms (x.data() + from, window));
    const double target = 196.0 * std::pow (2.0, 5.0 / 12.0);
    EXPECT_NEAR (centsBetween (estimatePitchHz (y.data() + from, window, sampleRate), target), 0.0, 5.0);
}

TEST (PitchKeepTime, CallsOnSeveralThreadsAtOnceMatchACallAlone)
{
    const double sampleRate = 44100.0;
    const int n = (int) (0.3 * sampleRate);
    const auto x = toneAfterSilence (247.0, n, sampleRate);
    const auto alone = pitchKeepTime (x.data(), n, sampleRate, 7.0f);

    // Sized before any thread starts: each thread writes through a reference to its own element,
    // and growing the vector would leave those references dangling.
    std::vector<std::vector<float>> results (4);
    std::vector<std::thread> threads;
    for (auto& r : results)
        threads.emplace_back ([&r, &x, n, sampleRate] { r = pitchKeepTime (x.data(), n, sampleRate, 7.0f); });
    // Joining comes before the comparison so that the results are complete; destroying a thread
    // that is still joinable would also end the program.
    for (auto& t : threads)
        t.join();
    for (const auto& r : results)
        EXPECT_EQ (r, alone);
}

// The ratio is how many input samples the reader advances per output sample; n is the input length
// and m the number of samples asked for.
struct VarispeedCase
{
    double ratio;
    int n, m;
};

std::ostream& operator<< (std::ostream& os, const VarispeedCase& c)
{
    return os << "ratio " << c.ratio << ", " << c.n << " in, " << c.m << " out";
}

class Varispeed : public ::testing::TestWithParam<VarispeedCase> {};

TEST_P (Varispeed, ReadsARampExactlyAndFallsSilentAtItsEnd)
{
    // Catmull-Rom reproduces a straight line exactly away from the first point.
    const auto [ratio, n, m] = GetParam();
    std::vector<float> ramp ((size_t) n);
    for (int i = 0; i < n; ++i)
        ramp[(size_t) i] = 0.001f * i;

    const auto y = pitchVarispeed (ramp.data(), n, ratio, m);
    ASSERT_EQ ((int) y.size(), m);
    for (int l = 0; l < m; ++l)
    {
        // Output sample l reads the input at p. Between two points the curve also needs one
        // neighbour on each side, so values are checked only for 1 <= p < n - 2. The stretches
        // just outside that range are left unchecked, up to n - 1, where silence begins.
        const double p = l * ratio;
        if (p >= n - 1)
            EXPECT_EQ (y[(size_t) l], 0.0f) << l;
        else if (p >= 1.0 && p < n - 2)
            EXPECT_NEAR (y[(size_t) l], 0.001 * p, 1e-5) << l;
    }
}

// With ratio 2 and 100 samples, p reaches 99 or more from output 50 on, so the last 30 of 80 are
// silent. A one-sample input has no interval to read and gives silence throughout; m = 0 gives an
// empty result.
INSTANTIATE_TEST_SUITE_P (Ratios, Varispeed,
                          ::testing::Values (VarispeedCase { 1.0, 100, 100 }, VarispeedCase { 2.0, 100, 80 },
                                             VarispeedCase { 0.5, 100, 250 }, VarispeedCase { 1.3348, 500, 300 },
                                             VarispeedCase { 3.0, 1, 10 }, VarispeedCase { 2.0, 100, 0 }));

TEST (Varispeed, MovesPitchByTheRatio)
{
    const double sampleRate = 44100.0;
    const auto x = harmonicTone (220.0, 20000, sampleRate);
    for (const float semitones : { 5.0f, -7.0f, 12.0f })
    {
        const double ratio = std::pow (2.0, semitones / 12.0);
        // Even at ratio 2 the last read is at 4095 * 2 = 8190, well inside the 20000 samples, so
        // no silent tail disturbs the pitch estimate.
        const auto y = pitchVarispeed (x.data(), 20000, ratio, 4096);
        EXPECT_NEAR (centsBetween (estimatePitchHz (y.data(), 4096, sampleRate), 220.0 * ratio), 0.0, 1.0) << semitones;
    }
}

} // namespace
