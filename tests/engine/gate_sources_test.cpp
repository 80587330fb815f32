#include "GateSources.h"

#include "BufferCompare.h"
#include "ChopTestSignals.h"

#include <gtest/gtest.h>
#include <climits>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <vector>

namespace
{

constexpr double rate = 48000.0;
const float minus3dB = std::pow (10.0f, -3.0f / 20.0f);

/** A steady tone, quiet enough that the compressor stays out of the way. */
std::vector<float> toneSamples (int length, double hz = 220.0)
{
    return choptest::sine (hz, length, rate, 0.3f);
}

juce::AudioBuffer<float> toneVocal (double seconds, double hz = 220.0)
{
    return choptest::monoBuffer (toneSamples ((int) (seconds * rate), hz));
}

/** Filters and drive out of the way so that pitch and level can be measured plainly. */
chop::ChopSettings clean (float semitones = 0, bool keepTime = true)
{
    chop::ChopSettings s;
    s.semitones = semitones;
    s.hpfHz = 10;
    s.drive = 0;
    s.keepTime = keepTime;
    return s;
}

chop::Slice sliceAt (int start, int length, float midiNote = -1)
{
    chop::Slice s;
    s.start = start;
    s.end = start + length;
    s.midiNote = midiNote;
    return s;
}

/** Hann-windowed copy of x[0..n), so that neighbouring lines barely leak into each other. */
std::vector<double> windowed (const float* x, int n)
{
    std::vector<double> w ((size_t) n);
    for (int i = 0; i < n; ++i)
        w[(size_t) i] = (0.5 - 0.5 * std::cos (2.0 * juce::MathConstants<double>::pi * i / (n - 1))) * x[i];
    return w;
}

/** Goertzel magnitude of a block at hz. */
double magnitudeAt (const std::vector<double>& x, double sampleRate, double hz)
{
    const double k = 2.0 * std::cos (2.0 * juce::MathConstants<double>::pi * hz / sampleRate);
    double s1 = 0, s2 = 0;
    for (double v : x)
    {
        const double s = v + k * s1 - s2;
        s2 = s1;
        s1 = s;
    }
    return std::sqrt (std::max (0.0, s1 * s1 + s2 * s2 - k * s1 * s2));
}

double magnitudeAt (const float* x, int n, double sampleRate, double hz)
{
    return magnitudeAt (windowed (x, n), sampleRate, hz);
}

/** The strongest frequency of channel 0 between lo and hi Hz, to a quarter of a hertz. */
double dominantHz (const juce::AudioBuffer<float>& b, double fromSec, double toSec, double lo, double hi)
{
    const auto x = windowed (b.getReadPointer (0, (int) (fromSec * rate)), (int) ((toSec - fromSec) * rate));
    double best = lo, bestMag = -1;
    for (double hz = lo; hz <= hi; hz += 0.25)
    {
        const double m = magnitudeAt (x, rate, hz);
        if (m > bestMag)
        {
            bestMag = m;
            best = hz;
        }
    }
    return best;
}

double rms (const juce::AudioBuffer<float>& b, int channel, double fromSec, double toSec, double sampleRate = rate)
{
    return b.getRMSLevel (channel, (int) (fromSec * sampleRate), (int) ((toSec - fromSec) * sampleRate));
}

void expectEmpty (const juce::AudioBuffer<float>& b, const std::string& what)
{
    EXPECT_EQ (b.getNumChannels(), 2) << what;
    EXPECT_EQ (b.getNumSamples(), 0) << what;
}

void expectFinite (const juce::AudioBuffer<float>& b, const std::string& what)
{
    for (int ch = 0; ch < b.getNumChannels(); ++ch)
        for (int i = 0; i < b.getNumSamples(); ++i)
            ASSERT_TRUE (std::isfinite (b.getSample (ch, i))) << what << " channel " << ch << " sample " << i;
}

TEST (VocalHold, ShortestSliceAndLength)
{
    const auto vocal = toneVocal (1.0);
    struct Case { int sliceLen; double seconds; int samples; };
    const Case cases[] = {
        { 2399, 1.0, 0 },       // under 50 ms: nothing to hold
        { 2400, 1.0, 48000 },   // grain from 30 ms to 70 ms after the onset
        { 9600, 0.5, 24000 },
        { 9600, 0.0, 0 },
        { 9600, -1.0, 0 },
    };
    for (const auto& c : cases)
    {
        const auto hold = chop::makeVocalHold (vocal, rate, sliceAt (4800, c.sliceLen), c.seconds, clean());
        EXPECT_EQ (hold.getNumChannels(), 2);
        EXPECT_EQ (hold.getNumSamples(), c.samples) << c.sliceLen << " samples, " << c.seconds << " s";
    }
}

TEST (VocalHold, GrainUnder64SamplesGivesNothing)
{
    // A 2400-sample slice holds a 1920-sample region; varispeed shrinks it by the speed ratio.
    const auto vocal = toneVocal (1.0);
    struct Case { float semitones; int samples; };
    const Case cases[] = { { 58, 48000 }, { 59, 0 }, { 60, 0 } }; // 67, 63 and 60 grain samples
    for (const auto& c : cases)
    {
        const auto hold = chop::makeVocalHold (vocal, rate, sliceAt (4800, 2400), 1.0, clean (c.semitones, false));
        EXPECT_EQ (hold.getNumSamples(), c.samples) << c.semitones << " semitones";
    }
}

TEST (VocalHold, RegionNeverReadsPastTheSource)
{
    // The vocal is followed in memory by NaN: reading past its end would poison the hold.
    const int length = 48000;
    auto memory = toneSamples (length);
    memory.resize ((size_t) length + 8192, std::numeric_limits<float>::quiet_NaN());
    float* channels[] = { memory.data() };
    const juce::AudioBuffer<float> vocal (channels, 1, length);

    struct Case { int start; int sliceLen; bool holds; };
    const Case cases[] = {
        { length - 2400, 2400, true },   // the 40 ms minimum region is cut to 20 ms at the end
        { length - 1500, 2400, false },  // 60 samples left to hold
        { length - 1000, 2400, false },
        { length + 500, 2400, false },
        { -5000, 10000, true },          // a region before the start begins at sample 0
    };
    for (bool keepTime : { true, false })
        for (const auto& c : cases)
        {
            const auto what = std::to_string (c.start) + (keepTime ? " keep-time" : " varispeed");
            const auto hold = chop::makeVocalHold (vocal, rate, sliceAt (c.start, c.sliceLen), 1.0, clean (0, keepTime));
            if (! c.holds)
            {
                expectEmpty (hold, what);
                continue;
            }
            ASSERT_EQ (hold.getNumSamples(), 48000) << what;
            expectFinite (hold, what);
            EXPECT_NEAR (hold.getMagnitude (0, 48000), minus3dB, 1e-5) << what;
        }
}

TEST (VocalHold, TransposesLikeAChop)
{
    // A hold repeats its grain, so its spectrum is made of lines spaced by the repeat rate;
    // a two-second slice keeps them within about 2 Hz of each other.
    const auto vocal = toneVocal (2.5);
    struct Case { bool keepTime; float semitones; float midiNote; int key; double hz; };
    const double unsnapped = 220.0 * std::pow (2.0, 1.4 / 12.0), snapped = 220.0 * std::pow (2.0, 2.0 / 12.0);
    const Case cases[] = {
        { true, 12, -1, 0, 440.0 },
        { false, 12, -1, 0, 440.0 },
        { true, 1.4f, -1, -1, unsnapped },   // no key
        { true, 1.4f, -1, 0, unsnapped },    // an unpitched slice
        { true, 1.4f, 57, 0, snapped },      // A + 1.4 snaps to B in C major
        { false, 1.4f, 57, 0, snapped },
    };
    for (const auto& c : cases)
    {
        auto settings = clean (c.semitones, c.keepTime);
        settings.key = c.key;
        settings.scale = chop::Major;
        const auto hold = chop::makeVocalHold (vocal, rate, sliceAt (4800, 96000, c.midiNote), 4.0, settings);
        ASSERT_EQ (hold.getNumSamples(), 192000);
        EXPECT_NEAR (dominantHz (hold, 0.1, 3.9, c.hz * 0.95, c.hz * 1.05), c.hz, 1.5)
            << (c.keepTime ? "keep-time " : "varispeed ") << c.semitones << " st, midi " << c.midiNote << ", key " << c.key;
    }
}

TEST (VocalHold, RepeatsItsGrainEveryHalfGrain)
{
    // Varispeed an octave up halves the 160 ms region to a 3840-sample grain: the hold
    // then repeats every 1920 samples, while keep-time keeps the full grain and does not.
    const auto vocal = toneVocal (1.0);
    auto periodError = [&] (bool keepTime)
    {
        const auto hold = chop::makeVocalHold (vocal, rate, sliceAt (9600, 9600), 1.0, clean (12, keepTime));
        double worst = 0;
        for (int i = 12000; i < 36000; ++i)
            worst = std::max (worst, (double) std::abs (hold.getSample (0, i + 1920) - hold.getSample (0, i)));
        return worst;
    };
    EXPECT_LT (periodError (false), 1e-3);
    EXPECT_GT (periodError (true), 0.05);
}

TEST (SynthStab, SameArgumentsSameSamples)
{
    const auto a = chop::makeSynthStab (rate, 1.0, 57, true, 0.4f);
    const auto b = chop::makeSynthStab (rate, 1.0, 57, true, 0.4f);
    EXPECT_TRUE (choptest::identical (a, b));
    EXPECT_FALSE (choptest::identical (a, chop::makeSynthStab (rate, 1.0, 57, false, 0.4f)));
    EXPECT_FALSE (choptest::identical (a, chop::makeSynthStab (rate, 1.0, 58, true, 0.4f)));
}

TEST (SynthStab, ThreeDetunedVoicesPannedAcross)
{
    const auto stab = chop::makeSynthStab (rate, 4.0, 57, false, 1.0f);
    const int from = (int) (0.1 * rate), n = (int) (3.8 * rate);
    auto mag = [&] (int ch, double hz) { return magnitudeAt (stab.getReadPointer (ch, from), n, rate, hz); };

    const double low = 440.0 * std::pow (2.0, (57.0f - 0.09f - 69.0) / 12.0), high = 440.0 * std::pow (2.0, (57.09f - 69.0) / 12.0);
    EXPECT_NEAR (low, 218.86, 0.01);
    EXPECT_NEAR (high, 221.15, 0.01);
    for (int ch = 0; ch < 2; ++ch)
    {
        // Three separate lines, with less between them.
        EXPECT_GT (mag (ch, 220.0), 3 * mag (ch, 219.43));
        EXPECT_GT (mag (ch, 220.0), 3 * mag (ch, 220.57));
    }
    // The flat voice leans left, the sharp one right, the middle one sits in the centre.
    EXPECT_NEAR (mag (0, low) / mag (1, low), 4.0, 0.6);
    EXPECT_NEAR (mag (1, high) / mag (0, high), 4.0, 0.6);
    EXPECT_NEAR (mag (0, 220.0) / mag (1, 220.0), 1.0, 0.1);
}

TEST (SynthStab, MinorTakesTheLowerThird)
{
    const double minorThird = 261.63, majorThird = 277.18, fifth = 329.63, octave = 440.0;
    for (bool minor : { false, true })
    {
        const auto stab = chop::makeSynthStab (rate, 2.0, 57, minor, 1.0f);
        const int from = (int) (0.1 * rate), n = (int) (1.8 * rate);
        auto mag = [&] (double hz) { return magnitudeAt (stab.getReadPointer (0, from), n, rate, hz); };
        const double present = mag (minor ? minorThird : majorThird), absent = mag (minor ? majorThird : minorThird);
        EXPECT_GT (present, 20 * absent) << (minor ? "minor" : "major");
        EXPECT_GT (mag (fifth), 20 * absent);
        EXPECT_GT (mag (octave), 20 * absent);
    }
}

TEST (SynthStab, BrightnessOpensTheFilterWithinItsRange)
{
    // Share of the signal's energy in its sample-to-sample changes: rises with the cutoff.
    auto edge = [] (const juce::AudioBuffer<float>& b)
    {
        double diff = 0, total = 0;
        for (int i = 1; i < b.getNumSamples(); ++i)
        {
            const double d = b.getSample (0, i) - b.getSample (0, i - 1);
            diff += d * d;
            total += (double) b.getSample (0, i) * b.getSample (0, i);
        }
        return diff / total;
    };
    const double dark = edge (chop::makeSynthStab (rate, 1.0, 57, true, 0.0f));
    const double bright = edge (chop::makeSynthStab (rate, 1.0, 57, true, 1.0f));
    EXPECT_GT (bright, 4 * dark);

    // At 8000 Hz the cutoff stops at 3600 Hz, which brightness 0.5 reaches exactly.
    const auto held = chop::makeSynthStab (8000, 1.0, 57, true, 1.0f);
    expectFinite (held, "8000 Hz");
    EXPECT_NEAR (held.getMagnitude (0, held.getNumSamples()), minus3dB, 1e-5);
    EXPECT_TRUE (choptest::identical (held, chop::makeSynthStab (8000, 1.0, 57, true, 0.5f)));
    EXPECT_FALSE (choptest::identical (chop::makeSynthStab (rate, 1.0, 57, true, 1.0f), chop::makeSynthStab (rate, 1.0, 57, true, 0.5f)));
    // Below 10 Hz the cutoff stays at 10 Hz.
    EXPECT_TRUE (choptest::identical (chop::makeSynthStab (rate, 1.0, 57, true, -1.0f), chop::makeSynthStab (rate, 1.0, 57, true, -0.5f)));
}

TEST (SynthStab, VoicesAboveTheSampleRateStayBounded)
{
    // At 8000 Hz a chord on MIDI 120 runs every voice faster than the sample rate.
    const auto stab = chop::makeSynthStab (8000, 2.0, 120, false, 1.0f);
    expectFinite (stab, "root 120");
    const double early = rms (stab, 0, 0.1, 0.5, 8000), late = rms (stab, 0, 1.5, 1.9, 8000);
    EXPECT_GT (early, 0.05);
    EXPECT_NEAR (late / early, 1.0, 0.5);
}

TEST (WholeVocal, StartIsClampedToTheVocal)
{
    const auto vocal = toneVocal (0.5);
    const int length = vocal.getNumSamples();
    auto render = [&] (int start) { return chop::makeWholeVocal (vocal, rate, start, 0.25, clean()); };

    const auto fromLast = render (length - 1);
    ASSERT_EQ (fromLast.getNumSamples(), 12000);
    for (int start : { length, length + 1000, INT_MAX })
        EXPECT_TRUE (choptest::identical (render (start), fromLast)) << start;

    const auto fromFirst = render (0);
    for (int start : { -1, -50, INT_MIN })
        EXPECT_TRUE (choptest::identical (render (start), fromFirst)) << start;
    EXPECT_FALSE (choptest::identical (render (1000), fromFirst));
}

TEST (WholeVocal, PaddedWithSilencePastTheVocalsEnd)
{
    const auto vocal = toneVocal (0.5);
    for (float semitones : { 0.0f, 3.0f })
    {
        const auto whole = chop::makeWholeVocal (vocal, rate, 0, 2.0, clean (semitones));
        ASSERT_EQ (whole.getNumSamples(), 96000);
        const double sounding = rms (whole, 0, 0.1, 0.4), after = rms (whole, 0, 0.75, 1.95);
        EXPECT_GT (sounding, 0.3) << semitones;
        EXPECT_LT (after, 1e-3 * sounding) << semitones;
    }
}

TEST (WholeVocal, KeepsTimeAndIgnoresTheScale)
{
    // A long block: the whole two bars at 100 BPM, transposed throughout.
    const auto vocal = toneVocal (6.0);
    auto settings = clean (1.4f);
    settings.key = 0;
    settings.scale = chop::Major;
    settings.keepTime = false; // the whole vocal is always keep-time
    const auto whole = chop::makeWholeVocal (vocal, rate, 0, 4.8, settings);
    ASSERT_EQ (whole.getNumSamples(), (int) (4.8 * rate));
    EXPECT_NEAR (dominantHz (whole, 0.2, 1.0, 220, 260), 220.0 * std::pow (2.0, 1.4 / 12.0), 2.0);
    EXPECT_NEAR (dominantHz (whole, 3.8, 4.6, 220, 260), 220.0 * std::pow (2.0, 1.4 / 12.0), 2.0);
    EXPECT_NEAR (rms (whole, 0, 3.8, 4.6) / rms (whole, 0, 0.2, 1.0), 1.0, 0.2);
}

TEST (GateSources, EveryResultIsStereoAtMinus3dB)
{
    const auto vocal = toneVocal (2.0);
    juce::AudioBuffer<float> silent (1, 96000);
    silent.clear();
    const juce::AudioBuffer<float> empty (1, 0), noChannels (0, 96000);
    struct Case { const char* what; std::function<juce::AudioBuffer<float>()> make; int samples; bool sounds; bool twin; };
    const Case cases[] = {
        { "vocal hold", [&] { return chop::makeVocalHold (vocal, rate, sliceAt (4800, 12000, 57), 1.5, chop::ChopSettings()); }, 72000, true, true },
        { "vocal hold varispeed", [&] { return chop::makeVocalHold (vocal, rate, sliceAt (4800, 12000), 1.5, clean (-7, false)); }, 72000, true, true },
        { "synth stab", [&] { return chop::makeSynthStab (rate, 1.5, 45, true, 0.3f); }, 72000, true, false },
        { "whole vocal", [&] { return chop::makeWholeVocal (vocal, rate, 4800, 1.5, chop::ChopSettings()); }, 72000, true, true },
        { "silent hold", [&] { return chop::makeVocalHold (silent, rate, sliceAt (4800, 12000), 1.5, clean()); }, 72000, false, true },
        { "silent whole vocal", [&] { return chop::makeWholeVocal (silent, rate, 0, 1.5, clean()); }, 72000, false, true },
        { "hold of no vocal", [&] { return chop::makeVocalHold (empty, rate, sliceAt (0, 12000), 1.5, clean()); }, 0, false, true },
        { "hold without channels", [&] { return chop::makeVocalHold (noChannels, rate, sliceAt (0, 12000), 1.5, clean()); }, 0, false, true },
        { "whole vocal of no vocal", [&] { return chop::makeWholeVocal (empty, rate, 0, 1.5, clean()); }, 0, false, true },
        { "whole vocal without channels", [&] { return chop::makeWholeVocal (noChannels, rate, 0, 1.5, clean()); }, 0, false, true },
        { "whole vocal of 0 s", [&] { return chop::makeWholeVocal (vocal, rate, 0, 0.0, clean()); }, 0, false, true },
        { "synth stab of 0 s", [&] { return chop::makeSynthStab (rate, 0.0, 57, false, 0.5f); }, 0, false, true },
    };
    for (const auto& c : cases)
    {
        const auto b = c.make();
        ASSERT_EQ (b.getNumChannels(), 2) << c.what;
        ASSERT_EQ (b.getNumSamples(), c.samples) << c.what;
        if (c.samples == 0)
            continue;
        expectFinite (b, c.what);
        EXPECT_NEAR (b.getMagnitude (0, c.samples), c.sounds ? minus3dB : 0.0f, 1e-5) << c.what;
        if (c.twin)
            EXPECT_TRUE (std::memcmp (b.getReadPointer (0), b.getReadPointer (1), sizeof (float) * (size_t) c.samples) == 0) << c.what;
        // Every source fades in from silence and out to it.
        EXPECT_EQ (b.getSample (0, 0), 0.0f) << c.what;
        EXPECT_EQ (b.getSample (1, c.samples - 1), 0.0f) << c.what;
    }
}

} // namespace
