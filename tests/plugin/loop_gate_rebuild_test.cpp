/*
 * Checks how the processor builds its two-bar loop and gate, mostly by rendering the expected
 * sound a second time through the chop functions and comparing samples. All but the last test
 * start from a Rig, which puts a synthetic vocal and hand-made slices straight into the
 * processor's fields. Most tests then set parameters, call rebuildLoop or rebuildGate directly and
 * look at the audio, name, peaks and pending bank. The last two leave those calls to the
 * processor, one by ticking its timer, the other by loading a file under a play head. Expected
 * gates read the current parameters, so they are computed after those are set.
 */
#include "ExportTestSupport.h"
#include "ParameterIds.h"

#include "BufferUtils.h"
#include "GateSources.h"
#include "PatternRender.h"
#include "fixtures/VocalFixture.h"

namespace
{

constexpr double rate = 44100.0;

// Six sung-like syllables, 300 ms apart: a harmonic tone each, rising fast and dying away.
const std::vector<float> syllableNotes { 57.0f, 60.0f, 62.0f, 64.0f, 67.0f, 69.0f };
constexpr int syllableLength = 11025; // 250 ms
constexpr int syllableSpacing = 13230; // 300 ms

ChopZarnProcessor::BufferPtr syllables()
{
    // The last syllable ends at 5 * 13230 + 11025 = 77175 of 83790 samples, so the vocal closes
    // with 6615 silent ones. Between syllables there are 2205.
    auto vocal = std::make_shared<juce::AudioBuffer<float>> (1, syllableSpacing * (int) syllableNotes.size() + 4410);
    vocal->clear();
    for (size_t s = 0; s < syllableNotes.size(); ++s)
    {
        const double hz = 440.0 * std::pow (2.0, (syllableNotes[s] - 69.0) / 12.0);
        const int start = (int) s * syllableSpacing;
        for (int i = 0; i < syllableLength; ++i)
        {
            const double t = i / rate;
            // A linear 5 ms rise multiplied by a decay with a 120 ms time constant: at the cut
            // after 250 ms about an eighth of the level is left.
            const double env = std::min (1.0, t / 0.005) * std::exp (-t / 0.12);
            double v = 0;
            for (int k = 1; k <= 5; ++k)
                v += std::sin (2.0 * juce::MathConstants<double>::pi * hz * k * t) / k;
            vocal->setSample (0, start + i, (float) (0.4 * env * v));
        }
    }
    return vocal;
}

// The index must be 0 to 5, as it picks both the note and the position. midiNote and pitchHz
// describe the same pitch: index 0 gives note 57 and 220 Hz.
chop::Slice syllable (int index, float confidence)
{
    chop::Slice s;
    s.start = index * syllableSpacing;
    s.end = s.start + syllableLength;
    s.confidence = confidence;
    s.midiNote = syllableNotes[(size_t) index];
    s.pitchHz = (float) (440.0 * std::pow (2.0, (s.midiNote - 69.0) / 12.0));
    return s;
}

// A processor holding an analysed vocal and its pads, as after an analysis hand-over.
struct Rig
{
    // The slices keep the order they are given in, while the candidates are the same set by start
    // time: the default 2, 0, 4 becomes 0, 2, 4. Tests rely on this to tell the first in the list
    // from the earliest in the vocal.
    explicit Rig (std::vector<chop::Slice> chosen = { syllable (2, 0.7f), syllable (0, 0.9f), syllable (4, 0.5f) })
    {
        p.source = syllables();
        p.sourceRate = rate;
        p.vocalName = "Vox";
        p.analysis.slices = chosen;
        auto byTime = chosen;
        std::sort (byTime.begin(), byTime.end(), [] (auto& a, auto& b) { return a.start < b.start; });
        p.analysis.candidates = byTime;
        p.analysis.key = -1;
        // Comes last because the pads are made from the source and slices set above.
        p.rebuildPads();
    }

    ChopZarnProcessor p;
};

int twoBars (double bpm, double sampleRate)
{
    // Eight beats in samples, with the fraction cut off: at 150.5 BPM 140651.16 becomes 140651.
    // Tempos under 40 count as 40, which also keeps a zero tempo out of the division.
    return (int) (8.0 * (60.0 / std::max (bpm, 40.0) * sampleRate));
}

float peakOf (const juce::AudioBuffer<float>& b)
{
    float peak = 0;
    for (int c = 0; c < b.getNumChannels(); ++c)
        peak = std::max (peak, b.getMagnitude (c, 0, b.getNumSamples()));
    return peak;
}

void expectIdentical (const juce::AudioBuffer<float>& actual, const juce::AudioBuffer<float>& expected)
{
    // A failed ASSERT leaves this helper but not the calling test. It is needed before the loops,
    // which index both buffers by the size of the first.
    ASSERT_EQ (actual.getNumChannels(), expected.getNumChannels());
    ASSERT_EQ (actual.getNumSamples(), expected.getNumSamples());
    // Differences are counted so that a wrong render gives one failure with a number instead of
    // thousands. The comparison has no tolerance, and a NaN counts as differing even from another
    // NaN.
    int differing = 0;
    for (int c = 0; c < actual.getNumChannels(); ++c)
        for (int i = 0; i < actual.getNumSamples(); ++i)
            differing += actual.getSample (c, i) != expected.getSample (c, i) ? 1 : 0;
    EXPECT_EQ (differing, 0);
}

// The gated sound the processor should make from a given source, at the current settings.
juce::AudioBuffer<float> gateOf (const ChopZarnProcessor& p, const juce::AudioBuffer<float>& held, double bpm)
{
    chop::GateSettings gating;
    gating.steps = p.gateSteps;
    // Read back from the processor rather than passed in, so both renders use the value as the
    // parameter stores it.
    gating.attackMs = p.apvts.getRawParameterValue (ids::gateAtk)->load();
    gating.releaseMs = p.apvts.getRawParameterValue (ids::gateRel)->load();
    gating.depth = p.apvts.getRawParameterValue (ids::gateDepth)->load();
    gating.bars = 2;
    // The order matters: gate and pump both change the level, so normalising has to come last for
    // the peak to end at -1 dB.
    auto gated = chop::applyGate (held, bpm, p.sourceRate, gating);
    chop::applyPump (gated, bpm, p.sourceRate, p.apvts.getRawParameterValue (ids::pump)->load(), 180.0f);
    chop::normalise (gated, -1.0f);
    return gated;
}

TEST (LoopRebuild, TwoBarsOfTheSelectedPatternAtTheEffectiveTempo)
{
    struct Case { bool sync; double host; float bpm; int pattern; double expectedBpm; };
    // With sync on, a host tempo above 40 wins, as 128 does over 135; otherwise the bpm parameter
    // is used. With sync off the host's 128 is ignored and 100 applies.
    const std::vector<Case> cases {
        { true, 128.0, 135.0f, 1, 128.0 },
        { true, 0.0, 135.0f, 0, 135.0 },   // no host tempo
        { true, 40.0, 150.5f, 6, 150.5 },  // 40 BPM is no tempo either
        { false, 128.0, 100.0f, 3, 100.0 },
    };
    Rig rig;
    auto& p = rig.p;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.expectedBpm);
        // One processor runs through the whole table, so each case sets all four inputs and
        // inherits nothing from the case before.
        setParameter (p, ids::sync, c.sync ? 1.0f : 0.0f);
        setParameter (p, ids::bpm, c.bpm);
        setParameter (p, ids::pattern, (float) c.pattern);
        p.hostBpm = c.host;
        p.rebuildLoop();

        ASSERT_NE (p.loop.audio, nullptr);
        EXPECT_EQ (p.loop.audio->getNumChannels(), 2);
        EXPECT_EQ (p.loop.audio->getNumSamples(), twoBars (c.expectedBpm, rate));
        EXPECT_EQ (p.loop.name, p.patterns[(size_t) c.pattern].name);
        EXPECT_EQ (p.loop.peaks.size(), 400u);
        EXPECT_NEAR (peakOf (*p.loop.audio), juce::Decibels::decibelsToGain (-1.0f), 1e-4f);
        // Compares pointers: the bank must hold the very buffer the loop shows, and an equal copy
        // would fail.
        EXPECT_EQ (p.pendingBank->loop, p.loop.audio);
        EXPECT_EQ (p.pendingBank->sampleRate, rate);
    }
}

TEST (LoopRebuild, SharedChopsLeaveTheLoopAsIfEveryHitWereRendered)
{
    Rig rig;
    auto& p = rig.p;
    setParameter (p, ids::key, 2.0f);  // C, so hits that snap alike may share
    setParameter (p, ids::sync, 0.0f);
    // A mix of patterns without pitched hits (1 and 6) and with them (3, 5 and 8).
    for (int pattern : { 1, 3, 5, 6, 8 })
    {
        SCOPED_TRACE (p.patterns[(size_t) pattern].name);
        setParameter (p, ids::pattern, (float) pattern);
        p.rebuildPads();
        p.rebuildLoop();

        const double bpm = p.getEffectiveBpm();
        // The reference asks renderPadNow for its chops through the callback, so it does not
        // depend on any sharing inside rebuildLoop. An exact match shows that sharing changes no
        // sample.
        auto expected = chop::renderPattern (p.patterns[(size_t) pattern], bpm, rate, p.getNumValidPads(),
                                             [&p] (int pad, float semitones) { return p.renderPadNow (pad, semitones); });
        chop::applyPump (expected, bpm, rate, p.apvts.getRawParameterValue (ids::pump)->load(), 180.0f);
        chop::normalise (expected, -1.0f);
        expectIdentical (*p.loop.audio, expected);
    }
}

TEST (LoopRebuild, NoPadWithAudioEmptiesTheLoop)
{
    Rig rig;
    auto& p = rig.p;
    // A loop has to exist first, so that the null checks below prove it was cleared and not merely
    // never made.
    p.rebuildLoop();
    ASSERT_NE (p.loop.audio, nullptr);

    for (auto& pad : p.pads)
        pad = {};
    p.rebuildLoop();
    EXPECT_EQ (p.loop.audio, nullptr);
    EXPECT_TRUE (p.loop.peaks.empty());
    EXPECT_TRUE (p.loop.name.isEmpty());
    EXPECT_EQ (p.pendingBank->loop, nullptr);
}

TEST (GateRebuild, EachSourceGivesTwoNamedBars)
{
    struct Case { int source; const char* name; };
    const std::vector<Case> cases { { 0, "VOCAL HOLD" }, { 1, "SYNTH STAB" }, { 2, "WHOLE VOCAL" } };
    Rig rig;
    auto& p = rig.p;
    // With sync off the length follows 127.5 BPM alone: 166023.53 samples, cut to 166023.
    setParameter (p, ids::sync, 0.0f);
    setParameter (p, ids::bpm, 127.5f);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        setParameter (p, ids::gateSrc, (float) c.source);
        p.rebuildGate();
        ASSERT_NE (p.gate.audio, nullptr);
        EXPECT_EQ (p.gate.name, c.name);
        EXPECT_EQ (p.gate.audio->getNumChannels(), 2);
        EXPECT_EQ (p.gate.audio->getNumSamples(), twoBars (127.5, rate));
        EXPECT_EQ (p.gate.peaks.size(), 400u);
        EXPECT_NEAR (peakOf (*p.gate.audio), juce::Decibels::decibelsToGain (-1.0f), 1e-4f);
        EXPECT_EQ (p.pendingBank->gate, p.gate.audio);
    }
}

TEST (GateRebuild, SynthPlaysInTheKeyOrOnTheBestNoteFoldedIntoOneOctave)
{
    struct Case
    {
        const char* what;
        int key, scale; // choice indices: key 0 AUTO, 1 OFF, 2 C .. 13 B
        float bestNote;
        int detectedKey;
        bool detectedMinor;
        // A chosen key gives 48 plus its place above C, so choice 11 (A) gives 57 whatever the
        // best note is. AUTO does the same with the detected key: 2 gives 50. OFF rounds the best
        // note, halves to even, and moves it by octaves into 48 to 60: 73.4 becomes 73, then 61,
        // then 49, while 60 stays. An unpitched slice gives 57.
        int root;
        // With a key chosen or OFF, scale choices 0 and 2 are minor, 1 and 3 major, and 4 takes
        // the detected mode. AUTO follows the detected mode too, which is why B minor stays minor
        // under scale 1.
        bool minor;
    };
    const std::vector<Case> cases {
        { "A minor penta", 11, 0, 64.0f, -1, true, 57, true },
        { "A major", 11, 3, 64.0f, -1, true, 57, false },
        { "C", 2, 2, 64.0f, -1, true, 48, true },
        { "73.4 folds to 49", 1, 0, 73.4f, -1, true, 49, true },
        { "60.5 to even 60", 1, 1, 60.5f, -1, true, 60, false },
        { "44.5 to 44, up to 56", 1, 0, 44.5f, -1, true, 56, true },
        { "unpitched", 1, 0, -1.0f, -1, true, 57, true },
        { "chromatic, nothing found", 1, 4, 64.0f, -1, true, 64 - 12, true },
        { "chromatic, major found", 1, 4, 62.0f, 5, false, 50, false },
        { "auto D major", 0, 2, 64.0f, 2, false, 50, false },
        { "auto B minor", 0, 1, 64.0f, 11, true, 59, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto best = syllable (3, 0.95f);
        // Only midiNote is replaced; pitchHz stays that of syllable 3, so a root worked out from
        // pitchHz would miss most of the expected values.
        best.midiNote = c.bestNote;
        // The best slice ties with syllable 5 at 0.95 and must win by coming first. Taking the
        // later one, note 69, would fold to 57 and fail cases such as 73.4.
        Rig rig ({ syllable (1, 0.2f), best, syllable (5, 0.95f) });
        auto& p = rig.p;
        p.analysis.key = c.detectedKey;
        p.analysis.minor = c.detectedMinor;
        setParameter (p, ids::key, (float) c.key);
        setParameter (p, ids::scale, (float) c.scale);
        setParameter (p, ids::gateSrc, 1.0f);
        setParameter (p, ids::bright, 0.8f);
        p.rebuildGate();

        const double bpm = p.getEffectiveBpm();
        const float bright = p.apvts.getRawParameterValue (ids::bright)->load();
        // 480 / bpm is eight beats in seconds, the same two bars that twoBars counts in samples.
        const auto synth = chop::makeSynthStab (rate, 480.0 / bpm, c.root, c.minor, bright);
        expectIdentical (*p.gate.audio, gateOf (p, synth, bpm));
    }
}

TEST (GateRebuild, VocalHoldTakesTheFirstMostConfidentSliceWholeVocalTheEarliest)
{
    // Equal confidence, but this one comes earlier in the list and later in the vocal (sample
    // 52920 against 13230), so the test separates list order from time order.
    const auto first = syllable (4, 0.9f);
    const auto second = syllable (1, 0.9f);
    Rig rig ({ syllable (3, 0.4f), first, second, syllable (5, 0.2f) });
    auto& p = rig.p;
    const double bpm = p.getEffectiveBpm();
    const auto settings = p.currentSettings();

    setParameter (p, ids::gateSrc, 0.0f);
    p.rebuildGate();
    expectIdentical (*p.gate.audio, gateOf (p, chop::makeVocalHold (*p.source, rate, first, 480.0 / bpm, settings), bpm));
    const auto other = gateOf (p, chop::makeVocalHold (*p.source, rate, second, 480.0 / bpm, settings), bpm);
    EXPECT_GT (std::abs (other.getSample (0, 20000) - p.gate.audio->getSample (0, 20000)), 0.0f)
        << "the two candidates must sound different for this check to mean anything";

    setParameter (p, ids::gateSrc, 2.0f);
    p.rebuildGate();
    // The vocal itself begins with syllable 0, which is not among the slices, so the start must be
    // 13230 and not 0. The confidence plays no part here.
    const int earliest = syllable (1, 0).start;
    expectIdentical (*p.gate.audio, gateOf (p, chop::makeWholeVocal (*p.source, rate, earliest, 480.0 / bpm, settings), bpm));
}

TEST (GateRebuild, GridAndEnvelopeChangesGateTheSameSourceAgain)
{
    for (float source : { 0.0f, 1.0f, 2.0f })
    {
        Rig rig;
        auto& p = rig.p;
        setParameter (p, ids::gateSrc, source);
        p.rebuildGate();
        // Keeps the first held buffer for comparison: the same pointer later means the source was
        // reused, another one means it was rendered again.
        const auto held = p.heldGateSource.audio;
        ASSERT_NE (held, nullptr);

        // Envelope, depth, pump and grid leave the source as it was...
        setParameter (p, ids::gateAtk, 12.0f);
        setParameter (p, ids::gateDepth, 0.6f);
        setParameter (p, ids::pump, 0.8f);
        p.setGatePreset (chop::Stutter);
        p.rebuildGate();
        EXPECT_EQ (p.heldGateSource.audio, held) << source;

        // ...and the gate is the one a fresh render gives.
        Rig fresh;
        setParameter (fresh.p, ids::gateSrc, source);
        setParameter (fresh.p, ids::gateAtk, 12.0f);
        setParameter (fresh.p, ids::gateDepth, 0.6f);
        setParameter (fresh.p, ids::pump, 0.8f);
        fresh.p.setGatePreset (chop::Stutter);
        // The first rebuild of this processor, so it has no earlier held source to reuse. Matching
        // it shows that gating a kept source again loses nothing.
        fresh.p.rebuildGate();
        expectIdentical (*p.gate.audio, *fresh.p.gate.audio);

        // What the source hears renders it again: the tempo, a sound parameter, a new vocal.
        setParameter (p, ids::bpm, 150.0f);
        p.rebuildGate();
        EXPECT_NE (p.heldGateSource.audio, held) << source;
        const auto atNewTempo = p.heldGateSource.audio;
        // Changes something the source in question hears: bright for the synth, pitch for the two
        // vocal sources.
        setParameter (p, source == 1.0f ? ids::bright : ids::pitch, source == 1.0f ? 0.9f : 2.0f);
        p.rebuildGate();
        EXPECT_NE (p.heldGateSource.audio, atNewTempo) << source;
        const auto beforeNewVocal = p.heldGateSource.audio;
        // The new vocal has the same samples in another buffer, so the render must follow from the
        // buffer being replaced, not from its content. This holds for the synth source as well.
        p.source = syllables();
        p.rebuildGate();
        EXPECT_NE (p.heldGateSource.audio, beforeNewVocal) << source;
    }
}

TEST (GateRebuild, ClosedGridIsSilentAndNoVocalOrSliceGivesNoGate)
{
    Rig rig;
    auto& p = rig.p;
    // An empty grid closes the steps but is still a gate: the buffer keeps its two bars, and
    // normalising must leave its zero peak at exactly zero.
    p.setGateSteps ({});
    p.rebuildGate();
    ASSERT_NE (p.gate.audio, nullptr);
    EXPECT_EQ (p.gate.audio->getNumSamples(), twoBars (p.getEffectiveBpm(), rate));
    EXPECT_EQ (peakOf (*p.gate.audio), 0.0f);

    // Here the vocal stays and the slices go; the second rig below has slices but no vocal. Either
    // lack must give no gate.
    p.analysis.slices.clear();
    p.rebuildGate();
    EXPECT_EQ (p.gate.audio, nullptr);
    EXPECT_TRUE (p.gate.name.isEmpty());
    EXPECT_EQ (p.pendingBank->gate, nullptr);

    Rig noVocal;
    noVocal.p.source = nullptr;
    noVocal.p.rebuildGate();
    EXPECT_EQ (noVocal.p.gate.audio, nullptr);
}

TEST (LoopAndGate, TimerRerendersWhatAChangeTouchesAtTheNewTempo)
{
    Rig rig;
    auto& p = rig.p;
    p.hostBpm = 126.0;
    testutil::tickAndFinish (p); // records the tempo and renders both
    // A further tick lets anything still due finish, so the first change below is measured from a
    // settled state.
    testutil::tickAndFinish (p);
    ASSERT_NE (p.loop.audio, nullptr);
    ASSERT_NE (p.gate.audio, nullptr);

    struct Change { const char* what; std::function<void()> apply; bool loop, gate; double bpm; };
    // The changes add up, so the order of the rows matters. Switching sync off gives 135 because
    // no earlier row touched the bpm parameter, and the 112 set next holds to the end.
    const std::vector<Change> changes {
        { "pattern", [&] { setParameter (p, ids::pattern, 4.0f); }, true, true, 126.0 },
        { "pump", [&] { setParameter (p, ids::pump, 0.9f); }, true, true, 126.0 },
        { "host tempo", [&] { p.hostBpm = 131.0; }, true, true, 131.0 },
        { "host tempo by 0.01", [&] { p.hostBpm = 131.01; }, false, false, 131.0 },
        { "sync", [&] { setParameter (p, ids::sync, 0.0f); }, true, true, 135.0 },
        { "bpm", [&] { setParameter (p, ids::bpm, 112.0f); }, true, true, 112.0 },
        { "gate source", [&] { setParameter (p, ids::gateSrc, 2.0f); }, false, true, 112.0 },
        { "gate attack", [&] { setParameter (p, ids::gateAtk, 10.0f); }, false, true, 112.0 },
        { "gate release", [&] { setParameter (p, ids::gateRel, 120.0f); }, false, true, 112.0 },
        { "gate depth", [&] { setParameter (p, ids::gateDepth, 0.6f); }, false, true, 112.0 },
        { "bright", [&] { setParameter (p, ids::bright, 0.1f); }, false, true, 112.0 },
        { "grid", [&] { p.setGatePreset (chop::Offbeat); }, false, true, 112.0 },
    };
    for (const auto& change : changes)
    {
        SCOPED_TRACE (change.what);
        const auto loopBefore = p.loop.audio;
        const auto gateBefore = p.gate.audio;
        change.apply();
        testutil::tickAndFinish (p);

        EXPECT_EQ (p.loop.audio != loopBefore, change.loop);
        EXPECT_EQ (p.gate.audio != gateBefore, change.gate);
        // This also shows that the 0.01 BPM step was ignored: 131 gives 161587 samples, while
        // 131.01 would give 161575.
        EXPECT_EQ (p.loop.audio->getNumSamples(), twoBars (change.bpm, rate));
        EXPECT_EQ (p.gate.audio->getNumSamples(), twoBars (change.bpm, rate));
        EXPECT_EQ (p.pendingBank->loop, p.loop.audio);
        EXPECT_EQ (p.pendingBank->gate, p.gate.audio);
    }
}

// The host's transport, as the processor's audio thread reads it.
struct HostTempo : juce::AudioPlayHead
{
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setBpm (bpm);
        info.setIsPlaying (true);
        return info;
    }
    double bpm = 120.0;
};

TEST (LoopAndGate, AnalysedVocalGivesTwoBarsAtTheHostTempo)
{
    testutil::TempFolder temp;
    auto take = fixtures::makeVocalLasting (4.0, { 57.0f, 60.0f, 64.0f, 62.0f });
    const auto file = testutil::writeWav (temp.file ("take.wav"), take.audio, take.sampleRate);

    ChopZarnProcessor p;
    HostTempo host;
    host.bpm = 124.0;
    p.setPlayHead (&host);
    p.prepareToPlay (44100.0, 256);
    testutil::render (p, 256, 256);

    ASSERT_TRUE (p.loadVocal (file));
    ASSERT_TRUE (testutil::dispatchUntil ([&] { return p.job == nullptr && p.gate.audio != nullptr; }));
    for (double bpm : { 124.0, 97.0 })
    {
        SCOPED_TRACE (bpm);
        host.bpm = bpm;
        // The processor reads the play head while it renders a block, so one must run after the
        // tempo changes. The dispatch loop then gives its timer the chance to rebuild.
        testutil::render (p, 256, 256);
        ASSERT_TRUE (testutil::dispatchUntil ([&] {
            // The length is counted at the vocal's own rate, not the one given to prepareToPlay.
            // The null check must come before the loop is dereferenced.
            return p.loop.audio != nullptr && p.loop.audio->getNumSamples() == twoBars (bpm, take.sampleRate)
                   && p.gate.audio->getNumSamples() == twoBars (bpm, take.sampleRate);
        }));
        EXPECT_EQ (p.pendingBank->loop, p.loop.audio);
        EXPECT_EQ (p.pendingBank->gate, p.gate.audio);
        EXPECT_EQ (p.pendingBank->sampleRate, take.sampleRate);
    }
    // Locals are destroyed in reverse order, so host goes before p; the processor must let go of
    // the pointer first.
    p.setPlayHead (nullptr);
}

} // namespace
