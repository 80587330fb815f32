/*
 * Runs the whole vocal analysis on synthesised singing whose notes and syllable positions are
 * known. makeVocal renders the take, chop::analyse turns it into onsets, candidates, chosen slices
 * and a key, and the tests compare these with the take's own vowel and syllable marks. Some tests
 * damage the audio first, by cutting it, turning a syllable down or adding bad samples, and others
 * bend the settings or the sample rate. expectWellFormed holds the rules that must survive even
 * nonsensical settings, and expectSameSlices compares two runs exactly.
 */
#include "Analysis.h"
#include "AnalysisStages.h"
#include "fixtures/VocalFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace
{
// The values are matched to the fields by position: up to 16 slices, 90 ms for the shortest, 450
// ms for the longest, and a threshold of -38 dB last. Reordering the struct would silently change
// what these tests run with.
chop::AnalysisSettings processorSettings() { return { 16, 90.0f, 450.0f, 70.0f, -38.0f }; }

chop::Analysis analyse (const fixtures::Vocal& take, const chop::AnalysisSettings& settings = processorSettings())
{
    return chop::analyse (take.audio, take.sampleRate, settings, {});
}

// Positive when a lies after b: 48 samples at 48 kHz make 1 ms.
double msBetween (int a, int b, double sampleRate) { return (a - b) * 1000.0 / sampleRate; }

void expectSameSlices (const std::vector<chop::Slice>& a, const std::vector<chop::Slice>& b)
{
    // A failed assertion only leaves this helper, but that is enough to keep the loop from
    // indexing past the shorter list. The comparisons are exact, floats included, so this suits
    // only runs that must compute identical values.
    ASSERT_EQ (a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i)
    {
        EXPECT_EQ (a[i].start, b[i].start) << i;
        EXPECT_EQ (a[i].end, b[i].end) << i;
        EXPECT_EQ (a[i].midiNote, b[i].midiNote) << i;
        EXPECT_EQ (a[i].score, b[i].score) << i;
    }
}

/** Whatever the input, the result keeps its shape: bounds inside the vocal, candidates in time
    order, chosen slices copied from the candidates. */
void expectWellFormed (const chop::Analysis& a, int numSamples, int maxSlices)
{
    for (size_t i = 0; i < a.candidates.size(); ++i)
    {
        const auto& c = a.candidates[i];
        EXPECT_GE (c.start, 0);
        EXPECT_GT (c.end, c.start);
        EXPECT_LE (c.end, numSamples);
        EXPECT_TRUE (std::isfinite (c.score));
        // Strictly later starts rule out two candidates at one place, though candidates may still
        // overlap.
        if (i > 0)
            EXPECT_GT (c.start, a.candidates[i - 1].start);
    }
    // A negative limit has to become 0 before the cast, or size_t would turn it into a huge number
    // that every size passes.
    EXPECT_LE (a.slices.size(), (size_t) std::max (0, maxSlices));
    // Only membership is checked; the order of the chosen slices is left open.
    for (const auto& s : a.slices)
        EXPECT_TRUE (std::any_of (a.candidates.begin(), a.candidates.end(), [&] (const chop::Slice& c)
                                  { return c.start == s.start && c.end == s.end && c.score == s.score; }));
}

TEST (VocalAnalysis, EachSungSyllableBecomesOnePitchedCandidate)
{
    struct Case { const char* what; double sampleRate; double consonantSeconds; std::vector<float> notes; double vowelSeconds, gapSeconds; };
    const Case cases[] = {
        { "mid voice 48k", 48000, 0.025, { 57, 60, 62, 64, 65, 67, 69, 72 }, 0.26, 0.16 },
        { "mid voice 44.1k", 44100, 0.025, { 57, 60, 62, 64, 65, 67, 69, 72 }, 0.26, 0.16 },
        { "vowels only", 48000, 0.0, { 57, 60, 62, 64, 65, 67, 69, 72 }, 0.26, 0.16 },
        { "low voice", 44100, 0.025, { 43, 45, 47, 48, 50, 52, 53, 55 }, 0.3, 0.2 },
        { "high voice", 48000, 0.02, { 69, 71, 72, 74, 76, 77, 79, 81 }, 0.22, 0.14 },
        { "leaps and repeats", 48000, 0.025, { 60, 72, 60, 67, 67, 55, 79, 48 }, 0.26, 0.16 },
        { "quick syllables", 44100, 0.015, { 62, 64, 65, 67, 69, 67, 65, 64 }, 0.14, 0.09 },
        { "microtonal", 48000, 0.025, { 60.3f, 61.6f, 63.1f, 64.45f, 66.2f, 67.9f, 69.25f, 70.5f }, 0.26, 0.16 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        fixtures::VocalStyle style;
        style.sampleRate = c.sampleRate;
        style.consonantSeconds = c.consonantSeconds;
        style.vowelSeconds = c.vowelSeconds;
        style.gapSeconds = c.gapSeconds;
        const auto take = fixtures::makeVocal (c.notes, style);
        const auto a = analyse (take);

        // Eight syllables stay below the limit of 16 slices, so each candidate must also be among
        // the chosen slices.
        EXPECT_EQ (a.onsetCount, 8);
        // Stops the case here when the count is wrong, as the loop below indexes eight candidates.
        ASSERT_EQ (a.candidates.size(), 8u);
        EXPECT_FALSE (a.cancelled);
        expectWellFormed (a, take.audio.getNumSamples(), 16);
        EXPECT_EQ (a.slices.size(), 8u);

        for (size_t i = 0; i < 8; ++i)
        {
            const auto& s = a.candidates[i];
            // A slice starts just ahead of the sung tone (the analysis frames lead by a few ms);
            // a soft consonant before the tone is not a syllable of its own.
            const double startMs = msBetween (s.start, take.vowelStarts[i], c.sampleRate);
            // The window is lopsided on purpose of the early start: up to 12 ms ahead of the vowel
            // is fine, but more than 3 ms late would clip its attack.
            EXPECT_GE (startMs, -12.0) << i;
            EXPECT_LE (startMs, 3.0) << i;
            // ... and ends where the tone has died away.
            EXPECT_NEAR (msBetween (s.end, take.vowelEnds[i], c.sampleRate), 0.0, 15.0) << i;

            // A fifth of a semitone is tight enough to catch a detector that rounds: the
            // microtonal 60.3 read as 60 would miss by 0.3.
            EXPECT_NEAR (s.midiNote, c.notes[i], 0.2f) << i;
            // Ties the two pitch fields to each other rather than to the sung note: a midiNote of
            // 57 has to come with 220 Hz.
            EXPECT_NEAR (s.pitchHz, 440.0f * std::pow (2.0f, (s.midiNote - 69.0f) / 12.0f), 1e-3f * s.pitchHz) << i;
            EXPECT_GT (s.confidence, 0.9f) << i;
            EXPECT_GT (s.rms, 0.05f) << i;
            EXPECT_GT (s.centroidHz, 200.0f) << i;
        }
    }
}

TEST (VocalAnalysis, MelodyInAScaleGivesItsKey)
{
    // Scale degrees of a phrase that opens and closes on the tonic and leans on the fifth.
    const int degrees[] = { 0, 2, 4, 7, 4, 3, 2, 1, 0, 4, 5, 4, 2, 1, 6, 0 };
    // Index 7 is the octave, so the phrase touches the tonic four times, as often as the fifth. A
    // major key and its relative minor, such as C major and A minor, share all their notes, and
    // only this weighting tells them apart.
    const int major[] = { 0, 2, 4, 5, 7, 9, 11, 12 };
    const int minor[] = { 0, 2, 3, 5, 7, 8, 10, 12 };

    struct Case { int tonic; bool minor; double sampleRate; };
    const Case cases[] = {
        { 0, false, 48000 }, { 9, true, 48000 }, { 4, false, 44100 }, { 6, true, 44100 },
        { 10, false, 48000 }, { 2, true, 44100 }, { 7, false, 44100 }, { 1, true, 48000 },
    };
    for (const auto& c : cases)
    {
        std::vector<float> notes;
        // 48 is a multiple of 12, so the pitch class of base is the tonic itself. For A minor,
        // tonic 9, base is 57 and degree 4 adds 7, which gives 64, E3.
        const int base = 48 + c.tonic; // tonics C2 to B2, melodies up to an octave above
        for (int d : degrees)
            notes.push_back ((float) (base + (c.minor ? minor : major)[d]));

        fixtures::VocalStyle style;
        style.sampleRate = c.sampleRate;
        // Each tonic sings with its own seed, so the key does not rest on one particular
        // rendering.
        style.seed = (std::uint32_t) (7 + c.tonic);
        const auto a = analyse (fixtures::makeVocal (notes, style));
        EXPECT_EQ (a.key, c.tonic) << chop::keyName (c.tonic, c.minor) << " heard as " << chop::keyName (a.key, a.minor);
        EXPECT_EQ (a.minor, c.minor) << chop::keyName (c.tonic, c.minor) << " heard as " << chop::keyName (a.key, a.minor);
    }
}

TEST (VocalAnalysis, InputsWithNothingToAnalyse)
{
    const auto take = fixtures::makeVocal ({ 60, 62, 64 });
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();

    // One sample short of the minimum. It is cut from inside a vowel, so its length and not
    // silence is what leaves it without a result.
    juce::AudioBuffer<float> short2047 (1, 2047);
    short2047.copyFrom (0, 0, take.audio, 0, take.vowelStarts[0], 2047);
    juce::AudioBuffer<float> noChannel (0, 48000);
    juce::AudioBuffer<float> cleared (1, 48000);
    cleared.clear();
    juce::AudioBuffer<float> whisper (take.audio);
    // Dividing by the present peak first makes the new peak 0.9e-5, just under the limit named in
    // the table.
    whisper.applyGain (0.9e-5f / whisper.getMagnitude (0, 0, whisper.getNumSamples()));

    // The cases refer to the buffers above without copying them, so the buffers must be declared
    // first and stay alive.
    struct Case { const char* what; const juce::AudioBuffer<float>& vocal; double sampleRate; float peak; };
    // A bad rate reports a peak of 0 although the take is loud, whereas the whisper's peak is
    // reported even though nothing else is analysed.
    const Case cases[] = {
        { "2047 samples", short2047, 48000, 0 },
        { "no channel", noChannel, 48000, 0 },
        { "marked clear", cleared, 48000, 0 },
        { "rate 0", take.audio, 0, 0 },
        { "negative rate", take.audio, -48000, 0 },
        { "NaN rate", take.audio, nan, 0 },
        { "infinite rate", take.audio, inf, 0 },
        { "peak below 1e-5", whisper, 48000, 0.9e-5f },
    };
    for (const auto& c : cases)
    {
        const auto a = chop::analyse (c.vocal, c.sampleRate, processorSettings(), {});
        EXPECT_NEAR (a.peak, c.peak, 1e-9f) << c.what;
        EXPECT_TRUE (a.slices.empty()) << c.what;
        EXPECT_TRUE (a.candidates.empty()) << c.what;
        EXPECT_EQ (a.onsetCount, 0) << c.what;
        // No key is -1 together with minor set, the pair that chop::keyName shows as a dash.
        EXPECT_EQ (a.key, -1) << c.what;
        EXPECT_TRUE (a.minor) << c.what;
        EXPECT_FALSE (a.cancelled) << c.what;
    }

    juce::AudioBuffer<float> exact2048 (1, 2048);
    exact2048.copyFrom (0, 0, take.audio, 0, take.vowelStarts[0], 2048);
    const auto tiny = chop::analyse (exact2048, 48000, processorSettings(), {});
    EXPECT_GT (tiny.peak, 0.1f);
    EXPECT_LE (tiny.onsetCount, 1) << "five frames, of which peak picking looks at frame 2 only";
}

TEST (VocalAnalysis, ReadsOnlyTheFirstChannelAndIgnoresNonFiniteSamples)
{
    const auto take = fixtures::makeVocal ({ 57, 60, 64, 67, 65, 62 });
    const auto clean = analyse (take);
    ASSERT_EQ (clean.candidates.size(), 6u);

    juce::AudioBuffer<float> stereo (2, take.audio.getNumSamples());
    stereo.copyFrom (0, 0, take.audio, 0, 0, take.audio.getNumSamples());
    fixtures::detail::Noise noise (3);
    // Loud noise in the second channel would shift the results if the channels were mixed or the
    // louder one picked.
    for (int i = 0; i < stereo.getNumSamples(); ++i)
        stereo.setSample (1, i, noise.bipolar());
    expectSameSlices (chop::analyse (stereo, take.sampleRate, processorSettings(), {}).slices, clean.slices);

    // Non-finite samples in the silence between syllables read as the silence they replace.
    juce::AudioBuffer<float> spoiled (take.audio);
    const float bad[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                          -std::numeric_limits<float>::infinity() };
    // The first syllable is left out, and the bad samples sit 500, 463 and 426 samples ahead of
    // each later one, inside the gap.
    for (size_t s = 1; s < take.syllableStarts.size(); ++s)
        for (int k = 0; k < 3; ++k)
            spoiled.setSample (0, take.syllableStarts[s] - 500 + 37 * k, bad[k]);
    spoiled.setSample (0, 3, bad[0]);
    const auto a = chop::analyse (spoiled, take.sampleRate, processorSettings(), {});
    // Exact equality holds only if each bad sample counts as 0: an infinity taken at face value
    // would become the peak itself.
    EXPECT_EQ (a.peak, clean.peak);
    EXPECT_EQ (a.onsetCount, clean.onsetCount);
    EXPECT_EQ (a.key, clean.key);
    expectSameSlices (a.candidates, clean.candidates);
    expectSameSlices (a.slices, clean.slices);
}

TEST (VocalAnalysis, ThresholdGatesQuietSyllables)
{
    // Apart enough that each syllable is judged against its own level.
    fixtures::VocalStyle style;
    style.gapSeconds = 0.6;
    auto take = fixtures::makeVocal ({ 57, 60, 62, 64, 65, 67 }, style);
    // The fourth syllable sung 40 dB down: its frames stay under the gate of -38 dB below the peak.
    const int from = take.syllableStarts[3], to = take.syllableStarts[4] - 100;
    take.audio.applyGain (0, from, to - from, std::pow (10.0f, -40.0f / 20.0f));

    struct Case { float thresholdDb; int onsets; };
    // At -38 dB the syllable 40 dB down is gated and five remain; from -60 dB on it passes. The
    // last three rows step across -100 dB, the level juce::Decibels treats as silence by default,
    // and must not behave differently there.
    const Case cases[] = { { -38, 5 }, { -60, 6 }, { -99.9f, 6 }, { -100, 6 }, { -140, 6 } };
    for (const auto& c : cases)
    {
        auto settings = processorSettings();
        settings.thresholdDb = c.thresholdDb;
        const auto a = analyse (take, settings);
        EXPECT_EQ (a.onsetCount, c.onsets) << c.thresholdDb;
        EXPECT_EQ ((int) a.candidates.size(), c.onsets) << c.thresholdDb;
    }
}

TEST (VocalAnalysis, SliceLengthsFollowTheSyllables)
{
    struct Case { const char* what; double vowelSeconds; double sampleRate; float maxSliceMs; };
    const Case cases[] = {
        { "staccato is lengthened to the shortest slice", 0.04, 48000, 450 },
        { "staccato at 44.1k", 0.035, 44100, 450 },
        { "sustained is cut at the longest slice", 0.8, 48000, 300 },
        { "sustained at 44.1k", 0.6, 44100, 250 },
    };
    for (const auto& c : cases)
    {
        fixtures::VocalStyle style;
        style.sampleRate = c.sampleRate;
        style.vowelSeconds = c.vowelSeconds;
        style.consonantSeconds = 0;
        // Leaves room after a 40 ms note for the slice to be lengthened to 90 ms without running
        // into the next syllable.
        style.gapSeconds = 0.35;
        style.vibratoCents = 0; // a long vibrato is lively enough to make onsets of its own
        const auto take = fixtures::makeVocal ({ 60, 64, 67, 72, 67 }, style);
        auto settings = processorSettings();
        settings.maxSliceMs = c.maxSliceMs;
        const auto a = analyse (take, settings);
        // Takes the limits in samples from the analysis's own conversion, so the exact comparisons
        // below cannot fail over rounding from milliseconds.
        const auto counts = chop::detail::countsFor (settings, c.sampleRate);
        SCOPED_TRACE (c.what);

        // A long note goes on giving slices once its attack is out of the onset function's
        // reach, so look at the slice that starts each syllable, and bound all the others.
        for (size_t i = 0; i < take.vowelStarts.size(); ++i)
        {
            const auto first = std::find_if (a.candidates.begin(), a.candidates.end(), [&] (const chop::Slice& s)
                                             { return std::abs (msBetween (s.start, take.vowelStarts[i], c.sampleRate)) < 12.0; });
            ASSERT_NE (first, a.candidates.end()) << i;
            // 0.09 s is the shortest slice of processorSettings, so the two must change together.
            // A lengthened slice ends exactly at that minimum, while a cut one may move to a zero
            // crossing near the maximum: 300 ms at 48 kHz is 14400 samples, give or take the
            // radius.
            if (c.vowelSeconds < 0.09)
                EXPECT_EQ (first->end - first->start, counts.minLength) << i;
            else
                EXPECT_NEAR (first->end - first->start, counts.maxLength, counts.zeroCrossingRadius) << i;
        }
        if (c.vowelSeconds < 0.09)
            EXPECT_EQ (a.candidates.size(), take.vowelStarts.size());
        for (const auto& s : a.candidates)
        {
            EXPECT_GE (s.end - s.start, counts.minLength);
            // Moving the end to a crossing may lengthen a slice past the maximum, hence the extra
            // radius here; the minimum gets no such allowance.
            EXPECT_LE (s.end - s.start, counts.maxLength + counts.zeroCrossingRadius);
        }
    }
}

TEST (VocalAnalysis, OnsetsThatMakeNoSliceStillCount)
{
    // A click after the last syllable: loud enough to be an onset, but its pitch window is silent.
    auto take = fixtures::makeVocal ({ 60, 62, 64, 65 });
    const int n = take.audio.getNumSamples();
    juce::AudioBuffer<float> longer (1, n + 24000);
    // A new AudioBuffer holds undefined samples, so the tail around the click has to be cleared
    // explicitly.
    longer.clear();
    longer.copyFrom (0, 0, take.audio, 0, 0, n);
    fixtures::detail::Noise noise (11);
    for (int i = 0; i < 200; ++i)
        longer.setSample (0, n + 4000 + i, 0.5f * noise.bipolar());

    const auto a = chop::analyse (longer, take.sampleRate, processorSettings(), {});
    // The click raises the onset count to five, yet adds no candidate. The two counts are
    // therefore not interchangeable.
    EXPECT_EQ (a.onsetCount, 5);
    EXPECT_EQ (a.candidates.size(), 4u);
}

TEST (VocalAnalysis, SyllableCutByTheEndOfTheVocal)
{
    fixtures::VocalStyle style;
    style.consonantSeconds = 0;
    const auto take = fixtures::makeVocal ({ 60, 62, 64, 65 }, style);
    // Only 60 ms of the last vowel remain, less than the 90 ms minimum. The slice must stop at the
    // end of the audio, even though that leaves it too short.
    const int n = take.vowelStarts[3] + (int) (0.06 * take.sampleRate);
    juce::AudioBuffer<float> cut (1, n);
    cut.copyFrom (0, 0, take.audio, 0, 0, n);

    const auto a = chop::analyse (cut, take.sampleRate, processorSettings(), {});
    ASSERT_EQ (a.candidates.size(), 4u);
    EXPECT_EQ (a.candidates.back().end, n) << "lengthened to the shortest slice, up to the very end";
    expectWellFormed (a, n, 16);
}

TEST (VocalAnalysis, OddSettingsKeepEverySliceInsideTheVocal)
{
    const auto take = fixtures::makeVocal ({ 57, 60, 62, 64, 65, 67 });
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case { const char* what; chop::AnalysisSettings settings; };
    // Only the shape of the result is checked, as these settings have no obvious right answer. The
    // huge lengths matter for the conversion to samples: 1.0e9 ms at 48 kHz is 4.8e10 samples,
    // more than a 32-bit int holds.
    const Case cases[] = {
        { "zero lengths", { 16, 0, 0, 0, -38 } },
        { "negative lengths", { 16, -10, -20, -5, -38 } },
        { "longest below shortest", { 16, 300, 20, 70, -38 } },
        { "NaN everywhere", { 16, nan, nan, nan, nan } },
        { "huge lengths", { 16, 1.0e9f, 1.0e9f, 1.0e6f, -38 } },
        { "no choice", { 0, 90, 450, 70, -38 } },
        { "many", { 1000000, 90, 450, 70, -200 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto a = analyse (take, c.settings);
        expectWellFormed (a, take.audio.getNumSamples(), c.settings.maxSlices);
    }

    // Rates far from the usual ones stretch every count; bounds must still hold.
    for (double rate : { 300.0, 1000.0, 8000.0, 192000.0, 1.0e7 })
    {
        SCOPED_TRACE (rate);
        const auto a = chop::analyse (take.audio, rate, processorSettings(), {});
        expectWellFormed (a, take.audio.getNumSamples(), 16);
    }

    // A limit of 0 empties the choice only. The candidates are still found and scored, and the key
    // is still worked out.
    auto none = processorSettings();
    none.maxSlices = 0;
    const auto a = analyse (take, none);
    EXPECT_TRUE (a.slices.empty());
    EXPECT_EQ (a.candidates.size(), 6u);
    EXPECT_NE (a.candidates[0].score, 0.0f);
    EXPECT_NE (a.key, -1);
}
} // namespace
