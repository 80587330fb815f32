#include "plugin/ProcessorTestUtils.h"
#include "ParameterIds.h"

#include <gtest/gtest.h>
#include <thread>

// The three kinds of thread of a real session at once: the audio thread plays
// blocks with notes, the message thread loads vocals and takes over the decodes and
// renders that run meanwhile on worker threads,
// clicks pads and switches previews, and a host thread automates parameters and
// saves and restores the state. Built with ThreadSanitizer, any data race fails it.

namespace
{
class TempoHead : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setBpm (bpm.load());
        return info;
    }
    std::atomic<double> bpm { 120.0 };
};

} // namespace

TEST (ThreeThreads, AudioMessageAndHostThreadsShareTheProcessorSafely)
{
    testutil::TempFolder temp;
    const std::vector<juce::File> vocals {
        testutil::writeVocal (temp.file ("one.wav"), { 57, 60, 62, 64, 67, 69 }, 44100.0, 1),
        testutil::writeVocal (temp.file ("two.wav"), { 62, 65, 69, 60 }, 48000.0, 2),
        testutil::writeVocal (temp.file ("three.wav"), { 55, 58, 60, 63, 65 }, 32000.0, 3),
    };

    constexpr int blockSize = 128;
    ChopZarnProcessor p;
    TempoHead playHead;
    p.setPlayHead (&playHead);
    p.prepareToPlay (48000.0, blockSize);

    std::atomic<bool> audioStop { false };
    std::atomic<int> blocksPlayed { 0 };
    std::thread audio ([&]
    {
        juce::AudioBuffer<float> out (2, blockSize);
        juce::MidiBuffer midi;
        for (int b = 0; ! audioStop.load(); ++b)
        {
            midi.clear();
            if (b % 3 == 0)
                midi.addEvent (juce::MidiMessage::noteOn (1 + b % 16, 60 + b % 17, (juce::uint8) (1 + b % 127)), b % blockSize);
            p.processBlock (out, midi);
            blocksPlayed = b + 1;
            if (b % 2 == 0)
                std::this_thread::sleep_for (std::chrono::microseconds (200));
        }
    });

    // A host automates a parameter every few milliseconds, saves now and then and
    // restores a few times (each restore reloads the saved vocal later on the message thread).
    std::atomic<bool> hostDone { false };
    std::thread hostThread ([&]
    {
        const std::vector<std::pair<juce::String, std::vector<float>>> automation {
            { ids::pitch, { -3, 0, 7 } }, { ids::pattern, { 0, 4, 8 } }, { ids::bpm, { 110, 128, 150 } },
            { ids::gateSrc, { 0, 1, 2 } }, { ids::master, { -12, 0, 3 } }, { ids::pitchMode, { 0, 1 } },
            { ids::bright, { 0.1f, 0.9f } }, { ids::key, { 0, 1, 5 } },
        };
        juce::MemoryBlock state;
        for (int round = 0; round < 200; ++round)
        {
            const auto& [id, values] = automation[(size_t) round % automation.size()];
            auto* param = p.apvts.getParameter (id);
            param->setValueNotifyingHost (param->convertTo0to1 (values[(size_t) (round / 3) % values.size()]));
            playHead.bpm = round % 2 == 0 ? 120.0 : 124.0;
            if (round % 5 == 0)
                p.getStateInformation (state);
            if (round % 40 == 39 && state.getSize() > 0)
                p.setStateInformation (state.getData(), (int) state.getSize());
            std::this_thread::sleep_for (std::chrono::milliseconds (3));
        }
        hostDone = true;
    });

    // The message thread: loads, the timer's rebuilds and restores, clicks and previews.
    auto messageRound = [&p] (int round)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
        p.triggerPad (round % 16, 1.0f);
        if (round % 7 == 0)
            p.setPreview (round % 3 - 1);
        const float phase = p.getPreviewPhase();
        EXPECT_TRUE (phase >= 0.0f && phase <= 1.0f);
        (void) p.getNumValidPads();
    };
    int round = 0;
    for (; ! hostDone.load(); ++round)
    {
        if (round % 30 == 0 && round / 30 < (int) vocals.size())
        {
            EXPECT_TRUE (p.loadVocal (vocals[(size_t) (round / 30)])) << p.lastError;
        }
        messageRound (round);
    }
    // Let the last analysis finish and its pads, loop and gate reach the playing audio thread.
    const auto end = juce::Time::getMillisecondCounter() + 300000;
    while ((p.isWorking() || p.getNumValidPads() == 0) && juce::Time::getMillisecondCounter() < end)
        messageRound (round++);
    for (int extra = 0; extra < 40; ++extra)
        messageRound (round++);

    audioStop = true;
    hostThread.join();
    audio.join();
    p.setPlayHead (nullptr);
    EXPECT_GT (p.getNumValidPads(), 0);
    EXPECT_GT (blocksPlayed.load(), 100);
}
