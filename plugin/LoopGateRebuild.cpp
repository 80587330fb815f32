#include "ChopZarnProcessor.h"
#include "ParameterIds.h"
#include "PatternChoice.h"

#include "BufferUtils.h"
#include "GateSources.h"
#include "PatternRender.h"

// Both rebuilds run on the message thread, from the timer, and end by publishing a bank.

namespace
{
constexpr float pumpReleaseMs = 180.0f;
constexpr float renderPeakDb = -1.0f;
constexpr int resultPeakPoints = 400;
constexpr double beatsPerRender = 8.0; // two bars of four beats

ChopZarnProcessor::Result makeResult (juce::AudioBuffer<float>&& buffer, const juce::String& name)
{
    ChopZarnProcessor::Result result;
    result.name = name;
    result.peaks = chop::peaksOf (buffer, resultPeakPoints);
    result.audio = std::make_shared<const juce::AudioBuffer<float>> (std::move (buffer));
    return result;
}

// A pattern repeats its chops: a pad hit again at a transposition that snaps to the same
// interval sounds exactly the same, so one rebuild renders each such chop only once.
class SharedChops
{
public:
    explicit SharedChops (const ChopZarnProcessor& p) : processor (p), settings (p.currentSettings()) {}

    juce::AudioBuffer<float> render (int pad, float semitones)
    {
        const float snapped = snappedSemitones (pad, semitones);
        for (const auto& chop : chops)
            if (chop.pad == pad && chop.semitones == snapped)
                return chop.audio; // a copy: the pattern renderer fades its own

        chops.push_back ({ pad, snapped, processor.renderPadNow (pad, semitones) });
        return chops.back().audio;
    }

private:
    struct Chop
    {
        int pad;
        float semitones;
        juce::AudioBuffer<float> audio;
    };

    float snappedSemitones (int pad, float semitones) const
    {
        const auto& slices = processor.analysis.slices;
        const float midi = pad >= 0 && pad < (int) slices.size() ? slices[(size_t) pad].midiNote : -1.0f;
        return chop::snapSemisToScale (midi, settings.semitones + semitones, settings.key, settings.scale);
    }

    const ChopZarnProcessor& processor;
    const chop::ChopSettings settings;
    std::vector<Chop> chops;
};

// The steadiest-sounding slice: the first one with the greatest pitch confidence.
const chop::Slice& mostConfident (const std::vector<chop::Slice>& slices)
{
    size_t best = 0;
    for (size_t i = 1; i < slices.size(); ++i)
        if (slices[i].confidence > slices[best].confidence)
            best = i;
    return slices[best];
}

// The synth plays in the key in force, else on the slice's own note, in the octave from A2 to C3.
int synthRoot (const chop::ChopSettings& settings, const chop::Slice& best)
{
    int root = 57;
    if (settings.key >= 0)
        root = settings.key + 48;
    else if (best.midiNote >= 0)
        root = (int) std::nearbyint (best.midiNote); // a half goes to the even note
    while (root > 60)
        root -= 12;
    while (root < 45)
        root += 12;
    return root;
}

bool synthIsMinor (const chop::ChopSettings& settings, bool detectedMinor)
{
    switch (settings.scale)
    {
        case chop::MinorPenta:
        case chop::Minor: return true;
        case chop::Chromatic: return detectedMinor;
        default: return false;
    }
}
} // namespace

void ChopZarnProcessor::rebuildLoop()
{
    const int numPads = getNumValidPads();
    const int patternIndex = selectedPatternIndex (*this);
    if (numPads == 0 || patternIndex < 0)
    {
        loop = {};
        publishBank();
        return;
    }

    const auto& pattern = patterns[(size_t) patternIndex];
    // Read once: the pump must duck on the same grid the hits were placed on.
    const double bpm = getEffectiveBpm();

    SharedChops chops (*this);
    auto buffer = chop::renderPattern (pattern, bpm, sourceRate, numPads,
                                       [&chops] (int pad, float semitones) { return chops.render (pad, semitones); });
    chop::applyPump (buffer, bpm, sourceRate, parameterValue (ids::pump), pumpReleaseMs);
    chop::normalise (buffer, renderPeakDb);

    loop = makeResult (std::move (buffer), pattern.name);
    publishBank();
}

void ChopZarnProcessor::rebuildGate()
{
    if (source == nullptr || source->getNumSamples() == 0 || analysis.slices.empty())
    {
        gate = {};
        publishBank();
        return;
    }

    const double bpm = getEffectiveBpm();
    const double seconds = beatsPerRender * 60.0 / bpm;
    const auto settings = currentSettings();
    const int which = (int) parameterValue (ids::gateSrc);
    const auto& best = mostConfident (analysis.slices);

    static const char* const names[] = { "VOCAL HOLD", "SYNTH STAB", "WHOLE VOCAL" };
    const int kind = juce::jlimit (0, 2, which);
    // From the first syllable, not the best one: the vocal plays on as it was sung.
    const int wholeStart = analysis.candidates.empty() ? 0 : analysis.candidates.front().start;
    const int root = synthRoot (settings, best);
    const bool minor = synthIsMinor (settings, analysis.minor);
    const float bright = parameterValue (ids::bright);

    // Everything the source depends on; the grid and the envelope are not among it.
    const std::vector<double> inputs {
        sourceRate, (double) kind, seconds, settings.semitones, settings.lengthMs, settings.tight,
        settings.hpfHz, settings.drive, settings.room, settings.fadeInMs, settings.fadeOutMs,
        (double) settings.key, (double) settings.scale, (double) settings.reverse, (double) settings.keepTime,
        (double) best.start, (double) best.end, best.midiNote, (double) root, (double) minor, bright,
        (double) wholeStart,
    };
    if (heldGateSource.audio == nullptr || heldGateSource.vocal.lock() != source || heldGateSource.inputs != inputs)
    {
        juce::AudioBuffer<float> held;
        if (kind == 0)
            held = chop::makeVocalHold (*source, sourceRate, best, seconds, settings);
        else if (kind == 1)
            held = chop::makeSynthStab (sourceRate, seconds, root, minor, bright);
        else
            held = chop::makeWholeVocal (*source, sourceRate, wholeStart, seconds, settings);
        heldGateSource = { source, inputs, std::make_shared<const juce::AudioBuffer<float>> (std::move (held)) };
    }
    const auto& held = *heldGateSource.audio;
    const juce::String name = names[kind];

    chop::GateSettings gating;
    gating.steps = gateSteps;
    gating.attackMs = parameterValue (ids::gateAtk);
    gating.releaseMs = parameterValue (ids::gateRel);
    gating.depth = parameterValue (ids::gateDepth);
    gating.bars = 2;

    auto gated = chop::applyGate (held, bpm, sourceRate, gating);
    chop::applyPump (gated, bpm, sourceRate, parameterValue (ids::pump), pumpReleaseMs);
    chop::normalise (gated, renderPeakDb);

    gate = makeResult (std::move (gated), name);
    publishBank();
}

bool ChopZarnProcessor::isPatternPitched() const
{
    const int index = selectedPatternIndex (*this);
    return index >= 0 && transposesAnyHit (patterns[(size_t) index]);
}

void ChopZarnProcessor::setGateSteps (const std::array<bool, 16>& steps)
{
    gateSteps = steps;

    // Stored with the plug-in state, so a saved project keeps its grid. The host may
    // save or restore the same tree on its own thread meanwhile.
    const juce::ScopedLock sl (pendingLock);
    apvts.state.setProperty ("gateSteps", chop::stepsToMask (steps), nullptr);
    dirtyGate.exchange (true);
}

void ChopZarnProcessor::setGatePreset (chop::GatePreset preset)
{
    setGateSteps (chop::gatePreset (preset));
}
