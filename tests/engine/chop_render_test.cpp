/*
 * Checks chop::renderChop, which cuts a slice out of a source buffer and returns it as a stereo
 * chop. Tests feed it either one shared tone, built on first use and only read afterwards, or a
 * signal made for the case. They then measure the result's length, pitch, envelope, peak and
 * channel difference, or demand that two renders agree sample for sample. Rules with many cases
 * are tables: a case struct holds settings and the expected value, and one parameterised test body
 * renders and checks each row. The tests need no particular order.
 */
#include "ChopRender.h"
#include "ChopTestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <ostream>
#include <thread>

namespace
{

using namespace choptest;

constexpr double rate = 44100.0;
// -1 dB as a linear gain: 10^(-1/20), about 0.891.
const float minusOneDb = std::pow (10.0f, -0.05f);

// The cast drops the fraction, so ms (2) is 88 samples, not 88.2. Expected lengths rely on the
// renderer rounding the same way.
int ms (double milliseconds) { return (int) (milliseconds * 0.001 * rate); }

// A negative midiNote marks the slice as unpitched, so a key and scale do not snap its
// transposition.
chop::Slice sliceOf (int start, int end, float midiNote = -1.0f)
{
    chop::Slice s;
    s.start = start;
    s.end = end;
    s.midiNote = midiNote;
    return s;
}

/** One second of a 220 Hz harmonic tone (MIDI 57). */
const juce::AudioBuffer<float>& toneSource()
{
    // A function-local static is initialised once even when threads race for it, so the threaded
    // test can share this buffer.
    static const auto source = monoBuffer (harmonicTone (220.0, (int) rate, rate));
    return source;
}

// With no room there is no tail, so the sample count is that of the chop alone and both channels
// match.
chop::ChopSettings dry()
{
    chop::ChopSettings s;
    s.room = 0.0f;
    return s;
}

// Reads channel 1 without asking whether it exists, so the buffer must be stereo. An empty stereo
// buffer counts as identical.
bool channelsIdentical (const juce::AudioBuffer<float>& b)
{
    for (int i = 0; i < b.getNumSamples(); ++i)
        if (b.getSample (0, i) != b.getSample (1, i))
            return false;
    return true;
}

// Exact equality with no tolerance, so a single NaN makes two buffers differ. The shapes are
// compared first because the loops index b by a's dimensions.
bool sameAudio (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
        return false;
    for (int ch = 0; ch < a.getNumChannels(); ++ch)
        for (int i = 0; i < a.getNumSamples(); ++i)
            if (a.getSample (ch, i) != b.getSample (ch, i))
                return false;
    return true;
}

// An empty render still has two channels, so callers can rely on the channel count even when there
// is nothing to play.
void expectEmpty (const juce::AudioBuffer<float>& b)
{
    EXPECT_EQ (b.getNumChannels(), 2);
    EXPECT_EQ (b.getNumSamples(), 0);
}

TEST (RenderChop, ImpossibleRendersAreEmpty)
{
    const auto settings = chop::ChopSettings();
    expectEmpty (chop::renderChop (juce::AudioBuffer<float> (1, 0), rate, sliceOf (0, 100), settings, 0.0f));
    expectEmpty (chop::renderChop (juce::AudioBuffer<float> (0, 1000), rate, sliceOf (0, 100), settings, 0.0f));
    // The next four slices have no length, run backwards, start past the 44100 samples of the
    // source, and end before sample 0.
    expectEmpty (chop::renderChop (toneSource(), rate, sliceOf (500, 500), settings, 0.0f));
    expectEmpty (chop::renderChop (toneSource(), rate, sliceOf (900, 400), settings, 0.0f));
    expectEmpty (chop::renderChop (toneSource(), rate, sliceOf (50000, 60000), settings, 0.0f));
    expectEmpty (chop::renderChop (toneSource(), rate, sliceOf (-900, -400), settings, 0.0f));
    expectEmpty (chop::renderChop (toneSource(), 0.0, sliceOf (0, 4000), settings, 0.0f));
}

TEST (RenderChop, ASliceReachingOutOfTheSourceIsCutToIt)
{
    const auto settings = dry();
    const int n = toneSource().getNumSamples();
    // This slice asks for 9100 samples where only 4100 are left, and must match the one that ends
    // at the source's last sample.
    EXPECT_TRUE (sameAudio (chop::renderChop (toneSource(), rate, sliceOf (n - 4100, n + 5000), settings, 0.0f),
                            chop::renderChop (toneSource(), rate, sliceOf (n - 4100, n), settings, 0.0f)));
    // Only the start moves, to sample 0. The end stays at 4000, so the slice shrinks from 7000 to
    // 4000 samples rather than sliding along.
    EXPECT_TRUE (sameAudio (chop::renderChop (toneSource(), rate, sliceOf (-3000, 4000), settings, 0.0f),
                            chop::renderChop (toneSource(), rate, sliceOf (0, 4000), settings, 0.0f)));
}

// The expected length is the slice's own, divided by the speed ratio in varispeed, then cut to
// lengthMs and raised to at least 30 ms.
struct LengthCase
{
    bool keepTime;
    float semitones;
    int sliceLen;
    float lengthMs;
    int expected;
};

// GoogleTest prints a failing parameter through this operator, which it finds because it sits in
// the same namespace as the struct.
std::ostream& operator<< (std::ostream& os, const LengthCase& c)
{
    return os << (c.keepTime ? "keep-time " : "varispeed ") << c.semitones << " st, " << c.sliceLen
              << " samples, limit " << c.lengthMs << " ms";
}

class ChopLength : public ::testing::TestWithParam<LengthCase> {};

TEST_P (ChopLength, FollowsPitchModeLimitAndMinimum)
{
    const auto c = GetParam();
    auto settings = dry();
    settings.keepTime = c.keepTime;
    settings.semitones = c.semitones;
    settings.lengthMs = c.lengthMs;
    const auto out = chop::renderChop (toneSource(), rate, sliceOf (1000, 1000 + c.sliceLen), settings, 0.0f);
    EXPECT_EQ (out.getNumChannels(), 2);
    EXPECT_EQ (out.getNumSamples(), c.expected);
}

// In the seventh row 40 ms at double speed leaves 20 ms, padded to 30. The eighth gives 10000 /
// 1.4983, cut to 6674 samples. In the last, -200 semitones would stretch 8820 samples to about 918
// million, so the limit has to hold.
INSTANTIATE_TEST_SUITE_P (Table, ChopLength,
    ::testing::Values (LengthCase { true, 5.0f, ms (500), 220.0f, ms (220) },
                       LengthCase { true, 5.0f, ms (300), 60.0f, ms (60) },
                       LengthCase { true, 5.0f, ms (100), 500.0f, ms (100) },
                       LengthCase { true, 5.0f, ms (10), 220.0f, ms (30) },     // padded to 30 ms
                       LengthCase { false, 12.0f, ms (200), 220.0f, ms (100) }, // twice as fast, half as long
                       LengthCase { false, -12.0f, ms (200), 220.0f, ms (220) },
                       LengthCase { false, 12.0f, ms (40), 220.0f, ms (30) },
                       LengthCase { false, 7.0f, 10000, 500.0f, (int) (10000 / std::pow (2.0, 7.0 / 12.0)) },
                       LengthCase { false, -200.0f, ms (200), 500.0f, ms (500) }));

TEST (RenderChop, AShortSliceIsFollowedBySilenceOrPrecededByItWhenReversed)
{
    auto settings = dry();
    const auto forward = chop::renderChop (toneSource(), rate, sliceOf (2000, 2000 + ms (10)), settings, 0.0f);
    settings.reverse = true;
    const auto reversed = chop::renderChop (toneSource(), rate, sliceOf (2000, 2000 + ms (10)), settings, 0.0f);
    ASSERT_EQ (forward.getNumSamples(), ms (30));
    ASSERT_EQ (reversed.getNumSamples(), ms (30));

    const float* f = forward.getReadPointer (0);
    const float* r = reversed.getReadPointer (0);
    // A 10 ms slice fills a 30 ms chop. Only the outer thirds are compared, so sound running a
    // little past the body into the middle third does not matter.
    const int body = ms (10), gap = ms (20);
    EXPECT_LT (rms (f + gap, ms (30) - gap), 0.02 * rms (f, body));
    EXPECT_LT (rms (r, ms (10)), 0.02 * rms (r + gap, ms (30) - gap));
}

struct PitchCase
{
    float midiNote;
    int key;
    chop::Scale scale;
    float semitones, extra;
    bool keepTime;
    // In semitones from the source's real pitch, after any snapping. Note 56.8 raised by 3 lands
    // on 59.8, snaps to 60 and so expects 3.2.
    double expectedShift;
};

std::ostream& operator<< (std::ostream& os, const PitchCase& c)
{
    return os << "note " << c.midiNote << ", key " << c.key << ", scale " << (int) c.scale << ", "
              << c.semitones << " + " << c.extra << " st, " << (c.keepTime ? "keep-time" : "varispeed");
}

class ChopPitch : public ::testing::TestWithParam<PitchCase> {};

TEST_P (ChopPitch, SoundsAtTheSnappedTransposition)
{
    const auto c = GetParam();
    // An unpitched case still needs a real tone to measure, so it sounds at note 57 (220 Hz) while
    // its slice carries the negative note.
    const double sourceHz = 440.0 * std::pow (2.0, (c.midiNote < 0 ? 57.0 - 69.0 : c.midiNote - 69.0) / 12.0);
    const auto source = monoBuffer (harmonicTone (sourceHz, ms (400), rate));

    auto settings = dry();
    settings.key = c.key;
    settings.scale = c.scale;
    settings.semitones = c.semitones;
    settings.keepTime = c.keepTime;
    settings.lengthMs = 300.0f;
    const auto out = chop::renderChop (source, rate, sliceOf (0, ms (300), c.midiNote), settings, c.extra);

    const double target = sourceHz * std::pow (2.0, c.expectedShift / 12.0);
    // Skips the first 40 ms and measures about 93 ms. That still fits when varispeed shortens the
    // 300 ms slice to about 225 ms.
    const double measured = estimatePitchHz (out.getReadPointer (0) + ms (40), 4096, rate);
    // Five cents is tight enough to tell a snapped 5.0 from an unsnapped 5.4, which lie 40 cents
    // apart.
    EXPECT_NEAR (centsBetween (measured, target), 0.0, 5.0) << measured << " Hz against " << target;
}

INSTANTIATE_TEST_SUITE_P (Table, ChopPitch,
    ::testing::Values (PitchCase { -1.0f, 0, chop::MinorPenta, 5.0f, 0.4f, true, 5.4 },    // unpitched: unsnapped
                       PitchCase { 57.0f, -1, chop::Minor, 5.0f, 0.4f, true, 5.4 },        // no key: unsnapped
                       PitchCase { 57.0f, 9, chop::Minor, 5.0f, 0.4f, true, 5.0 },         // A minor: onto D
                       PitchCase { 57.0f, 9, chop::MinorPenta, 5.0f, 2.0f, true, 7.0 },    // hit's extra snapped too
                       PitchCase { 57.0f, 9, chop::MinorPenta, 5.0f, 0.4f, false, 5.0 },
                       PitchCase { 56.8f, 0, chop::Chromatic, 3.0f, 0.0f, false, 3.2 },    // off-pitch source corrected
                       PitchCase { 57.0f, -1, chop::Minor, -7.0f, 0.0f, true, -7.0 },
                       PitchCase { 57.0f, -1, chop::Minor, 0.0f, 0.0f, true, 0.0 }));

TEST (RenderChop, ATranspositionTooSmallToHearLeavesTheSliceUnshifted)
{
    auto settings = dry();
    settings.semitones = 0.0f;
    const auto none = chop::renderChop (toneSource(), rate, sliceOf (0, ms (250)), settings, 0.0f);
    settings.semitones = 0.006f;
    // The setting and the hit's extra are added before the size is judged: 0.006 - 0.002 leaves
    // 0.004 semitones, and the result must equal no shift at all, bit for bit.
    EXPECT_TRUE (sameAudio (chop::renderChop (toneSource(), rate, sliceOf (0, ms (250)), settings, -0.002f), none));
}

TEST (RenderChop, TheShifterHearsOnly50MsBeyondTheCut)
{
    auto settings = dry();
    settings.lengthMs = 60.0f;
    // With 60 ms kept, a slice ending at 110 ms must render exactly like one ending at 300 ms, so
    // source after that point may not influence the chop.
    const int heard = ms (60) + ms (50);
    EXPECT_TRUE (sameAudio (chop::renderChop (toneSource(), rate, sliceOf (3000, 3000 + ms (300)), settings, 0.0f),
                            chop::renderChop (toneSource(), rate, sliceOf (3000, 3000 + heard), settings, 0.0f)));
}

// The table's decay times fit 400 - 330 * tight ms, and its fade-outs fit 4 + 30 * tight ms but
// never under 8, with tight held to 0..1. For 0.5 that gives 235 and 19 ms.
struct ShapeCase
{
    float tight;
    bool reverse;
    double tauMs;    // 0: no decay
    double fadeOutMs;
};

std::ostream& operator<< (std::ostream& os, const ShapeCase& c)
{
    return os << "tight " << c.tight << (c.reverse ? ", reversed" : "");
}

class ChopShape : public ::testing::TestWithParam<ShapeCase> {};

TEST_P (ChopShape, DecaysAndFadesAsTightAsAsked)
{
    // A quiet, steady tone whose period is a whole number of samples, so every
    // period's largest sample is the same: the chop's envelope is then read
    // period by period. High-pass at its floor, no drive, compressor idle.
    const auto c = GetParam();
    const int period = 21; // 2100 Hz
    const int length = ms (400);
    const auto source = monoBuffer (sine (rate / period, length, rate, 0.1f));

    auto settings = dry();
    settings.semitones = 0.0f;
    settings.hpfHz = 10.0f;
    settings.drive = 0.0f;
    settings.lengthMs = 400.0f;
    settings.tight = c.tight;
    settings.reverse = c.reverse;
    const auto out = chop::renderChop (source, rate, sliceOf (0, length), settings, 0.0f);
    ASSERT_EQ (out.getNumSamples(), length);
    const float* y = out.getReadPointer (0);

    const int nIn = ms (2);
    const int nOut = (int) (c.fadeOutMs * 0.001 * rate);
    // The expected gain at output sample i: full level for 20 ms, then exponential decay, times a
    // linear fade at either end. It counts along the output, so a reversed chop has the same
    // envelope.
    auto envelope = [&] (int i)
    {
        double e = 1.0;
        if (c.tauMs > 0 && i >= ms (20))
            e *= std::exp (-(i - ms (20)) / (c.tauMs * 0.001 * rate));
        if (i < nIn)
            e *= (double) i / nIn;
        if (length - 1 - i < nOut)
            e *= (double) (length - 1 - i) / nOut;
        return e;
    };

    // Both fades reach exactly zero on the outermost samples, so a chop starts and stops without a
    // step.
    EXPECT_EQ (y[0], 0.0f);
    EXPECT_EQ (y[length - 1], 0.0f);

    // Each period's peak over the expected envelope must be one constant.
    double lo = 1e9, hi = 0;
    for (int start = 0; start + period <= length; start += period)
    {
        double peak = 0;
        // Dividing by a tiny envelope would magnify small errors, so samples expected below a
        // tenth are left out. With a 70 ms decay that drops everything after about 181 ms.
        for (int i = start; i < start + period; ++i)
            if (envelope (i) > 0.1)
                peak = std::max (peak, std::abs (y[i]) / envelope (i));
        if (peak > 0)
        {
            lo = std::min (lo, peak);
            hi = std::max (hi, peak);
        }
    }
    // Only the ratio is tested, because the chop is rescaled to its final peak and the constant
    // itself depends on that gain.
    EXPECT_LT (hi / lo, 1.03) << "envelope strays from the decay and fades by " << (hi / lo - 1) * 100 << " %";
}

INSTANTIATE_TEST_SUITE_P (Table, ChopShape,
    ::testing::Values (ShapeCase { 0.0f, false, 0.0, 8.0 },
                       ShapeCase { 0.1f, false, 367.0, 8.0 },
                       ShapeCase { 0.5f, false, 235.0, 19.0 },
                       ShapeCase { 1.0f, false, 70.0, 34.0 },
                       ShapeCase { 1.0f, true, 70.0, 34.0 },   // decayed after reversal
                       ShapeCase { 2.0f, false, 70.0, 34.0 },  // held to 1
                       ShapeCase { -1.0f, false, 0.0, 8.0 })); // held to 0

TEST (RenderChop, FadesNeverTakeMoreThanHalfTheChop)
{
    // 30 ms with 34 ms of fade-out asked for: each fade stops at 661 samples.
    auto settings = dry();
    settings.tight = 1.0f;
    // 40 ms is 1764 samples, longer than the whole 1323-sample chop.
    settings.fadeInMs = 40.0f;
    settings.semitones = 0.0f;
    settings.hpfHz = 10.0f;
    settings.drive = 0.0f;
    const auto source = monoBuffer (sine (2100.0, ms (30), rate, 0.1f));
    const auto out = chop::renderChop (source, rate, sliceOf (0, ms (30)), settings, 0.0f);
    ASSERT_EQ (out.getNumSamples(), 1323);
    const float* y = out.getReadPointer (0);
    EXPECT_EQ (y[0], 0.0f);
    EXPECT_EQ (y[1322], 0.0f);
    // The two 661-sample fades meet here, and the decay only begins at sample 882, so the level
    // should be nearly full. Forty samples span almost two periods of the tone, enough to catch a
    // crest.
    EXPECT_GT (absPeak (y + 640, 40), 0.9f * minusOneDb);
}

// The tail is room * 250 ms with the fraction dropped: 0.15 * 11025 = 1653.75 gives 1653. Room is
// held to 1, so 4.0 gives the same tail as 1.0.
struct RoomCase
{
    float room;
    int tail;
};

class ChopRoom : public ::testing::TestWithParam<RoomCase> {};

TEST_P (ChopRoom, TailLengthAndWidth)
{
    const auto [room, tail] = GetParam();
    auto settings = chop::ChopSettings();
    settings.room = room;
    const auto out = chop::renderChop (toneSource(), rate, sliceOf (0, ms (300)), settings, 0.0f);
    EXPECT_EQ (out.getNumSamples(), ms (220) + tail);
    // The room is what makes left and right differ; without a tail the channels must be equal
    // sample for sample.
    EXPECT_EQ (channelsIdentical (out), tail == 0);
}

INSTANTIATE_TEST_SUITE_P (Table, ChopRoom,
    ::testing::Values (RoomCase { 0.0f, 0 }, RoomCase { 0.15f, 1653 }, RoomCase { 1.0f, 11025 }, RoomCase { 4.0f, 11025 }));

TEST (RenderChop, EverySoundingChopPeaksAtMinusOneDb)
{
    // Each entry alters fresh default settings, so variations do not build on one another. 30000
    // Hz lies above half the sample rate, which checks that an out-of-range cutoff still yields a
    // sounding chop.
    std::vector<std::function<void (chop::ChopSettings&)>> variations {
        [] (chop::ChopSettings&) {},
        [] (chop::ChopSettings& s) { s.keepTime = false; },
        [] (chop::ChopSettings& s) { s.reverse = true; s.room = 1.0f; },
        [] (chop::ChopSettings& s) { s.drive = 1.0f; s.tight = 1.0f; },
        [] (chop::ChopSettings& s) { s.drive = 0.0f; s.hpfHz = 5.0f; s.semitones = -12.0f; },
        [] (chop::ChopSettings& s) { s.hpfHz = 30000.0f; s.semitones = 12.0f; s.room = 0.5f; },
        [] (chop::ChopSettings& s) { s.key = 4; s.scale = chop::Major; s.lengthMs = 60.0f; },
    };
    for (size_t v = 0; v < variations.size(); ++v)
    {
        chop::ChopSettings settings;
        variations[v] (settings);
        // One slice is short enough to need padding and the other is longer than the limits used
        // here, so both ways of reaching the final length are covered.
        for (const auto& slice : { sliceOf (0, ms (10), 57.0f), sliceOf (5000, 5000 + ms (450), 57.0f) })
        {
            const auto out = chop::renderChop (toneSource(), rate, slice, settings, 0.0f);
            // A tolerance this small leaves no room for a stage that changes the level after the
            // peak has been set.
            EXPECT_NEAR (absPeak (out), minusOneDb, 1e-6f) << "variation " << v << ", slice " << slice.end - slice.start;
        }
    }
}

TEST (RenderChop, SilenceStaysSilentAtFullLength)
{
    juce::AudioBuffer<float> silent (1, ms (500));
    silent.clear();
    const auto out = chop::renderChop (silent, rate, sliceOf (0, ms (300)), chop::ChopSettings(), 0.0f);
    // Silence has no peak to scale up to -1 dB, yet it keeps the default 220 ms and the tail of
    // the default room, 0.15.
    EXPECT_EQ (out.getNumSamples(), ms (220) + 1653);
    EXPECT_EQ (absPeak (out), 0.0f);
}

TEST (RenderChop, RendersOnSeveralThreadsAtOnceMatchOneAlone)
{
    const auto slice = sliceOf (1000, 1000 + ms (250), 57.0f);
    chop::ChopSettings settings;
    settings.key = 9;
    const auto alone = chop::renderChop (toneSource(), rate, slice, settings, 2.0f);

    // Sized before the threads start and never resized, so the reference each thread holds stays
    // valid and each writes only its own element.
    std::vector<juce::AudioBuffer<float>> results (4);
    std::vector<std::thread> threads;
    for (auto& r : results)
        threads.emplace_back ([&r, &slice, &settings] { r = chop::renderChop (toneSource(), rate, slice, settings, 2.0f); });
    // All threads must finish before the results are read, and before the slice and settings they
    // hold by reference go out of scope.
    for (auto& t : threads)
        t.join();
    for (const auto& r : results)
        EXPECT_TRUE (sameAudio (r, alone));
}

} // namespace

TEST (RenderChop, AStopEndsTheShiftWithinABlock)
{
    // A long keep-time shift polls once per block; asked to stop, it goes no further.
    auto settings = dry();
    settings.semitones = 5.0f;
    settings.lengthMs = 450.0f;
    const auto slice = sliceOf (0, ms (450));

    int polls = 0;
    // The callback returns true to ask for a stop. This one always refuses and only counts how
    // often it is asked.
    const auto whole = chop::renderChop (toneSource(), rate, slice, settings, 0.0f, [&] { ++polls; return false; });
    EXPECT_TRUE (sameAudio (whole, chop::renderChop (toneSource(), rate, slice, settings, 0.0f)))
        << "a stop never asked for changes nothing";
    const int blocks = polls;
    ASSERT_GT (blocks, 20) << "polled block by block, not once per chop";

    // Stops at the first poll, early on and halfway, so the position is taken from the measured
    // poll count instead of a fixed block size.
    for (int stopAt : { 1, 5, blocks / 2 })
    {
        SCOPED_TRACE (stopAt);
        int asked = 0;
        const auto stopped = chop::renderChop (toneSource(), rate, slice, settings, 0.0f,
                                               [&] { return ++asked >= stopAt; });
        // A stopped render hands back no partial audio, only the empty stereo buffer.
        expectEmpty (stopped);
        // One more poll after the first yes is tolerated, so with stopAt 5 the callback may be
        // asked at most 6 times.
        EXPECT_LE (asked, stopAt + 1) << "no block shifted once told to stop";
    }
}
