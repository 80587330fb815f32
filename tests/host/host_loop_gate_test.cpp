/*
 * Plays a loaded plug-in as a host does while its vocal, tempo and settings change. The test
 * writes a short mono take to a temporary folder, restores a state that names it, and sends note
 * 60 in block after block until the pad sounds. It then moves the tempo through the play head,
 * sets two parameters and expects sound from each block that follows.
 */
#include "HostFixture.h"
#include <juce_audio_formats/juce_audio_formats.h>
#include "../fixtures/VocalFixture.h"

#include <gtest/gtest.h>

namespace
{

// One block with a note-on for pad 1 at its start; the peak that it plays.
float playFirstPad (juce::AudioPluginInstance& plugin, host::TempoPlayHead& playHead, int blockSize)
{
    juce::AudioBuffer<float> buffer (2, blockSize);
    buffer.clear();
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 127), 0);
    plugin.processBlock (buffer, midi);
    playHead.advance (blockSize);
    EXPECT_TRUE (host::allFinite (buffer));
    return host::peakBetween (buffer, 0, blockSize);
}

TEST (Host, RestoredVocalIsAnalysedAndFollowsTheHostTempoWhileItPlays)
{
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getNonexistentChildFile ("pelloran-host", {}, false);
    ASSERT_TRUE (folder.createDirectory());
    const auto vocal = folder.getChildFile ("take.wav");
    {
        // The writer lives in this scope because a WAV header gets its final length when the
        // writer is destroyed, which has to happen before the plug-in opens the file.
        auto take = fixtures::makeVocalLasting (4.0, { 57.0f, 60.0f, 64.0f, 62.0f });
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (new juce::FileOutputStream (vocal), take.sampleRate, 1, 24, {}, 0));
        ASSERT_NE (writer, nullptr);
        writer->writeFromAudioSampleBuffer (take.audio, 0, take.audio.getNumSamples());
    }

    constexpr int blockSize = 2048;
    auto plugin = host::loadPlugin (44100.0, blockSize);
    ASSERT_NE (plugin, nullptr);
    host::TempoPlayHead playHead (128.0);
    plugin->setPlayHead (&playHead);
    plugin->prepareToPlay (44100.0, blockSize);
    host::restoreWithVocal (*plugin, vocal);

    // The plug-in decodes, analyses and renders on its own threads while the host plays on.
    float peak = 0;
    for (int tries = 0; tries < 400 && peak <= 0.01f; ++tries)
    {
        host::pumpMessages (50);
        peak = playFirstPad (*plugin, playHead, blockSize);
    }
    EXPECT_GT (peak, 0.01f) << "the first pad never sounded";

    // Tempo changes and loop and gate settings re-render them inside the plug-in while it plays.
    for (double bpm : { 97.0, 150.5, 128.0 })
    {
        // Choices sit at index / (count - 1): 0.75 is index 6 of nine patterns, CALL & RESPONSE,
        // and 0.5 is index 1 of three gate sources, SYNTH STAB. From the second pass on only the
        // tempo is new.
        playHead.bpm = bpm;
        for (auto [name, value] : { std::pair { "Pattern", 0.75f }, std::pair { "Gate Source", 0.5f } })
            if (auto* p = host::findParameter (*plugin, name))
                p->setValueNotifyingHost (value);
        for (int b = 0; b < 8; ++b)
        {
            host::pumpMessages (20);
            EXPECT_GT (playFirstPad (*plugin, playHead, blockSize), 0.01f) << bpm;
        }
    }

    EXPECT_EQ (host::componentStateOf (*plugin).tree.getProperty ("vocalPath").toString(), vocal.getFullPathName());

    plugin->releaseResources();
    // playHead is declared after plugin and would be destroyed first, so the plug-in drops its
    // pointer while both exist.
    plugin->setPlayHead (nullptr);
    plugin.reset();
    folder.deleteRecursively();
}

} // namespace
