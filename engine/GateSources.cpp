/*
 * Renders three kinds of sustained sound: a tone held by looping a grain of a slice, a detuned saw
 * chord, and a long stretch of the vocal moved in pitch. Both vocal renders work on one mono block
 * in the same order: pitch shift, tone chain, edge fades, then finishMono for stereo and level.
 * The chord is written straight to stereo and shares the fades and the normalising. Fades follow
 * the filtering so that the finished edges start and end at 0, and normalising comes last because
 * the steps before it change the peak.
 */
#include "GateSources.h"

#include "Biquad.h"
#include "BufferUtils.h"
#include "MusicalTime.h"
#include "RenderOps.h"
#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace chop
{

namespace
{

constexpr float sourcePeakDb = -3.0f;

juce::AudioBuffer<float> emptyResult()
{
    return juce::AudioBuffer<float> (2, 0);
}

/** Linear fade-in over inLen samples and fade-out over outLen, each at most half the block. */
void fadeEdges (float* x, int count, double sampleRate, double inSeconds, double outSeconds) noexcept
{
    // Capping each ramp at half the block keeps the two from overlapping. At 44100 Hz, 0.005 s
    // gives 220 samples with gains 0, 1/220 and so on up to 219/220.
    const int half = count / 2;
    const int inLen = std::min (static_cast<int> (inSeconds * sampleRate), half);
    const int outLen = std::min (static_cast<int> (outSeconds * sampleRate), half);
    for (int i = 0; i < inLen; ++i)
        x[i] *= static_cast<float> (i) / static_cast<float> (inLen);
    for (int k = 0; k < outLen; ++k)
        x[count - 1 - k] *= static_cast<float> (k) / static_cast<float> (outLen);
}

/** Mono block to two identical channels at the gate sources' level. */
juce::AudioBuffer<float> finishMono (const std::vector<float>& mono, double sampleRate)
{
    auto out = detail::toStereo (mono, sampleRate, 0.0f);
    normalise (out, sourcePeakDb);
    return out;
}

/** Half raised-cosine edges over w samples at each end, so overlapping grains sum smoothly. */
void windowGrain (std::vector<float>& grain, int w) noexcept
{
    // The rising gain at i and the falling gain at w - 1 - i add up to nearly 1, which keeps the
    // level steady where two grains overlap. w must not exceed the grain's length.
    const int len = static_cast<int> (grain.size());
    for (int i = 0; i < w; ++i)
    {
        const float g = 0.5f - 0.5f * std::cos (juce::MathConstants<float>::pi * static_cast<float> (i)
                                                 / static_cast<float> (w));
        grain[static_cast<size_t> (i)] *= g;
        grain[static_cast<size_t> (len - 1 - i)] *= g;
    }
}

/** The grain laid end to end with w samples of overlap; the first one's rise lies before sample 0. */
std::vector<float> overlapAdd (const std::vector<float>& grain, int w, int count)
{
    std::vector<float> out (static_cast<size_t> (count), 0.0f);
    const int len = static_cast<int> (grain.size());
    // hop must be positive or the loop below would not end. A grain of 1764 samples with w = 882
    // is laid at -882, 0, 882 and so on, so sample 0 already has the first grain at its full
    // level.
    const int hop = len - w;
    for (int p = -w; p < count; p += hop)
    {
        const int from = std::max (0, -p);
        const int to = std::min (len, count - p);
        for (int j = from; j < to; ++j)
            out[static_cast<size_t> (p + j)] += grain[static_cast<size_t> (j)];
    }
    return out;
}

} // namespace

juce::AudioBuffer<float> makeVocalHold (const juce::AudioBuffer<float>& source, double sampleRate,
                                        const Slice& slice, double seconds, const ChopSettings& settings)
{
    const int count = wholeSamples (seconds * sampleRate);
    const int sourceLen = source.getNumChannels() > 0 ? source.getNumSamples() : 0;
    if (slice.end - slice.start < static_cast<int> (0.05 * sampleRate) || count < 1 || sourceLen < 1)
        return emptyResult();

    // Skip the attack, stop short of the release, but keep at least 40 ms; never read past the source.
    const int a = std::clamp (slice.start + static_cast<int> (0.03 * sampleRate), 0, sourceLen);
    // At 44100 Hz a slice 0..2205 gives a = 1323. Its end less 441 is 1764, too close to a, so b
    // becomes 1323 + 1764 = 3087: past the slice, if the source reaches that far.
    const int b = std::min (std::max (slice.end - static_cast<int> (0.01 * sampleRate),
                                      a + static_cast<int> (0.04 * sampleRate)),
                            sourceLen);
    const int regionLen = b - a;
    if (regionLen < 1)
        return emptyResult();

    const float* region = source.getReadPointer (0, a);
    const float semis = snapSemisToScale (slice.midiNote, settings.semitones, settings.key, settings.scale);

    std::vector<float> grain;
    if (settings.keepTime)
    {
        grain = detail::pitchKeepTime (region, regionLen, sampleRate, semis);
    }
    else
    {
        const double ratio = std::pow (2.0, semis / 12.0);
        // An octave up is ratio 2, so 1764 samples become 882. A length of 0 leaves the grain
        // empty, which the size check below catches.
        const int grainLen = wholeSamples (regionLen / ratio);
        if (grainLen >= 1)
            grain = detail::pitchVarispeed (region, regionLen, ratio, grainLen);
    }

    // From 64 samples up, w is at least 32 and at most half the grain, so overlapAdd's hop stays
    // positive.
    if (grain.size() < 64)
        return emptyResult();

    const int w = std::max (32, static_cast<int> (grain.size()) / 2);
    windowGrain (grain, w);
    auto hold = overlapAdd (grain, w, count);

    detail::toneChain (hold.data(), count, sampleRate, settings);
    fadeEdges (hold.data(), count, sampleRate, 0.005, 0.02);
    return finishMono (hold, sampleRate);
}

juce::AudioBuffer<float> makeSynthStab (double sampleRate, double seconds, int rootNote,
                                        bool minor, float brightness)
{
    const int count = wholeSamples (seconds * sampleRate);
    juce::AudioBuffer<float> out (2, count);
    out.clear();
    if (count < 1)
        return out;

    constexpr int numVoices = 12;
    // Four notes with three detuned saws each make the twelve voices. v / 3 picks the note and v %
    // 3 the detune and pan: v = 7 is the fifth, undetuned and centred.
    const int chord[] = { rootNote, rootNote + (minor ? 3 : 4), rootNote + 7, rootNote + 12 };
    const float detune[] = { -0.09f, 0.0f, 0.09f };
    const float panLeft[] = { 0.8f, 0.5f, 0.2f };
    const float panRight[] = { 0.2f, 0.5f, 0.8f };

    // A fresh, fixed seed: the same arguments always give the same samples.
    juce::Random random (1234);
    std::array<double, numVoices> phase {}, increment {};
    std::array<float, numVoices> toLeft {}, toRight {};
    for (int v = 0; v < numVoices; ++v)
    {
        const auto note = static_cast<size_t> (v / 3), spread = static_cast<size_t> (v % 3);
        const float pitch = static_cast<float> (chord[note]) + detune[spread];
        const double hz = 440.0 * std::pow (2.0, (pitch - 69.0) / 12.0);
        phase[(size_t) v] = random.nextDouble();
        increment[(size_t) v] = hz / sampleRate;
        toLeft[(size_t) v] = panLeft[spread];
        toRight[(size_t) v] = panRight[spread];
    }

    const float cutoff = 600.0f + 6000.0f * brightness;
    // The negated test also sends a NaN cutoff to 10 Hz. The upper limit keeps the filter below
    // half the sample rate: 19845 Hz at 44100.
    const float fc = ! (cutoff >= 10.0f) ? 10.0f : std::min (cutoff, static_cast<float> (0.45 * sampleRate));
    // Q 0.9
    auto leftFilter = detail::Biquad::lowPass (fc, sampleRate, 1.8f);
    // Copied before any sample is processed, so both sides share coefficients while each keeps its
    // own state, starting at 0.
    auto rightFilter = leftFilter;

    // Taking write pointers also drops the mark left by out.clear(); normalise would skip a buffer
    // still marked clear.
    float* left = out.getWritePointer (0);
    float* right = out.getWritePointer (1);
    for (int i = 0; i < count; ++i)
    {
        float l = 0.0f, r = 0.0f;
        for (size_t v = 0; v < numVoices; ++v)
        {
            // Wrapping with floor keeps a voice at or above the sample rate inside one cycle.
            phase[v] += increment[v];
            phase[v] -= std::floor (phase[v]);
            const float saw = static_cast<float> (2.0 * phase[v] - 1.0);
            l += toLeft[v] * saw;
            r += toRight[v] * saw;
        }
        // Each side's pan gains add up to 6, so after the division by 12 the filter input stays
        // within -0.5..0.5.
        left[i] = leftFilter.process (l / numVoices);
        right[i] = rightFilter.process (r / numVoices);
    }

    fadeEdges (left, count, sampleRate, 0.005, 0.02);
    fadeEdges (right, count, sampleRate, 0.005, 0.02);
    // One gain serves both channels, so the stereo balance is kept.
    normalise (out, sourcePeakDb);
    return out;
}

juce::AudioBuffer<float> makeWholeVocal (const juce::AudioBuffer<float>& source, double sampleRate,
                                         int startSample, double seconds, const ChopSettings& settings,
                                         const std::function<bool()>& shouldStop)
{
    const int count = wholeSamples (seconds * sampleRate);
    const int sourceLen = source.getNumChannels() > 0 ? source.getNumSamples() : 0;
    if (count < 1 || sourceLen < 1)
        return emptyResult();

    const int s = std::clamp (startSample, 0, sourceLen - 1);
    // Always keep-time and never snapped: the vocal keeps its own melody, only moved as a whole.
    auto y = detail::pitchKeepTime (source.getReadPointer (0, s), std::min (sourceLen - s, count),
                                    sampleRate, settings.semitones, shouldStop);
    // The tone chain and fades below run over count samples, so the block must be exactly that
    // long whatever the shifter returned; a shortfall becomes silence.
    y.resize (static_cast<size_t> (count), 0.0f);

    detail::toneChain (y.data(), count, sampleRate, settings);
    fadeEdges (y.data(), count, sampleRate, 0.003, 0.02);
    return finishMono (y, sampleRate);
}

} // namespace chop
