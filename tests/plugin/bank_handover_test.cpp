#include "ProcessorTestUtils.h"

#include <gtest/gtest.h>

using testutil::constant;
using BufferPtr = ChopZarnProcessor::BufferPtr;

namespace
{
bool isListed (const ChopZarnProcessor& p, const void* object)
{
    for (const auto& kept : p.graveyard)
        if (kept.get() == object)
            return true;
    return false;
}

std::array<BufferPtr, 16> twoPads (int length)
{
    std::array<BufferPtr, 16> pads;
    pads[0] = constant (0.5f, length);
    pads[1] = constant (0.25f, length);
    return pads;
}

// What a sweep finds unused is freed on a worker, soon after: these sweep as the ticks do.

/** Sweeps for a while, long enough for a worker to free what each sweep hands it. */
void sweepAWhile (ChopZarnProcessor& p)
{
    for (int i = 0; i < 20; ++i)
    {
        p.sweepGraveyard();
        juce::Thread::sleep (5);
    }
}

/** Sweeps until freed () holds; false after five seconds. */
bool sweepUntil (ChopZarnProcessor& p, const std::function<bool()>& freed)
{
    return testutil::pollUntil ([&]
    {
        p.sweepGraveyard();
        return freed();
    }, 5000);
}

void block (ChopZarnProcessor& p, int note = -1)
{
    juce::AudioBuffer<float> out (2, 256);
    juce::MidiBuffer midi;
    if (note >= 0)
        midi.addEvent (testutil::noteOn (1, note, 127), 0);
    p.processBlock (out, midi);
}
} // namespace

TEST (BankHandover, PublishingListsTheBankAndEachBufferOnce)
{
    ChopZarnProcessor p;
    ASSERT_EQ (p.graveyard.size(), 1u); // the constructor's empty bank
    EXPECT_TRUE (isListed (p, p.pendingBank.get()));

    testutil::publish (p, twoPads (1000), constant (0.1f, 5000), nullptr, 48000.0);
    EXPECT_EQ (p.graveyard.size(), 1u + 1u + 3u);
    EXPECT_EQ (p.pendingBank->sampleRate, 48000.0);
    EXPECT_EQ (p.pendingBank->pads[0], p.pads[0].audio);
    EXPECT_EQ (p.pendingBank->loop, p.loop.audio);
    EXPECT_EQ (p.pendingBank->gate, nullptr);

    const auto first = p.pendingBank;
    p.publishBank(); // same buffers again: only the new bank is listed
    EXPECT_EQ (p.graveyard.size(), 6u);
    EXPECT_NE (p.pendingBank, first);
    EXPECT_TRUE (isListed (p, p.pendingBank.get()));

    const auto sizeBefore = p.graveyard.size();
    p.keepUntilUnused (nullptr);
    p.keepUntilUnused (p.pads[1].audio);
    p.keepUntilUnused (std::shared_ptr<const void> (p.pendingBank));
    EXPECT_EQ (p.graveyard.size(), sizeBefore);
}

TEST (BankHandover, BankAfterALoadHoldsNoBuffersAtTheNewRate)
{
    testutil::TempFolder temp;
    const auto file = testutil::writeWav (temp.file ("v.wav"), testutil::sines (1, 30000, 32000), 32000);
    ChopZarnProcessor p;
    testutil::publish (p, twoPads (1000), constant (0.1f, 5000), constant (0.1f, 5000), 44100.0);
    p.sweepGraveyard();
    const auto listed = p.graveyard.size();

    ASSERT_TRUE (p.loadVocal (file));
    testutil::finishDecode (p);
    ASSERT_EQ (p.vocalName, "v");
    p.cancelAnalysis();
    const auto& bank = *p.pendingBank;
    EXPECT_EQ (bank.sampleRate, 32000.0);
    EXPECT_EQ (bank.loop, nullptr);
    EXPECT_EQ (bank.gate, nullptr);
    for (const auto& pad : bank.pads)
        EXPECT_EQ (pad, nullptr);
    EXPECT_EQ (p.graveyard.size(), listed + 1);
}

TEST (BankHandover, OldBuffersLiveWhileTheAudioThreadHoldsThem)
{
    ChopZarnProcessor p;
    p.prepareToPlay (44100.0, 256);
    testutil::publish (p, twoPads (100000), nullptr, nullptr, 44100.0);
    std::weak_ptr<const ChopZarnProcessor::Bank> oldBank = p.pendingBank;
    std::weak_ptr<const juce::AudioBuffer<float>> playing = p.pads[0].audio;
    std::weak_ptr<const juce::AudioBuffer<float>> silent = p.pads[1].audio;
    block (p, 60); // the audio thread takes the bank and pad 0 starts

    testutil::publish (p, twoPads (100000), nullptr, nullptr, 44100.0);
    sweepAWhile (p);
    EXPECT_FALSE (oldBank.expired()); // still the audio thread's live bank
    EXPECT_FALSE (silent.expired());

    block (p); // moves to the new bank; pad 0 still rings from the old buffer
    EXPECT_TRUE (sweepUntil (p, [&] { return oldBank.expired() && silent.expired(); }));
    sweepAWhile (p);
    EXPECT_FALSE (playing.expired());
    EXPECT_TRUE (isListed (p, playing.lock().get()));

    block (p, 60); // retrigger: the old sound becomes the fading tail
    sweepAWhile (p);
    EXPECT_FALSE (playing.expired());
    block (p, 60); // a second retrigger replaces that tail
    EXPECT_TRUE (sweepUntil (p, [&] { return playing.expired(); }));
}

TEST (BankHandover, SweepWithNothingNewFreesNothing)
{
    ChopZarnProcessor p;
    p.prepareToPlay (44100.0, 256);
    testutil::publish (p, twoPads (1000), constant (0.2f, 1000), nullptr, 44100.0);
    block (p, 61);
    p.sweepGraveyard();
    std::vector<const void*> kept;
    for (const auto& entry : p.graveyard)
        kept.push_back (entry.get());
    p.sweepGraveyard();
    ASSERT_EQ (p.graveyard.size(), kept.size());
    for (size_t i = 0; i < kept.size(); ++i)
        EXPECT_EQ (p.graveyard[i].get(), kept[i]);
}
