#include "ChopZarnProcessor.h"
#include "ParameterIds.h"
#include "PatternChoice.h"

#include "BufferUtils.h"
#include "ChopRender.h"
#include "GateSources.h"
#include "PatternRender.h"

// Both renders read only their snapshot, so that they run the same on a worker as in a rebuild.

namespace
{
constexpr float pumpReleaseMs = 180.0f;
constexpr float renderPeakDb = -1.0f;
constexpr int resultPeakPoints = 400;
constexpr double beatsPerRender = 8.0; // two bars of four beats

ChopZarnProcessor::Result makeResult (juce::AudioBuffer<float>&& buffer, const juce::String& name, double bpm)
{
    ChopZarnProcessor::Result result;
    result.name = name;
    result.bpm = bpm;
    result.peaks = chop::peaksOf (buffer, resultPeakPoints);
    result.audio = std::make_shared<const juce::AudioBuffer<float>> (std::move (buffer));
    return result;
}

// A pattern repeats its chops: a pad hit again at a transposition that snaps to the same
// interval sounds exactly the same, so one render makes each such chop only once.
class SharedChops
{
public:
    SharedChops (const ChopZarnProcessor::RenderInputs& inputs, const std::function<bool()>& stop)
        : in (inputs), shouldStop (stop) {}

    juce::AudioBuffer<float> render (int pad, float semitones)
    {
        if (pad < 0 || pad >= (int) in.slices.size() || in.vocal == nullptr || (shouldStop && shouldStop()))
            return juce::AudioBuffer<float> (2, 0);

        const float snapped = snappedSemitones (pad, semitones);
        for (const auto& chop : chops)
            if (chop.pad == pad && chop.semitones == snapped)
                return chop.audio; // a copy: the pattern renderer fades its own

        chops.push_back ({ pad, snapped, chop::renderChop (*in.vocal, in.rate, in.slices[(size_t) pad], in.settings, semitones,
                                                               shouldStop) });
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
        const float midi = in.slices[(size_t) pad].midiNote;
        return chop::snapSemisToScale (midi, in.settings.semitones + semitones, in.settings.key, in.settings.scale);
    }

    const ChopZarnProcessor::RenderInputs& in;
    const std::function<bool()>& shouldStop;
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

ChopZarnProcessor::Result ChopZarnProcessor::renderLoop (const RenderInputs& in, int numPads,
                                                         const std::function<bool()>& shouldStop)
{
    if (numPads == 0 || in.patternIndex < 0)
        return {};

    SharedChops chops (in, shouldStop);
    // One tempo for all of it: the pump must duck on the same grid the hits were placed on.
    auto buffer = chop::renderPattern (in.pattern, in.bpm, in.rate, numPads,
                                       [&chops] (int pad, float semitones) { return chops.render (pad, semitones); });
    chop::applyPump (buffer, in.bpm, in.rate, in.pump, pumpReleaseMs);
    chop::normalise (buffer, renderPeakDb);
    return makeResult (std::move (buffer), in.pattern.name, in.bpm);
}

ChopZarnProcessor::Result ChopZarnProcessor::renderGate (const RenderInputs& in, HeldSource& held,
                                                         const std::function<bool()>& shouldStop)
{
    if (in.vocal == nullptr || in.vocal->getNumSamples() == 0 || in.slices.empty())
        return {};

    const double seconds = beatsPerRender * 60.0 / in.bpm;
    const auto& settings = in.settings;
    const auto& best = mostConfident (in.slices);

    static const char* const names[] = { "VOCAL HOLD", "SYNTH STAB", "WHOLE VOCAL" };
    const int kind = juce::jlimit (0, 2, in.gateSource);
    const int root = synthRoot (settings, best);
    const bool minor = synthIsMinor (settings, in.detectedMinor);

    // Everything the source depends on; the grid and the envelope are not among it.
    const std::vector<double> inputs {
        in.rate, (double) kind, seconds, settings.semitones, settings.lengthMs, settings.tight,
        settings.hpfHz, settings.drive, settings.room, settings.fadeInMs, settings.fadeOutMs,
        (double) settings.key, (double) settings.scale, (double) settings.reverse, (double) settings.keepTime,
        (double) best.start, (double) best.end, best.midiNote, (double) root, (double) minor, in.bright,
        (double) in.wholeStart,
    };
    if (held.audio == nullptr || held.vocal.lock() != in.vocal || held.inputs != inputs)
    {
        juce::AudioBuffer<float> made;
        if (kind == 0)
            made = chop::makeVocalHold (*in.vocal, in.rate, best, seconds, settings);
        else if (kind == 1)
            made = chop::makeSynthStab (in.rate, seconds, root, minor, in.bright);
        else
            made = chop::makeWholeVocal (*in.vocal, in.rate, in.wholeStart, seconds, settings, shouldStop);
        if (shouldStop && shouldStop())
            return {}; // unfinished: never kept
        held = { in.vocal, inputs, std::make_shared<const juce::AudioBuffer<float>> (std::move (made)) };
    }

    chop::GateSettings gating;
    gating.steps = in.gateSteps;
    gating.attackMs = in.gateAttack;
    gating.releaseMs = in.gateRelease;
    gating.depth = in.gateDepth;
    gating.bars = 2;

    auto gated = chop::applyGate (*held.audio, in.bpm, in.rate, gating);
    chop::applyPump (gated, in.bpm, in.rate, in.pump, pumpReleaseMs);
    chop::normalise (gated, renderPeakDb);
    return makeResult (std::move (gated), names[kind], in.bpm);
}

void ChopZarnProcessor::rebuildLoop()
{
    const auto in = renderInputs();
    const int numPads = getNumValidPads();
    loop = renderLoop (in, numPads, {});
    loopOrigin = { loop.audio, in.patternIndex, numPads };
    publishBank();
}

void ChopZarnProcessor::rebuildGate()
{
    gate = renderGate (renderInputs(), heldGateSource, {});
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
