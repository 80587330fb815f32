#include "ChopZarnProcessor.h"

// The audio thread's whole world. It plays only what the message thread published
// in a bank: it takes the newest bank with one try of bankLock, the pad clicks from
// a single-reader queue and everything else from atomics. It never waits, never
// allocates and never drops the last reference to audio memory (the graveyard on
// the message thread holds every published buffer until nobody else does).
//
// 34 voices: one per pad, one fading tail per pad for a retrigger, the looping
// preview of the loop or the gate, and the preview's fading tail.

namespace
{
bool isPlayable (const ChopZarnProcessor::BufferPtr& buffer) noexcept
{
    return buffer != nullptr && buffer->getNumSamples() >= 2 && buffer->getNumChannels() > 0;
}

/** Host samples that n buffer samples last at ratio, kept within int range. */
int hostSamples (double n, double ratio) noexcept
{
    return (int) juce::jlimit (0.0, (double) std::numeric_limits<int>::max(), n / ratio);
}

/** Turns a sounding voice into one that fades from its level to 0 over `length` samples. */
void fadeOut (ChopZarnProcessor::Voice& voice, int length) noexcept
{
    if (voice.target == 0.0f)
        return;
    voice.target = 0.0f;
    voice.step = voice.env / (float) juce::jmax (1, length);
}
} // namespace

void ChopZarnProcessor::prepareToPlay (double sampleRate, int)
{
    hostRate = std::isfinite (sampleRate) && sampleRate > 0 ? sampleRate : 44100.0;
    fadeShort = juce::jmax (1, (int) (hostRate * 0.003));
    fadeLong = juce::jmax (1, (int) (hostRate * 0.010));

    for (auto* voices : { &padVoices, &padTails })
        for (auto& voice : *voices)
            voice.active = false;
    preview.active = false;
    previewTail.active = false;

    // Forgetting the previewed buffer makes the next block start a preview that the
    // editor still shows as playing afresh from its first sample, instead of leaving
    // it silent. The graveyard still holds the buffer, so nothing is freed here.
    preview.buffer = nullptr;
    previewTail.buffer = nullptr;

    masterGain.reset (hostRate, 0.02);
    masterGain.setCurrentAndTargetValue (masterTarget.load());
}

void ChopZarnProcessor::processBlock (juce::AudioBuffer<float>& output, juce::MidiBuffer& midi)
{
    juce::ScopedNoDenormals noDenormals;
    output.clear();

    const int numSamples = output.getNumSamples();
    if (numSamples <= 0 || output.getNumChannels() < 2)
        return;

    if (auto* head = getPlayHead())
        if (const auto position = head->getPosition())
            if (const auto bpm = position->getBpm())
                hostBpm.exchange (*bpm);

    // The message thread holds bankLock only for a pointer move: if it is busy, the
    // previous bank plays on.
    if (bankLock.tryEnter())
    {
        auto pending = pendingBank;
        bankLock.exit();
        if (pending != nullptr)
            liveBank = std::move (pending);
    }
    if (liveBank == nullptr)
        return;
    const std::shared_ptr<const Bank> heldBank = liveBank;
    const Bank& bank = *heldBank;

    int start1, size1, start2, size2;
    triggerFifo.prepareToRead ((int) triggers.size(), start1, size1, start2, size2);
    for (int i = 0; i < size1; ++i)
        triggerVoice (bank, triggers[(size_t) (start1 + i)].pad, triggers[(size_t) (start1 + i)].velocity);
    for (int i = 0; i < size2; ++i)
        triggerVoice (bank, triggers[(size_t) (start2 + i)].pad, triggers[(size_t) (start2 + i)].velocity);
    triggerFifo.finishedRead (size1 + size2);

    // Previews are for listening while working; an offline render gets the pads only.
    const int mode = isNonRealtime() ? -1 : previewMode.load();
    const BufferPtr* chosen = mode == 0 ? &bank.loop : mode == 1 ? &bank.gate : nullptr;
    const auto* chosenBuffer = chosen != nullptr ? chosen->get() : nullptr;
    if (chosenBuffer != preview.buffer.get())
    {
        bool sameKind = false;
        int keepPos = 0;
        if (preview.active)
        {
            sameKind = mode == lastPreviewMode;
            if (sameKind)
                keepPos = preview.pos;
            previewTail = preview;
            fadeOut (previewTail, fadeLong);
        }

        preview = Voice();
        preview.buffer = chosenBuffer != nullptr ? *chosen : nullptr;
        preview.gain = 1.0f;
        preview.ratio = bank.sampleRate / hostRate;
        preview.active = isPlayable (preview.buffer);

        if (sameKind && preview.active)
        {
            // A re-render of what is playing: carry on from the same place, faded in.
            const int cycle = hostSamples (preview.buffer->getNumSamples() - 1, preview.ratio);
            preview.pos = keepPos % juce::jmax (1, cycle);
            preview.env = 0.0f;
            preview.step = 1.0f / (float) fadeLong;
        }
        lastPreviewMode = mode;
    }

    // Notes start at their own sample; the rest of the block is rendered in between.
    // The raw bytes are read in place: copying a message (a long SysEx) would allocate.
    int last = 0;
    for (const auto event : midi)
    {
        const auto* bytes = event.data;
        if (event.numBytes < 3 || (bytes[0] & 0xf0) != 0x90 || bytes[2] == 0)
            continue;
        const int at = juce::jlimit (0, numSamples, event.samplePosition);
        renderRange (output, last, at);
        triggerVoice (bank, (int) bytes[1] - 60, (float) bytes[2] / 127.0f);
        last = juce::jmax (last, at);
    }
    renderRange (output, last, numSamples);

    masterGain.setTargetValue (masterTarget.load());
    if (masterGain.isSmoothing())
    {
        auto* left = output.getWritePointer (0);
        auto* right = output.getWritePointer (1);
        for (int i = 0; i < numSamples; ++i)
        {
            const float g = masterGain.getNextValue();
            left[i] *= g;
            right[i] *= g;
        }
    }
    else
    {
        output.applyGain (masterGain.getCurrentValue());
    }
}

void ChopZarnProcessor::triggerVoice (const Bank& bank, int pad, float velocity) noexcept
{
    if (pad < 0 || pad >= (int) padVoices.size())
        return;

    auto& voice = padVoices[(size_t) pad];
    if (voice.active)
    {
        auto& tail = padTails[(size_t) pad];
        tail = voice; // a tail still fading from an earlier retrigger stops here
        fadeOut (tail, fadeShort);
    }

    voice = Voice();
    voice.buffer = bank.pads[(size_t) pad];
    voice.gain = velocity;
    voice.ratio = bank.sampleRate / hostRate;
    voice.active = isPlayable (voice.buffer);
}

void ChopZarnProcessor::renderRange (juce::AudioBuffer<float>& output, int startSample, int endSample) noexcept
{
    if (endSample <= startSample)
        return;
    for (auto& voice : padVoices)
        mixVoice (voice, output, startSample, endSample, false, false);
    for (auto& voice : padTails)
        mixVoice (voice, output, startSample, endSample, false, false);
    mixVoice (preview, output, startSample, endSample, true, true);
    mixVoice (previewTail, output, startSample, endSample, true, false);
}

void ChopZarnProcessor::mixVoice (Voice& voice, juce::AudioBuffer<float>& output, int startSample, int endSample,
                                  bool looping, bool publishPhase) noexcept
{
    if (! voice.active || voice.buffer == nullptr)
        return;
    if (voice.target == 0.0f && voice.env <= 0.0f)
    {
        voice.active = false;
        return;
    }

    const auto& buffer = *voice.buffer;
    const int n = buffer.getNumSamples();
    if (n <= 1 || buffer.getNumChannels() == 0)
    {
        voice.active = false;
        return;
    }

    const float* inLeft = buffer.getReadPointer (0);
    const float* inRight = buffer.getReadPointer (juce::jmin (1, buffer.getNumChannels() - 1));
    float* outLeft = output.getWritePointer (0);
    float* outRight = output.getWritePointer (1);
    const double ratio = voice.ratio;

    int p = voice.pos;
    float env = voice.env;
    for (int i = startSample; i < endSample; ++i)
    {
        double x = p * ratio;
        int idx = (int) x;
        if (idx >= n - 1)
        {
            if (! looping)
            {
                voice.active = false;
                break;
            }
            x = 0.0;
            idx = 0;
            p = 0;
        }

        if (env < voice.target)
            env = juce::jmin (env + voice.step, voice.target);
        else if (env > voice.target)
            env = juce::jmax (env - voice.step, voice.target);
        if (voice.target == 0.0f && env <= 0.0f)
        {
            voice.active = false;
            break;
        }

        const float frac = (float) (x - idx);
        const float level = voice.gain * env;
        outLeft[i] += (inLeft[idx] + (inLeft[idx + 1] - inLeft[idx]) * frac) * level;
        outRight[i] += (inRight[idx] + (inRight[idx + 1] - inRight[idx]) * frac) * level;
        ++p;
    }

    voice.pos = p;
    voice.env = env;
    if (publishPhase)
    {
        previewPos.exchange (p);
        previewLen.exchange (juce::jmax (1, hostSamples (n, ratio)));
    }
}

//==============================================================================
void ChopZarnProcessor::triggerPad (int pad, float velocity)
{
    int start1, size1, start2, size2;
    triggerFifo.prepareToWrite (1, start1, size1, start2, size2);
    if (size1 + size2 == 0)
        return; // 63 clicks already wait: this one is dropped
    triggers[(size_t) (size1 > 0 ? start1 : start2)] = { pad, velocity };
    triggerFifo.finishedWrite (1);
}

void ChopZarnProcessor::setPreview (int mode)
{
    previewMode.exchange (mode);
}

float ChopZarnProcessor::getPreviewPhase() const
{
    if (previewMode.load() < 0)
        return 0.0f;
    const float phase = (float) previewPos.load() / (float) juce::jmax (previewLen.load(), 1);
    return juce::jlimit (0.0f, 1.0f, phase);
}
