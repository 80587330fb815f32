#include "RealtimeWatch.h"
#include "plugin/ProcessorTestUtils.h"

#include <gtest/gtest.h>
#include <thread>

// The audio thread runs thousands of blocks while the message thread publishes
// banks, queues pad clicks and switches previews. Every allocation, free, lock and
// wait made inside processBlock is counted: there must be none.

namespace
{
using BufferPtr = ChopZarnProcessor::BufferPtr;

class TempoHead : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setBpm (126.0);
        info.setIsPlaying (true);
        return info;
    }
};

/** MIDI for one block: notes on every channel and pad, note-offs, velocity-0 notes,
    controllers and a long SysEx that must never be copied. */
juce::MidiBuffer midiFor (int index, int blockSize)
{
    juce::MidiBuffer midi;
    std::vector<juce::uint8> sysex (512, (juce::uint8) (index & 0x7f));
    if (index % 5 == 0)
        midi.addEvent (juce::MidiMessage::createSysExMessage (sysex.data(), (int) sysex.size()), 0);
    for (int n = 0; n < index % 4; ++n)
        midi.addEvent (juce::MidiMessage::noteOn (1 + (index + n) % 16, 58 + (index * 7 + n * 5) % 20,
                                                  (juce::uint8) ((index * 13 + n) % 128)),
                       (index * 11 + n * 17) % blockSize);
    midi.addEvent (juce::MidiMessage::noteOff (1, 60 + index % 16), blockSize - 1);
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 1, index % 128), blockSize / 2);
    midi.addEvent (juce::MidiMessage::noteOn (3, 61, (juce::uint8) 0), 1);
    return midi;
}

/** A bank's worth of fresh buffers: lengths and rates vary from round to round. */
void publishRound (ChopZarnProcessor& p, int round)
{
    std::array<BufferPtr, 16> pads;
    for (int i = 0; i < 16; ++i)
        if ((i + round) % 5 != 0)
            pads[(size_t) i] = testutil::generated (2, 200 + (i * 97 + round * 31) % 3000, [=] (int c, int s)
                { return 0.2f * (float) std::sin (0.01 * (s + 1) * (i + 1 + c)); });
    auto loop = round % 7 == 0 ? nullptr : testutil::constant (0.1f, 3000 + round % 1000);
    auto gate = testutil::constant (-0.1f, 1 + round % 4000);
    testutil::publish (p, pads, loop, gate, round % 2 == 0 ? 44100.0 : 48000.0);
}
} // namespace

TEST (AudioThread, TheHooksSeeForbiddenCalls)
{
    rtwatch::reset();
    rtwatch::watchThisThread (true);
    volatile int size = 3;
    std::vector<int> allocated ((size_t) size);
    allocated.clear();
    allocated.shrink_to_fit();
    juce::CriticalSection lock;
    {
        const juce::ScopedLock sl (lock);
    }
    rtwatch::watchThisThread (false);
    EXPECT_GE (rtwatch::forbiddenCalls(), 3) << rtwatch::breakdown();
    rtwatch::reset();
}

TEST (AudioThread, ProcessBlockNeverAllocatesFreesLocksOrWaits)
{
    constexpr int blockSize = 64;
    constexpr int numBlocks = 20000;

    ChopZarnProcessor p;
    TempoHead playHead;
    p.setPlayHead (&playHead);
    p.prepareToPlay (48000.0, blockSize);
    publishRound (p, 1);

    std::vector<juce::MidiBuffer> midi;
    for (int i = 0; i < 97; ++i)
        midi.push_back (midiFor (i, blockSize));

    rtwatch::reset();
    std::atomic<bool> audioDone { false };
    std::atomic<int> soundingBlocks { 0 }, bankSwaps { 0 };
    std::thread audio ([&]
    {
        juce::AudioBuffer<float> out (2, blockSize);
        int sounding = 0, swaps = 0;
        const void* lastBank = nullptr;
        for (int b = 0; b < numBlocks; ++b)
        {
            if (b % 4 == 0)
                std::this_thread::sleep_for (std::chrono::microseconds (50)); // roughly a host's pace
            if (b % 3000 == 2999)
                p.setNonRealtime (! p.isNonRealtime()); // the host's switch, between blocks
            rtwatch::watchThisThread (true);
            p.processBlock (out, midi[(size_t) b % midi.size()]);
            rtwatch::watchThisThread (false);
            sounding += out.getMagnitude (0, blockSize) > 0.0f ? 1 : 0;
            swaps += p.liveBank.get() != lastBank ? 1 : 0;
            lastBank = p.liveBank.get();
        }
        soundingBlocks = sounding;
        bankSwaps = swaps;
        audioDone = true;
    });

    for (int round = 2; ! audioDone.load(); ++round)
    {
        publishRound (p, round);
        for (int click = 0; click < round % 70; ++click)
            p.triggerPad ((round + click) % 18 - 1, 0.5f);
        p.setPreview (round % 4 - 1);
        p.timerCallback(); // sweeps the graveyard, as every tick does
        std::this_thread::sleep_for (std::chrono::microseconds (100));
    }
    audio.join();
    p.setPlayHead (nullptr);

    EXPECT_EQ (rtwatch::forbiddenCalls(), 0) << rtwatch::breakdown();
    EXPECT_GT (soundingBlocks.load(), numBlocks / 4); // the blocks really played something
    EXPECT_GT (bankSwaps.load(), 100);
    EXPECT_EQ (p.hostBpm.load(), 126.0);
}
