/*
 * Tests the stages that turn candidate slices into a result: scoring, key detection and the final
 * choice. The candidates are built by hand, so no audio is analysed and each rule can be tried
 * right at its limit. The choice tests tell slices apart by start position, read out in the order
 * chosen, so starts within a case must differ unless the clash itself is being tested.
 */
#include "AnalysisStages.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
constexpr double rate = 44100;

// A negative midiNote makes an unpitched slice with pitchHz 0. Otherwise note 69 is 440 Hz and
// twelve notes double it, so 57 gives 220 Hz.
chop::Slice slice (int start, int length, float midiNote, float score = 0, float confidence = 0.9f, float rms = 0.2f)
{
    chop::Slice s;
    s.start = start;
    s.end = start + length;
    s.midiNote = midiNote;
    s.pitchHz = midiNote >= 0 ? 440.0f * std::pow (2.0f, (midiNote - 69.0f) / 12.0f) : 0.0f;
    s.score = score;
    s.confidence = confidence;
    s.rms = rms;
    return s;
}

std::vector<int> startsOf (const std::vector<chop::Slice>& slices)
{
    std::vector<int> starts;
    for (const auto& s : slices)
        starts.push_back (s.start);
    return starts;
}

TEST (SliceScore, WeighsConfidenceLevelOnsetLengthAndBrightness)
{
    struct Case { const char* what; float confidence, rms, onset, centroidHz; int length; double sampleRate; float expected; };
    // The rows fit weights of 0.36 for confidence, 0.32 for the square root of rms over the
    // loudest rms, 0.17 for onset and 0.15 for length, less 0.35 for brightness. The length term
    // is 1 at 0.23 s and reaches 0 when 0.25 s away from that, so length 0 gives 1 - 0.23 / 0.25 =
    // 0.08. Brightness climbs from 0 at 3500 Hz to 1 at 6000 Hz, so 4750 Hz gives 0.5.
    const Case cases[] = {
        { "everything ideal", 1, 0.4f, 1, 2000, 10143, 44100, 1.0f },
        { "nothing but harsh and long", 0, 0, 0, 6000, 21168, 44100, -0.35f },
        { "empty and half bright", 0, 0, 0, 4750, 0, 44100, 0.15f * 0.08f - 0.35f * 0.5f },
        { "halfway on every term", 0.5f, 0.1f, 0.5f, 3500, 17040, 48000, 0.18f + 0.16f + 0.085f + 0.075f },
        { "brightness saturates", 1, 0.4f, 1, 20000, 10143, 44100, 0.65f },
        { "far too long fits not at all", 1, 0.4f, 1, 0, 100000, 44100, 0.85f },
    };
    for (const auto& c : cases)
    {
        chop::Slice s;
        s.end = c.length;
        s.confidence = c.confidence;
        s.rms = c.rms;
        s.onset = c.onset;
        s.centroidHz = c.centroidHz;
        EXPECT_NEAR (chop::detail::scoreOf (s, 0.4f, c.sampleRate), c.expected, 1e-6f) << c.what;
    }
}

TEST (SliceScore, SilentCandidatesStayFinite)
{
    // With both levels at 0 the loudest is 0 too, and a plain division by it would give NaN. The
    // second slice keeps 0.36 * 0.8 for confidence and the full 0.15 for its ideal length, 0.438
    // in all.
    std::vector<chop::Slice> candidates { slice (0, 10143, -1, 0, 0, 0), slice (20000, 10143, 60, 0, 0.8f, 0) };
    chop::detail::scoreCandidates (candidates, rate);
    for (const auto& s : candidates)
        EXPECT_TRUE (std::isfinite (s.score));
    EXPECT_NEAR (candidates[1].score, 0.36f * 0.8f + 0.15f, 1e-6f);
}

TEST (KeyDetection, FromConfidentPitchesWeightedByLevel)
{
    struct Case { const char* what; std::vector<chop::Slice> candidates; int key; bool minor; };
    // Pitches round to whole notes and fold into twelve classes: 62.1, 74.0 and 49.8 become 62, 74
    // and 50, which are all class 2. A confidence of 0.5 is too low to count. When nothing carries
    // weight, the key is -1 and minor is true.
    const Case cases[] = {
        { "one pitch class gives its major key",
          { slice (0, 1, 62.1f), slice (10, 1, 74.0f), slice (20, 1, 49.8f) }, 2, false },
        { "a half rounds to the even note", { slice (0, 1, 61.5f) }, 2, false },
        { "no confident pitch", { slice (0, 1, 60, 0, 0.5f), slice (10, 1, 64, 0, 0.2f) }, -1, true },
        { "no pitch at all", { slice (0, 1, -1, 0, 0.9f) }, -1, true },
        { "no level", { slice (0, 1, 60, 0, 0.9f, 0.0f) }, -1, true },
        { "the louder tonic wins", { slice (0, 1, 60, 0, 0.9f, 1.0f), slice (10, 1, 67, 0, 0.9f, 0.1f) }, 0, false },
        { "and the other way round", { slice (0, 1, 60, 0, 0.9f, 0.1f), slice (10, 1, 67, 0, 0.9f, 1.0f) }, 7, false },
        { "a minor triad", { slice (0, 1, 57), slice (10, 1, 60), slice (20, 1, 64), slice (30, 1, 57) }, 9, true },
    };
    for (const auto& c : cases)
    {
        chop::Analysis result;
        result.candidates = c.candidates;
        chop::detail::detectKey (result);
        EXPECT_EQ (result.key, c.key) << c.what;
        EXPECT_EQ (result.minor, c.minor) << c.what;
    }
}

TEST (SliceChoice, PitchedNearDuplicatesComeLast)
{
    const auto counts = chop::detail::countsFor ({ 16, 90, 450, 70, -38 }, rate); // 1323 and 22050 samples
    const int len = 10000;

    struct Case { const char* what; chop::Slice rival; bool passedOver; };
    // A rival is a near duplicate only if pitch, length and start are all close. Half a semitone
    // is still close and 5/8 is not; lengths 1322 samples apart are close and 1323 are not.
    const Case cases[] = {
        { "0.5 semitone, 20 ms, 0.4 s apart", slice (17640, len + 882, 60.5f, 0.8f), true },
        { "5/8 semitone apart", slice (17640, len, 60.625f, 0.8f), false },
        { "lengths dupLength apart", slice (17640, len + 1323, 60, 0.8f), false },
        { "lengths just under dupLength apart", slice (17640, len - 1322, 60, 0.8f), true },
        { "starts dupStart apart", slice (22050, len, 60, 0.8f), false },
        { "unpitched", slice (17640, len, -1, 0.8f), false },
    };
    for (const auto& c : cases)
    {
        chop::Analysis result;
        // The slice at 60000 scores lowest and resembles neither of the others, so a rival that
        // was passed over shows up behind it, added when the list is filled up.
        result.candidates = { slice (0, len, 60, 0.9f), c.rival, slice (60000, len, 64, 0.5f) };
        chop::detail::chooseSlices (result, 16, counts);
        const std::vector<int> expected = c.passedOver ? std::vector<int> { 0, 60000, c.rival.start }
                                                       : std::vector<int> { 0, c.rival.start, 60000 };
        EXPECT_EQ (startsOf (result.slices), expected) << c.what;
    }

    // The chosen slice must be pitched as well.
    chop::Analysis result;
    result.candidates = { slice (0, len, -1, 0.9f), slice (100, len, 60, 0.8f), slice (60000, len, 64, 0.5f) };
    chop::detail::chooseSlices (result, 16, counts);
    EXPECT_EQ (startsOf (result.slices), (std::vector<int> { 0, 100, 60000 }));
}

TEST (SliceChoice, CountStopsAndOrder)
{
    const auto counts = chop::detail::countsFor ({ 16, 90, 450, 70, -38 }, rate);
    struct Case { const char* what; std::vector<chop::Slice> candidates; int maxSlices; std::vector<int> expected; };
    // The first pass takes the best slices that are not near duplicates; the fill-up then adds
    // passed-over ones while there is room. With a count of 2, the slice at 90000 gets the last
    // place although the one at 1000 scores higher.
    const Case cases[] = {
        { "none asked", { slice (0, 100, 60, 0.5f) }, 0, {} },
        { "negative count", { slice (0, 100, 60, 0.5f) }, -3, {} },
        { "best first, up to the count",
          { slice (0, 100, -1, 0.2f), slice (1000, 100, -1, 0.7f), slice (2000, 100, -1, 0.5f), slice (3000, 100, -1, 0.9f) }, 3,
          { 3000, 1000, 2000 } },
        { "the count stops the first pass before the fill-up",
          { slice (0, 100, 60, 0.9f), slice (1000, 100, 60, 0.8f), slice (90000, 100, 64, 0.7f) }, 2,
          { 0, 90000 } },
        { "a passed-over slice that starts with a chosen one is never chosen",
          { slice (500, 100, 60, 0.9f), slice (500, 120, 60.3f, 0.8f), slice (90000, 100, 64, 0.1f) }, 16,
          { 500, 90000 } },
    };
    for (const auto& c : cases)
    {
        chop::Analysis result;
        result.candidates = c.candidates;
        chop::detail::chooseSlices (result, c.maxSlices, counts);
        EXPECT_EQ (startsOf (result.slices), c.expected) << c.what;
        // The lookup needs both start and end, since two candidates in the last case share start
        // 500.
        for (const auto& s : result.slices)
            EXPECT_EQ (s.score, std::find_if (c.candidates.begin(), c.candidates.end(),
                                              [&] (const chop::Slice& x) { return x.start == s.start && x.end == s.end; })->score);
    }
}
TEST (SliceChoice, EqualScoresKeepTimeOrderInALongList)
{
    // Long enough that an unstable sort would shuffle the ties.
    const auto counts = chop::detail::countsFor ({ 16, 90, 450, 70, -38 }, rate);
    chop::Analysis result;
    std::vector<int> expected, second;
    for (int i = 0; i < 60; ++i)
    {
        const float score = i % 3 == 0 ? 0.7f : 0.4f;
        // Unpitched slices are not treated as near duplicates, so only score and order decide: the
        // 20 at 0.7 come first, then the 40 at 0.4.
        result.candidates.push_back (slice (1000 * i, 100, -1, score));
        (i % 3 == 0 ? expected : second).push_back (1000 * i);
    }
    expected.insert (expected.end(), second.begin(), second.end());
    chop::detail::chooseSlices (result, 60, counts);
    EXPECT_EQ (startsOf (result.slices), expected);
}
} // namespace
