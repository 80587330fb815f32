#pragma once

// Loads the built Pelloran.vst3 through JUCE's VST3 hosting, as a DAW does,
// and offers the small tools a host test needs: a play head with a tempo,
// MIDI blocks and checks on the rendered audio.

#include <juce_audio_processors/juce_audio_processors.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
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

/** Pumps the host's messages until done() or timeoutMs; returns done(). */
inline bool pumpUntil (const std::function<bool()>& done, int timeoutMs)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    while (! done() && juce::Time::getMillisecondCounter() < end)
        pumpMessages (50);
    return done();
}

// The plug-in's own saved tree inside a host state: the host wraps the component's
// bytes in XML, and the framework's client appends its private data after the tree.
struct ComponentState
{
    std::unique_ptr<juce::XmlElement> hostXml;
    juce::ValueTree tree;
    juce::MemoryBlock trailer;
};

inline ComponentState componentStateOf (juce::AudioPluginInstance& plugin)
{
    juce::MemoryBlock state;
    plugin.getStateInformation (state);
    ComponentState result;
    result.hostXml = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
    auto* component = result.hostXml != nullptr ? result.hostXml->getChildByName ("IComponent") : nullptr;
    if (component == nullptr)
        return result;

    juce::MemoryBlock bytes;
    bytes.fromBase64Encoding (component->getAllSubText());
    result.tree = juce::ValueTree::readFromData (bytes.getData(), bytes.getSize());
    juce::MemoryOutputStream treeOnly;
    result.tree.writeToStream (treeOnly);
    if (treeOnly.getDataSize() <= bytes.getSize())
        result.trailer.append (static_cast<const char*> (bytes.getData()) + treeOnly.getDataSize(),
                               bytes.getSize() - treeOnly.getDataSize());
    return result;
}

// Restores a state that names the vocal, as a DAW does when it opens a project.
inline void restoreWithVocal (juce::AudioPluginInstance& plugin, const juce::File& vocal)
{
    auto state = componentStateOf (plugin);
    ASSERT_TRUE (state.tree.isValid());
    state.tree.setProperty ("vocalPath", vocal.getFullPathName(), nullptr);

    juce::MemoryOutputStream bytes;
    state.tree.writeToStream (bytes);
    bytes.write (state.trailer.getData(), state.trailer.getSize());
    auto* component = state.hostXml->getChildByName ("IComponent");
    component->deleteAllTextElements();
    component->addTextElement (bytes.getMemoryBlock().toBase64Encoding());

    juce::MemoryBlock named;
    juce::AudioProcessor::copyXmlToBinary (*state.hostXml, named);
    plugin.setStateInformation (named.getData(), (int) named.getSize());
}

} // namespace host
