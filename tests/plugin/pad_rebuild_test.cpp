/*
 * Gives a processor a synthetic take and hand-made slices, so pad rendering is tested without
 * decoding or analysis. The helpers build the take and the slices on one 400 ms grid, and
 * loadByHand() writes both straight into the processor. Nothing renders until a test calls
 * rebuildPads(), which reads the parameters and the detected key as they stand then. Results are
 * checked against chop::renderChop() bit for bit, or against notes and counts worked out by hand.
 */
#include "ProcessorTestUtils.h"
#include "ChopRender.h"
#include "ParameterIds.h"

#include <gtest/gtest.h>

namespace
{
// value is in the parameter's own units, such as 500 for the hpf row; the host call takes 0 to 1,
// hence the conversion. id has to name an existing parameter, because the pointer is used as it
// comes.
void setParam (ChopZarnProcessor& p, const juce::String& id, float value)
{
    auto* param = p.apvts.getParameter (id);
    param->setValueNotifyingHost (param->convertTo0to1 (value));
}

/** A voiced, vocal-like mono take: harmonic bursts with gaps. */
ChopZarnProcessor::BufferPtr vocalTake (double rate, int seconds)
{
    const int length = (int) rate * seconds;
    return testutil::generated (1, length, [=] (int, int i)
    {
        const double t = i / rate;
        // Each 0.4 s period holds 0.25 s of sound and 0.15 s of silence, the same grid slices()
        // uses, so slice i covers exactly burst i.
        const double phase = std::fmod (t, 0.4);
        if (phase > 0.25)
            return 0.0f;
        // Half a sine: the burst starts and ends at zero, so its edges add no clicks.
        const double env = std::sin (juce::MathConstants<double>::pi * phase / 0.25);
        double v = 0;
        for (int h = 1; h <= 5; ++h)
            v += std::sin (2.0 * juce::MathConstants<double>::pi * 220.0 * h * t) / h;
        return (float) (0.3 * env * v);
    });
}

/** count slices of 250 ms, one every 400 ms; slice i has the MIDI note 57 + i / 3. */
std::vector<chop::Slice> slices (int count, double rate)
{
    std::vector<chop::Slice> result;
    for (int i = 0; i < count; ++i)
    {
        chop::Slice s;
        // Sample positions, so rate must match the take's. At 44100, slice 1 runs from 17640 to
        // 28665.
        s.start = (int) (0.4 * i * rate);
        s.end = s.start + (int) (0.25 * rate);
        s.midiNote = 57.0f + (float) i / 3.0f;
        // Keeps pitchHz consistent with midiNote: 57 gives 440 * 2^(-1) = 220 Hz, the take's
        // fundamental. Later slices claim higher notes, though the audio stays at 220 Hz.
        s.pitchHz = 440.0f * std::pow (2.0f, (s.midiNote - 69.0f) / 12.0f);
        s.score = 1.0f - 0.01f * (float) i;
        result.push_back (s);
    }
    return result;
}

// The detected key is left alone; a test that needs one sets p.analysis.key itself.
void loadByHand (ChopZarnProcessor& p, ChopZarnProcessor::BufferPtr vocal, double rate, std::vector<chop::Slice> chosen)
{
    p.source = std::move (vocal);
    p.sourceRate = rate;
    p.analysis.slices = std::move (chosen);
}

// Compares bits, with no tolerance. Shapes are compared first because memcmp reads a's length from
// both buffers.
bool sameAudio (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
        return false;
    for (int c = 0; c < a.getNumChannels(); ++c)
        if (std::memcmp (a.getReadPointer (c), b.getReadPointer (c), sizeof (float) * (size_t) a.getNumSamples()) != 0)
            return false;
    return true;
}
} // namespace

TEST (PadSettings, ParametersBecomeChopSettings)
{
    using Field = std::function<float (const chop::ChopSettings&)>;
    struct Row { const char* id; float setTo; Field field; float atDefault, afterChange; };
    // pitchMode runs the other way round: choice 0 means keepTime is true, so its row expects 1 at
    // the default and 0 once the parameter is 1.
    const std::vector<Row> rows {
        { "pitch", -7, [] (auto& s) { return s.semitones; }, 5, -7 },
        { "length", 90, [] (auto& s) { return s.lengthMs; }, 220, 90 },
        { "tight", 0.8f, [] (auto& s) { return s.tight; }, 0.5f, 0.8f },
        { "hpf", 500, [] (auto& s) { return s.hpfHz; }, 250, 500 },
        { "drive", 0.6f, [] (auto& s) { return s.drive; }, 0.3f, 0.6f },
        { "room", 0.4f, [] (auto& s) { return s.room; }, 0.15f, 0.4f },
        { "reverse", 1, [] (auto& s) { return s.reverse ? 1.0f : 0.0f; }, 0, 1 },
        { "pitchMode", 1, [] (auto& s) { return s.keepTime ? 1.0f : 0.0f; }, 1, 0 },
    };
    ChopZarnProcessor p;
    const auto defaults = p.currentSettings();
    EXPECT_EQ (defaults.fadeInMs, 2.0f); // no parameter sets the fades
    EXPECT_EQ (defaults.fadeOutMs, 8.0f);
    EXPECT_EQ (defaults.key, -1);       // "AUTO" with nothing detected: no snapping
    EXPECT_EQ (defaults.scale, chop::MinorPenta);
    // Changes pile up on one processor, so the default is read from the copy taken before the
    // loop, while the changed value needs a fresh currentSettings().
    for (const auto& row : rows)
    {
        EXPECT_FLOAT_EQ (row.field (defaults), row.atDefault) << row.id;
        setParam (p, row.id, row.setTo);
        EXPECT_FLOAT_EQ (row.field (p.currentSettings()), row.afterChange) << row.id;
    }
}

// Key choice 0 is AUTO, 1 is OFF, and 2 to 13 are C to B, so a fixed key is the choice minus 2:
// "D" is 4 and gives 2. Only AUTO with a detected key alters the scale, swapping it for its
// partner in the pairs 0/1 and 2/3 when the detected mode differs.
TEST (PadSettings, KeyChoiceAndDetectedKeyDecideKeyAndScale)
{
    struct Case { int keyChoice, scaleChoice, detectedKey; bool detectedMinor; int key, scale; };
    const std::vector<Case> cases {
        { 1, 3, 9, true, -1, 3 },  // OFF
        { 0, 3, -1, true, -1, 3 }, // AUTO without a detected key
        { 0, 3, 9, true, 9, 2 },   // AUTO, A minor detected: MAJOR becomes MINOR
        { 0, 1, 9, true, 9, 0 },   // MAJOR PENTA becomes MINOR PENTA
        { 0, 4, 9, true, 9, 4 },   // CHROMATIC stays
        { 0, 2, 4, false, 4, 3 },  // MINOR becomes MAJOR in a major key
        { 0, 0, 0, false, 0, 1 },  // MINOR PENTA becomes MAJOR PENTA
        { 4, 0, 9, true, 2, 0 },   // "D": the choice wins whatever was detected
        { 2, 3, 7, true, 0, 3 },   // "C"
        { 13, 2, -1, true, 11, 2 }, // "B"
    };
    for (const auto& c : cases)
    {
        ChopZarnProcessor p;
        setParam (p, ids::key, (float) c.keyChoice);
        setParam (p, ids::scale, (float) c.scaleChoice);
        p.analysis.key = c.detectedKey;
        p.analysis.minor = c.detectedMinor;
        const auto s = p.currentSettings();
        EXPECT_EQ (s.key, c.key) << "key choice " << c.keyChoice << ", scale " << c.scaleChoice;
        EXPECT_EQ ((int) s.scale, c.scale) << "key choice " << c.keyChoice << ", scale " << c.scaleChoice;
    }
}

TEST (PadRebuild, FillsOnePadPerSliceAndClearsTheRest)
{
    // No slices, some, and one for each of the 16 pads. The sixteenth slice ends at 6.25 s, inside
    // the 8 s take.
    for (int count : { 0, 5, 16 })
    {
        ChopZarnProcessor p;
        loadByHand (p, vocalTake (44100.0, 8), 44100.0, slices (count, 44100.0));
        p.rebuildPads();

        EXPECT_EQ (p.getNumValidPads(), count);
        for (int i = 0; i < 16; ++i)
        {
            const auto& pad = p.pads[(size_t) i];
            // Compares pointers: the bank shares the pad's buffer instead of holding a copy, and
            // both are null for an empty pad.
            EXPECT_EQ (p.pendingBank->pads[(size_t) i], pad.audio) << i;
            if (i >= count)
            {
                EXPECT_EQ (pad.audio, nullptr) << i;
                EXPECT_FALSE (pad.valid) << i;
                EXPECT_TRUE (pad.peaks.empty()) << i;
                EXPECT_EQ (pad.note, -1.0f) << i;
                EXPECT_EQ (pad.slice.midiNote, -1.0f) << i;
                // The checks below dereference audio, which is null here.
                continue;
            }
            ASSERT_NE (pad.audio, nullptr) << i;
            EXPECT_TRUE (pad.valid) << i;
            EXPECT_EQ (pad.audio->getNumChannels(), 2) << i;
            EXPECT_EQ (pad.peaks.size(), 48u) << i;
            EXPECT_EQ (pad.slice.start, p.analysis.slices[(size_t) i].start) << i;
            // The take itself peaks near 0.475 (0.3 times at most 1.583 for the five harmonics),
            // so an unprocessed copy of the slice would fail this.
            EXPECT_GT (pad.audio->getMagnitude (0, pad.audio->getNumSamples()), 0.5f) << i;
        }
    }
}

// Whatever order or threads rebuildPads() uses, a pad must match the same slice rendered alone;
// state shared between renders would show up as differing bits.
TEST (PadRebuild, PadsRenderedSideBySideEqualSerialRenders)
{
    ChopZarnProcessor p;
    loadByHand (p, vocalTake (48000.0, 8), 48000.0, slices (16, 48000.0));
    setParam (p, ids::key, 1);
    p.rebuildPads();
    const auto settings = p.currentSettings();
    for (int i = 0; i < 16; ++i)
    {
        const auto serial = chop::renderChop (*p.source, 48000.0, p.analysis.slices[(size_t) i], settings, 0.0f);
        EXPECT_TRUE (sameAudio (*p.pads[(size_t) i].audio, serial)) << "pad " << i;
        EXPECT_TRUE (sameAudio (p.renderPadNow (i, 0.0f), serial)) << "pad " << i;
    }
    // A transposition of 7 has to reach the render as its last argument, on top of the settings.
    const auto shifted = chop::renderChop (*p.source, 48000.0, p.analysis.slices[3], settings, 7.0f);
    EXPECT_TRUE (sameAudio (p.renderPadNow (3, 7.0f), shifted));
}

TEST (PadRebuild, NotesFollowSliceTranspositionAndKey)
{
    ChopZarnProcessor p;
    auto chosen = slices (4, 44100.0);
    chosen[1].midiNote = 61.3f;
    // -1 is a marker and not a pitch: adding the transposition of 5 would turn it into note 4,
    // which the checks on pad 2 rule out.
    chosen[2].midiNote = -1.0f; // unpitched
    chosen[2].pitchHz = 0.0f;
    loadByHand (p, vocalTake (44100.0, 4), 44100.0, chosen);

    setParam (p, ids::key, 1); // OFF: the plain sum, fractions kept
    setParam (p, ids::pitch, 5);
    p.rebuildPads();
    EXPECT_FLOAT_EQ (p.pads[1].note, 66.3f);
    EXPECT_EQ (p.pads[2].note, -1.0f);
    EXPECT_TRUE (p.pads[2].valid); // unpitched slices still make a chop

    setParam (p, ids::key, 0); // AUTO with a detected D major
    p.analysis.key = 2;
    p.analysis.minor = false;
    p.rebuildPads();
    // Pad 2 is left out because it has no note to snap.
    for (int i : { 0, 1, 3 })
    {
        const float note = p.pads[(size_t) i].note;
        EXPECT_EQ (note, std::round (note)) << "pad " << i << " lands on a whole note";
        // The default minor pentatonic becomes D major pentatonic here. Its widest gap is three
        // semitones, so the nearest scale note is at most 1.5 away: slice 1, at 66.3, is 0.3 above
        // F sharp (66).
        EXPECT_NEAR (note, p.analysis.slices[(size_t) i].midiNote + 5.0f, 2.0f) << i;
    }
    EXPECT_EQ (p.pads[2].note, -1.0f);
}

TEST (PadRebuild, CountsPadsWithAudioNotSlices)
{
    ChopZarnProcessor p;
    auto chosen = slices (3, 44100.0);
    chosen[1].end = chosen[1].start; // nothing to render
    loadByHand (p, vocalTake (44100.0, 4), 44100.0, chosen);
    p.rebuildPads();
    EXPECT_EQ (p.getNumValidPads(), 2);
    EXPECT_FALSE (p.pads[1].valid);
    EXPECT_EQ (p.pads[1].slice.end, chosen[1].end);
    // A slice that renders nothing keeps its 48 peaks, all zero, and its slice data; a pad without
    // a slice has no peaks at all.
    EXPECT_EQ (p.pads[1].peaks, std::vector<float> (48, 0.0f));

    // The slices stay in the analysis, so pads still get their slice data while the valid count
    // drops to 0.
    p.source = nullptr; // without a vocal every render is empty
    p.rebuildPads();
    EXPECT_EQ (p.getNumValidPads(), 0);
    EXPECT_EQ (p.pads[0].slice.start, chosen[0].start);
}

TEST (PadRebuild, RenderPadNowOutsideTheSlicesIsEmpty)
{
    ChopZarnProcessor p;
    loadByHand (p, vocalTake (44100.0, 4), 44100.0, slices (4, 44100.0));
    // One below the range, the first index past the four slices, and the first past the 16 pads.
    // The empty result still has two channels.
    for (int pad : { -1, 4, 16 })
    {
        const auto audio = p.renderPadNow (pad, 0.0f);
        EXPECT_EQ (audio.getNumChannels(), 2) << pad;
        EXPECT_EQ (audio.getNumSamples(), 0) << pad;
    }
    p.source = nullptr;
    EXPECT_EQ (p.renderPadNow (0, 0.0f).getNumSamples(), 0);
}
