#include "ChopZarnProcessor.h"
#include "BufferUtils.h"
#include "ChopRender.h"
#include "ParameterIds.h"

// The sixteen pads: one finished chop per chosen slice, handed to the audio thread in
// a bank. Each chop is independent of the others, so in the background they are
// rendered side by side by the render worker's team and all of them are done before
// anything is published; the result is the same as one after another.

chop::ChopSettings ChopZarnProcessor::currentSettings() const
{
    chop::ChopSettings s;
    s.semitones = parameterValue (ids::pitch);
    s.lengthMs = parameterValue (ids::length);
    s.tight = parameterValue (ids::tight);
    s.hpfHz = parameterValue (ids::hpf);
    s.drive = parameterValue (ids::drive);
    s.room = parameterValue (ids::room);
    s.reverse = parameterValue (ids::reverse) > 0.5f;
    s.keepTime = (int) parameterValue (ids::pitchMode) == 0;
    s.scale = (chop::Scale) juce::jlimit (0, 4, (int) parameterValue (ids::scale));

    const int keyChoice = (int) parameterValue (ids::key);
    if (keyChoice != 0)
    {
        s.key = keyChoice - 2; // "OFF" gives -1: no snapping
        return s;
    }

    // "AUTO": the detected key, and the chosen scale's family in the detected mode.
    s.key = analysis.key;
    if (s.key >= 0 && s.scale != chop::Chromatic)
        s.scale = (chop::Scale) ((s.scale >= chop::Minor ? 2 : 0) + (analysis.minor ? 0 : 1));
    return s;
}

std::array<ChopZarnProcessor::Pad, 16> ChopZarnProcessor::renderPads (const RenderInputs& in,
                                                                     const std::function<bool()>& shouldStop,
                                                                     WorkerTeam* team)
{
    std::array<Pad, 16> rendered;
    const auto& s = in.settings;
    const int count = juce::jmin ((int) rendered.size(), (int) in.slices.size());

    std::array<juce::AudioBuffer<float>, 16> audio;
    std::array<std::vector<float>, 16> peaks;
    auto renderOne = [&] (int i)
    {
        // A stopped render takes no further chop, and the chop in hand ends within a block.
        if (in.vocal == nullptr || (shouldStop && shouldStop()))
            return;
        const auto index = (size_t) i;
        audio[index] = chop::renderChop (*in.vocal, in.rate, in.slices[index], s, 0.0f, shouldStop);
        peaks[index] = chop::peaksOf (audio[index], 48);
    };
    if (team != nullptr)
        team->forEach (count, renderOne);
    else
        for (int i = 0; i < count; ++i)
            renderOne (i);

    for (int i = 0; i < count; ++i)
    {
        const auto index = (size_t) i;
        Pad pad;
        pad.slice = in.slices[index];
        pad.note = pad.slice.midiNote >= 0
                       ? pad.slice.midiNote + chop::snapSemisToScale (pad.slice.midiNote, s.semitones, s.key, s.scale)
                       : -1.0f;
        pad.peaks = std::move (peaks[index]);
        if (audio[index].getNumChannels() == 0)
            audio[index].setSize (2, 0);
        pad.valid = audio[index].getNumSamples() > 0;
        pad.audio = std::make_shared<const juce::AudioBuffer<float>> (std::move (audio[index]));
        rendered[index] = std::move (pad);
    }
    return rendered;
}

void ChopZarnProcessor::rebuildPads()
{
    pads = renderPads (renderInputs(), {});
    publishBank();
}

juce::AudioBuffer<float> ChopZarnProcessor::renderPadNow (int pad, float semitones) const
{
    if (source == nullptr || pad < 0 || pad >= (int) analysis.slices.size())
        return juce::AudioBuffer<float> (2, 0);
    return chop::renderChop (*source, sourceRate, analysis.slices[(size_t) pad], currentSettings(), semitones);
}

int ChopZarnProcessor::getNumValidPads() const
{
    int valid = 0;
    for (const auto& pad : pads)
        valid += pad.valid ? 1 : 0;
    return valid;
}
