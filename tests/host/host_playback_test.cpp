#include "HostFixture.h"
#include "../fixtures/VocalFixture.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

namespace
{

/** The host's saved state of plugin, with "vocalPath" set to file in the plug-in's own
    part of it (the component state, which the host keeps as base64 in its XML). */
juce::MemoryBlock stateNaming (juce::AudioPluginInstance& plugin, const juce::File& file)
{
    juce::MemoryBlock saved;
    plugin.getStateInformation (saved);
    auto xml = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize());
    if (xml == nullptr || xml->getChildByName ("IComponent") == nullptr)
        return {};
    auto* component = xml->getChildByName ("IComponent");

    juce::MemoryBlock componentState;
    componentState.fromBase64Encoding (component->getAllSubText());
    auto tree = juce::ValueTree::readFromData (componentState.getData(), componentState.getSize());
    tree.setProperty ("vocalPath", file.getFullPathName(), nullptr);

    juce::MemoryBlock edited;
    {
        juce::MemoryOutputStream out (edited, false);
        tree.writeToStream (out);
    }
    component->deleteAllTextElements();
    component->addTextElement (edited.toBase64Encoding());

    juce::MemoryBlock state;
    juce::AudioProcessor::copyXmlToBinary (*xml, state);
    return state;
}

/** One block with a note-on of note at sample, or none when note < 0. */
juce::AudioBuffer<float> playBlock (juce::AudioPluginInstance& plugin, int blockSize, int note, int sample)
{
    juce::AudioBuffer<float> buffer (2, blockSize);
    buffer.clear();
    juce::MidiBuffer midi;
    if (note >= 0)
        midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 127), sample);
    plugin.processBlock (buffer, midi);
    return buffer;
}

TEST (HostPlayback, RestoredVocalIsAnalysedAndNote60PlaysThePad)
{
    constexpr double rate = 44100.0;
    constexpr int blockSize = 512;
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getNonexistentChildFile ("pelloran-host", "", false);
    ASSERT_TRUE (folder.createDirectory());
    const auto wavFile = folder.getChildFile ("restored take.wav");
    {
        fixtures::VocalStyle style;
        style.sampleRate = rate;
        const auto vocal = fixtures::makeVocal ({ 57, 60, 62, 64, 67, 69 }, style);
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (wavFile.createOutputStream().release(), rate, 1, 24, {}, 0));
        ASSERT_NE (writer, nullptr);
        writer->writeFromAudioSampleBuffer (vocal.audio, 0, vocal.audio.getNumSamples());
    }

    auto plugin = host::loadPlugin (rate, blockSize);
    ASSERT_NE (plugin, nullptr);
    plugin->prepareToPlay (rate, blockSize);
    const auto state = stateNaming (*plugin, wavFile);
    ASSERT_GT (state.getSize(), 0u);
    plugin->setStateInformation (state.getData(), (int) state.getSize());

    // The plug-in loads and analyses on its own threads; the host keeps playing and
    // tries the first pad now and then until it sounds.
    bool sounded = false;
    for (int attempt = 0; attempt < 1200 && ! sounded; ++attempt)
    {
        host::pumpMessages (50);
        sounded = host::peakBetween (playBlock (*plugin, blockSize, 60, 0), 0, blockSize) > 0.01f;
    }
    ASSERT_TRUE (sounded) << "the restored vocal never reached the pads";

    // A fresh start silences every voice; then the note sounds from its own sample on.
    plugin->releaseResources();
    plugin->prepareToPlay (rate, blockSize);
    const auto played = playBlock (*plugin, blockSize, 60, 200);
    EXPECT_EQ (host::peakBetween (played, 0, 200), 0.0f);
    EXPECT_GT (host::peakBetween (played, 200, 264), 0.01f);
    EXPECT_TRUE (host::allFinite (played));

    // Notes outside 60..75 play nothing.
    plugin->releaseResources();
    plugin->prepareToPlay (rate, blockSize);
    float outside = 0;
    for (int b = 0; b < 40; ++b)
        outside = std::max (outside, host::peakBetween (playBlock (*plugin, blockSize, b % 2 == 0 ? 59 : 76, 10), 0, blockSize));
    EXPECT_EQ (outside, 0.0f);

    plugin.reset();
    folder.deleteRecursively();
}

} // namespace
