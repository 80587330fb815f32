/*
 * Tests pitch detection and the search for zero crossings on synthetic signals. Tones, noise and
 * sung windows go through detect, and the results are held against the known frequency or against
 * referencePitchHz, a slow second implementation that sums every lag directly. Both report a pitch
 * of 0 when they find none, and hand back the confidence through a reference that each test fills
 * beforehand. A separate test drives one PitchDetector over windows of different lengths and
 * expects the answers of the free function.
 */
#include "Analysis.h"
#include "PitchDetector.h"
#include "fixtures/VocalFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace
{
// The phase is worked out from the index for each sample, so no rounding error builds up along the
// window. The default phase of 0.3 keeps the window from starting on a zero crossing.
std::vector<float> sine (double hz, double sampleRate, int count, float amplitude = 0.5f, double phase = 0.3)
{
    std::vector<float> x ((size_t) count);
    for (int i = 0; i < count; ++i)
        x[(size_t) i] = amplitude * (float) std::sin (2.0 * juce::MathConstants<double>::pi * hz * i / sampleRate + phase);
    return x;
}

/** A tone with a few harmonics, the way a voice carries its fundamental. */
std::vector<float> harmonicTone (double hz, double sampleRate, int count)
{
    // Harmonic h has amplitude 0.4 / h and its own phase offset, so the fundamental stays the
    // strongest part while the waveform is no plain sine.
    std::vector<float> x ((size_t) count, 0.0f);
    for (int h = 1; h <= 6; ++h)
        for (int i = 0; i < count; ++i)
            x[(size_t) i] += (0.4f / (float) h) * (float) std::sin (2.0 * juce::MathConstants<double>::pi * h * hz * i / sampleRate + 0.7 * h);
    return x;
}

// One seed has to give one sequence: the aperiodic test builds its window twice from the same seed
// and compares the two confidences.
std::vector<float> noise (int count, std::uint32_t seed)
{
    fixtures::detail::Noise n (seed);
    std::vector<float> x ((size_t) count);
    for (auto& v : x)
        v = 0.3f * n.bipolar();
    return x;
}

/** The detector written as plainly as it is described: direct sums for every lag. */
float referencePitchHz (const std::vector<float>& x, double sampleRate, float& confidence)
{
    confidence = 0;
    const int count = (int) x.size();
    if (count < 512)
        return 0;
    // The lags cover 1000 Hz down to 70 Hz: at 44.1 kHz that is 44 to 630 samples. Half the window
    // is the upper limit, so at least half of the samples still have a partner at the longest lag.
    const int minLag = std::max (2, (int) (sampleRate / 1000));
    const int maxLag = std::min ((int) (sampleRate / 70), count / 2);
    if (maxLag <= minLag)
        return 0;

    // The mean has to go first. A constant offset matches itself at every lag and would make an
    // aperiodic window look periodic.
    double sum = 0;
    for (float v : x)
        sum += v;
    const float mean = (float) (sum / count);
    std::vector<float> y ((size_t) count);
    double energy = 0;
    for (int i = 0; i < count; ++i)
    {
        y[(size_t) i] = x[(size_t) i] - mean;
        energy += y[(size_t) i] * y[(size_t) i];
    }
    // A constant window has nothing left once the mean is removed and ends here, with the
    // confidence still 0.
    if (energy < 1e-9)
        return 0;

    std::vector<float> v ((size_t) maxLag + 1, 0.0f);
    float best = 0;
    // Each lag scores 2r / m. As 2ab never exceeds a² + b², the score stays between -1 and 1 apart
    // from rounding, and reaches 1 when the window repeats exactly after k samples. Dividing by
    // the energy of the overlapping samples keeps long lags, which have fewer terms, comparable
    // with short ones.
    for (int k = minLag; k <= maxLag; ++k)
    {
        double r = 0, m = 0;
        for (int l = 0; l < count - k; ++l)
        {
            r += y[(size_t) l] * y[(size_t) (l + k)];
            m += y[(size_t) l] * y[(size_t) l] + y[(size_t) (l + k)] * y[(size_t) (l + k)];
        }
        v[(size_t) k] = m > 0 ? (float) (2 * r / m) : 0.0f;
        best = std::max (best, v[(size_t) k]);
    }
    // Too weak to call a pitch, but the confidence still tells how close the window came.
    if (best < 0.3f)
    {
        confidence = best;
        return 0;
    }
    // Multiples of the period score about as high as the period itself: 220 Hz at 44.1 kHz peaks
    // near lags 200, 401 and 601. Taking the first peak within 85 % of the best, rather than the
    // best one, avoids answering an octave or more too low. The loop leaves out both ends of the
    // range because a peak needs two neighbours.
    for (int k = minLag + 1; k < maxLag; ++k)
        if (v[(size_t) k] >= 0.85f * best && v[(size_t) k] > v[(size_t) k - 1] && v[(size_t) k] >= v[(size_t) k + 1])
        {
            const float a = v[(size_t) k - 1], b = v[(size_t) k], c = v[(size_t) k + 1];
            // The top of the parabola through the three scores gives the fraction of a lag. With a
            // = 0.90, b = 0.98 and c = 0.94, d is -0.12 and the offset 0.5 * -0.04 / -0.12 = 0.17,
            // towards the higher neighbour. A nearly flat triple would divide by almost nothing,
            // so it gets no offset.
            const float d = a - 2 * b + c;
            const float offset = std::abs (d) > 1e-6f ? std::clamp (0.5f * (a - c) / d, -0.5f, 0.5f) : 0.0f;
            confidence = std::clamp (b, 0.0f, 1.0f);
            return (float) sampleRate / ((float) k + offset);
        }
    // Reached when the scores have no qualifying peak inside the range, for instance when they are
    // highest at its very edge. The confidence is then 0, however high that score was.
    return 0;
}

float detect (const std::vector<float>& x, double sampleRate, float& confidence)
{
    return chop::detectPitchHz (x.data(), (int) x.size(), sampleRate, confidence);
}

TEST (PitchDetection, PureTonesAcrossTheRange)
{
    struct Case { double hz, sampleRate; int count; };
    const Case cases[] = {
        { 220, 44100, 3528 }, { 220, 48000, 3840 }, { 220, 48000, 2048 },
        { 80, 44100, 3528 }, { 110, 48000, 3840 }, { 440, 44100, 2048 },
        { 523.25, 48000, 3840 }, { 880, 44100, 3528 }, { 900, 48000, 2048 },
        { 300, 96000, 7680 }, { 150, 22050, 2048 },
    };
    for (const auto& c : cases)
    {
        // Starts out of range, so a detector that never wrote its confidence would fail the checks
        // below.
        float confidence = -1;
        const float hz = detect (sine (c.hz, c.sampleRate, c.count), c.sampleRate, confidence);
        // Within a small fraction of one lag.
        const double lag = c.sampleRate / c.hz;
        // One lag more or less moves the pitch by about hz / lag, and 5 % of that is allowed. For
        // 220 Hz at 44.1 kHz the lag is 200.45, which leaves roughly 0.055 Hz.
        EXPECT_NEAR (hz, c.hz, 0.05 * c.hz / lag) << c.hz << " Hz at " << c.sampleRate;
        EXPECT_GT (confidence, 0.99f) << c.hz << " Hz at " << c.sampleRate;
        EXPECT_LE (confidence, 1.0f);
    }

    float confidence = 0;
    EXPECT_NEAR (detect (sine (220, 44100, 3528), 44100, confidence), 220.0f, 0.5f);
    EXPECT_GT (confidence, 0.99f);
}

TEST (PitchDetection, NothingToMeasureGivesZeroAndNoConfidence)
{
    struct Case { const char* what; std::vector<float> window; double sampleRate; };
    std::vector<float> withNaN = sine (220, 44100, 2048);
    withNaN[700] = std::numeric_limits<float>::quiet_NaN();
    std::vector<float> withInfinity = sine (220, 44100, 2048);
    withInfinity[10] = std::numeric_limits<float>::infinity();
    // 511 samples is one short of the minimum. At a rate of 100 the longest lag, 100 / 70 = 1,
    // lies below the shortest allowed, 2, so there is no lag to try.
    const Case cases[] = {
        { "511 samples", sine (220, 44100, 511), 44100 },
        { "constant", std::vector<float> (2048, 0.25f), 44100 },
        { "silence", std::vector<float> (2048, 0.0f), 44100 },
        { "NaN sample", withNaN, 44100 },
        { "infinite sample", withInfinity, 44100 },
        { "no lag range", sine (220, 100, 2048), 100 },
        { "rate 0", sine (220, 44100, 2048), 0 },
        { "negative rate", sine (220, 44100, 2048), -44100 },
        { "infinite rate", sine (220, 44100, 2048), std::numeric_limits<double>::infinity() },
        { "NaN rate", sine (220, 44100, 2048), std::numeric_limits<double>::quiet_NaN() },
    };
    for (const auto& c : cases)
    {
        // Starts at 0.5 so that the 0 expected below must have been written by the call.
        float confidence = 0.5f;
        EXPECT_EQ (detect (c.window, c.sampleRate, confidence), 0.0f) << c.what;
        EXPECT_EQ (confidence, 0.0f) << c.what;
    }
}

TEST (PitchDetection, LowestPitchFollowsTheWindowLength)
{
    // At 44.1 kHz, 600 samples allow lags up to 300: nothing below 147 Hz; a full window
    // reaches down to about 70 Hz.
    struct Case { double hz; int count; bool found; };
    // 140 Hz needs a lag of 315 and 160 Hz one of 276, on either side of the limit of 300. With
    // the full window the limit is 630, between 678 for 65 Hz and 588 for 75 Hz.
    const Case cases[] = {
        { 140, 600, false }, { 160, 600, true },
        { 65, 3528, false }, { 75, 3528, true },
    };
    for (const auto& c : cases)
    {
        float confidence = 0;
        const float hz = detect (harmonicTone (c.hz, 44100, c.count), 44100, confidence);
        // A tone whose period is out of reach may still yield another peak, so any answer counts
        // as long as it is not the true pitch.
        if (c.found)
            EXPECT_NEAR (hz, c.hz, 1.0) << c.hz << " Hz in " << c.count;
        else
            EXPECT_TRUE (hz == 0.0f || std::abs (hz - c.hz) > 5.0) << c.hz << " Hz in " << c.count << " gave " << hz;
    }
}

TEST (PitchDetection, AperiodicWindowReportsHowPeriodicItWas)
{
    for (std::uint32_t seed : { 1u, 2u, 3u })
    {
        float confidence = -1;
        EXPECT_EQ (detect (noise (2048, seed), 44100, confidence), 0.0f);
        EXPECT_GT (confidence, 0.0f);
        EXPECT_LT (confidence, 0.3f);

        // The reference leaves its best score behind even when it finds no pitch, which is the
        // figure the detector has to report too.
        float expected = -1;
        referencePitchHz (noise (2048, seed), 44100, expected);
        EXPECT_NEAR (confidence, expected, 1e-5f);
    }
}

TEST (PitchDetection, MatchesTheDirectSumsOnEveryKindOfWindow)
{
    fixtures::VocalStyle style;
    style.sampleRate = 44100;
    const auto take = fixtures::makeVocal ({ 55, 62, 70, 76 }, style);
    // Points into take's buffer, so take must outlive the copies made below.
    const float* voice = take.audio.getReadPointer (0);

    std::vector<std::pair<const char*, std::vector<float>>> windows {
        { "sine", sine (196, 44100, 3528) },
        { "harmonic", harmonicTone (130.8, 44100, 3528) },
        { "short harmonic", harmonicTone (330, 44100, 1200) },
        { "noise", noise (2048, 9) },
        { "noise plus tone", [] { auto x = harmonicTone (250, 44100, 2048); auto n = noise (2048, 4);
                                  for (size_t i = 0; i < x.size(); ++i) x[i] += 0.8f * n[i]; return x; }() },
    };
    // Starting 1000 samples into the vowel, about 23 ms, skips its onset; 3528 samples are 80 ms.
    // The attack window added afterwards does the opposite, with 200 samples from before the
    // syllable and 1848 from after its start.
    for (size_t s = 0; s < take.vowelStarts.size(); ++s)
        windows.push_back ({ "sung", std::vector<float> (voice + take.vowelStarts[s] + 1000, voice + take.vowelStarts[s] + 1000 + 3528) });
    windows.push_back ({ "sung attack", std::vector<float> (voice + take.syllableStarts[1] - 200, voice + take.syllableStarts[1] + 1848) });

    for (const auto& [what, window] : windows)
    {
        float confidence = 0, expectedConfidence = 0;
        const float hz = detect (window, 44100, confidence);
        const float expected = referencePitchHz (window, 44100, expectedConfidence);
        // The tolerance is relative, but never below 1e-3 Hz, so windows where the reference finds
        // no pitch still have a usable bound around 0.
        EXPECT_NEAR (hz, expected, 1e-3f * std::max (1.0f, expected)) << what;
        EXPECT_NEAR (confidence, expectedConfidence, 1e-5f) << what;
    }
}

TEST (PitchDetection, ReusedDetectorGivesTheSameAnswers)
{
    chop::detail::PitchDetector detector;
    const std::vector<std::vector<float>> windows { sine (220, 48000, 3840), harmonicTone (97, 48000, 2048),
                                                    noise (700, 5), sine (700, 48000, 3840) };
    // The windows shrink from 3840 to 700 samples and grow again, and the second round meets each
    // one after the others. Anything left over from an earlier window would break the exact
    // equality.
    for (int round = 0; round < 2; ++round)
        for (const auto& w : windows)
        {
            float fresh = 0, reused = 0;
            EXPECT_EQ (detector.detect (w.data(), (int) w.size(), 48000, reused), detect (w, 48000, fresh));
            EXPECT_EQ (reused, fresh);
        }
}

TEST (ZeroCrossing, NearestCrossingWithinTheRadius)
{
    //                            0     1     2     3     4    5     6     7     8
    const std::vector<float> x { 0.5f, 0.4f, 0.2f, -0.1f, 0.0f, 0.0f, 0.3f, 0.3f, 0.2f };
    const int n = (int) x.size();
    struct Case { int position, radius, expected; const char* why; };
    // The only crossings in x are at 3 and 6. A crossing belongs to the sample after the change;
    // falling to or resting at zero, as samples 4 and 5 do, is none, but leaving zero is. From 8
    // the nearest is therefore 6, two samples back, which a radius of 2 just reaches.
    const Case cases[] = {
        { 3, 0, 3, "a crossing at the position itself" },
        { 4, 0, 4, "radius 0 returns the position" },
        { 4, 1, 3, "at equal distance the earlier sample wins over 5" },
        { 5, 1, 6, "zero followed by a positive sample is a crossing" },
        { 1, 1, 1, "no crossing in reach" },
        { 0, 3, 3, "sample 0 is never a crossing" },
        { 20, 2, 6, "a position past the end is clamped to the last sample first" },
        { 20, 0, 8, "clamped with radius 0" },
        { -5, 0, 0, "a negative position becomes 0" },
        { 2, -1, 2, "a negative radius returns the position" },
        { 8, 1000000000, 6, "a huge radius still ends" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (chop::snapToZeroCrossing (x.data(), n, c.position, c.radius), c.expected) << c.why;

    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::vector<float> withNaN { 1.0f, nan, -1.0f, 1.0f };
    EXPECT_EQ (chop::snapToZeroCrossing (withNaN.data(), 4, 1, 1), 1) << "comparisons with NaN are false";
    // Radius 2 reaches sample 3, where -1 turns to 1 without a NaN on either side.
    EXPECT_EQ (chop::snapToZeroCrossing (withNaN.data(), 4, 1, 2), 3);
    EXPECT_EQ (chop::snapToZeroCrossing (x.data(), 0, 3, 2), 0) << "an empty signal has nothing to read";
}

} // namespace
