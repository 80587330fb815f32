#include "PatternRender.h"

#include "MusicalTime.h"
#include <algorithm>
#include <cmath>

namespace chop
{

namespace
{

/** One hit that has audio, lined up in the loop. */
struct Placed
{
    int pad = 0;       // wrapped pad index
    int gridPos = 0;   // the hit's beat in samples
    int start = 0;     // first output sample written
    int end = 0;       // output sample after the last one written
    juce::AudioBuffer<float> audio;
    int offset = 0;    // first audio sample used
    float gain = 1;
};

/** First sample of channel 0 above 20 % of the peak over all channels: where the attack lands. */
int transientIndex (const juce::AudioBuffer<float>& audio)
{
    const int n = audio.getNumSamples();
    const float peak = audio.getMagnitude (0, n);
    if (! (peak > 0.0f))
        return 0;

    const float threshold = 0.2f * peak;
    const float* x = audio.getReadPointer (0);
    for (int i = 0; i < n; ++i)
        if (std::abs (x[i]) > threshold)
            return i;
    return 0;
}

/** Linear fade over the last f samples of [from, from + f): 1, 1 - 1/f, ..., 1/f.
    It stops short of 0 so that a cut three samples long still carries its sound. */
void fadeCutEnd (juce::AudioBuffer<float>& audio, int from, int f)
{
    for (int ch = 0; ch < audio.getNumChannels(); ++ch)
    {
        float* x = audio.getWritePointer (ch, from);
        for (int k = 0; k < f; ++k)
            x[k] *= 1.0f - static_cast<float> (k) / static_cast<float> (f);
    }
}

} // namespace

juce::AudioBuffer<float> renderPattern (const Pattern& pattern, double bpm, double sampleRate,
                                        int numPads, const ChopCallback& render)
{
    const double beatLen = samplesPerBeat (bpm, sampleRate);
    const int total = wholeSamples (pattern.bars * 4 * beatLen);

    juce::AudioBuffer<float> out (2, total);
    out.clear();
    if (numPads < 1 || total < 1)
        return out;

    std::vector<Placed> placed;
    placed.reserve (pattern.events.size());

    for (const auto& event : pattern.events)
    {
        const int pad = ((event.pad % numPads) + numPads) % numPads;
        auto audio = render (pad, event.semitones);
        const int n = audio.getNumSamples();
        // A chop without channels has nothing to read from; it is dropped like an empty one.
        if (n < 1 || audio.getNumChannels() < 1)
            continue;

        const int at = static_cast<int> (event.beat * beatLen);
        const int d = at - transientIndex (audio);

        Placed p;
        p.pad = pad;
        p.gridPos = at;
        p.start = std::max (d, 0);
        p.offset = std::max (-d, 0);
        p.end = n + d;
        // The length counts from the beat, so the lead-in before the transient comes on top.
        if (event.lengthBeats > 0)
            p.end = std::min (p.end, at + static_cast<int> (event.lengthBeats * beatLen));
        p.end = std::min (p.end, total);
        p.audio = std::move (audio);
        p.gain = event.gain;
        placed.push_back (std::move (p));
    }

    // A hit stops where the next hit of its own pad begins.
    for (auto& p : placed)
        for (const auto& q : placed)
            if (q.pad == p.pad && q.start > p.start)
                p.end = std::min (p.end, q.start);

    const int fadeLen = static_cast<int> (0.005 * sampleRate);
    for (auto& p : placed)
    {
        const int len = p.end - p.start;
        if (len <= 0)
            continue;

        const int n = p.audio.getNumSamples();
        // A hit that plays to its natural end already carries the chop's own fade-out.
        if (fadeLen >= 1 && p.offset + len < n)
        {
            const int f = std::min (fadeLen, len);
            fadeCutEnd (p.audio, p.offset + len - f, f);
        }

        const int lastChannel = p.audio.getNumChannels() - 1;
        for (int ch = 0; ch < 2; ++ch)
            out.addFrom (ch, p.start, p.audio, std::min (ch, lastChannel), p.offset, len, p.gain);
    }

    return out;
}

} // namespace chop
