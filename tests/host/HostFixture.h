#pragma once

// Loads the built Pelloran.vst3 through JUCE's VST3 hosting, as a DAW does,
// and offers the small tools a host test needs: a play head with a tempo,
// MIDI blocks and checks on the rendered audio.

#include <juce_audio_processors/juce_audio_processors.h>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace host
{

inline juce::String& pluginPath()
{
    static juce::String path;
    return path;
}

/** The plug-in's description as the VST3 format reports it. */
inline juce::PluginDescription describePlugin()
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, pluginPath());
    return found.isEmpty() ? juce::PluginDescription() : *found.getFirst();
}

/** A fresh instance of the built plug-in, prepared for stereo output. */
inline std::unique_ptr<juce::AudioPluginInstance> loadPlugin (double sampleRate = 44100.0, int blockSize = 512)
{
    juce::AudioPluginFormatManager formats;
    formats.addFormat (new juce::VST3PluginFormat());
    juce::String error;
    auto instance = formats.createPluginInstance (describePlugin(), sampleRate, blockSize, error);
    if (instance == nullptr)
        ADD_FAILURE() << "could not load " << pluginPath() << ": " << error;
    return instance;
}

/** A transport that plays at a fixed tempo. */
class TempoPlayHead : public juce::AudioPlayHead
{
public:
    explicit TempoPlayHead (double bpmToReport) : bpm (bpmToReport) {}

    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setBpm (bpm);
        info.setIsPlaying (true);
        info.setTimeInSamples (samples);
        info.setTimeSignature (TimeSignature { 4, 4 });
        return info;
    }

    void advance (int numSamples) { samples += numSamples; }

    double bpm;
    juce::int64 samples = 0;
};

/** A host parameter by its name, or nullptr. */
inline juce::AudioProcessorParameter* findParameter (juce::AudioPluginInstance& plugin, const juce::String& name)
{
    for (auto* p : plugin.getParameters())
        if (p->getName (100) == name)
            return p;
    return nullptr;
}

/** True when every sample of every channel is finite. */
inline bool allFinite (const juce::AudioBuffer<float>& buffer)
{
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (! std::isfinite (buffer.getSample (c, i)))
                return false;
    return true;
}

/** Largest absolute sample over all channels in [start, end). */
inline float peakBetween (const juce::AudioBuffer<float>& buffer, int start, int end)
{
    float peak = 0;
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = std::max (0, start); i < std::min (end, buffer.getNumSamples()); ++i)
            peak = std::max (peak, std::abs (buffer.getSample (c, i)));
    return peak;
}

/** Lets the plug-in's own message thread and timers run while the host waits. */
inline void pumpMessages (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

} // namespace host
