#include "ChopRender.h"
#include "BufferUtils.h"
#include "RenderOps.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace chop
{
namespace
{

constexpr double minChopS = 0.03;        // shorter slices are padded with silence
constexpr double shifterLookaheadS = 0.05; // slice beyond the cut that the shifter may hear
constexpr double decayHoldS = 0.02;      // the attack is never decayed
constexpr float chopPeakDb = -1.0f;

juce::AudioBuffer<float> emptyChop()
{
    return juce::AudioBuffer<float> (2, 0);
}

/** The chop's length in samples: the pitched slice, cut to lengthMs, at least 30 ms. */
int chopLength (int sliceLen, double ratio, const ChopSettings& settings, double sampleRate)
{
    // Kept in double until the end: a tiny ratio or a huge limit must not
    // overflow the conversion to int.
    double length = settings.keepTime ? (double) sliceLen : (double) sliceLen / ratio;
    const double limit = (double) settings.lengthMs * 0.001 * sampleRate;
    if (! (length <= limit))
        length = limit;
    const double minimum = minChopS * sampleRate;
    if (! (length >= minimum))
        length = minimum;
    return (int) std::min (length, (double) std::numeric_limits<int>::max() / 2);
}

void applyDecay (std::vector<float>& y, float tight, double sampleRate)
{
    if (tight <= 0.001f)
        return;
    const int hold = (int) (decayHoldS * sampleRate);
    const int length = (int) y.size();
    if (length <= hold)
        return;
    const float tau = (400.0f - 330.0f * tight) * 0.001f * (float) sampleRate;
    for (int i = hold; i < length; ++i)
        y[(size_t) i] *= std::exp (-(float) (i - hold) / tau);
}

void applyFades (std::vector<float>& y, const ChopSettings& settings, float tight, double sampleRate)
{
    const int length = (int) y.size();
    const int half = length / 2;

    const int nIn = std::min ((int) (settings.fadeInMs * 0.001 * sampleRate), half);
    for (int j = 0; j < nIn; ++j)
        y[(size_t) j] *= (float) j / (float) nIn;

    // A tighter chop also lets go more gently.
    const float fadeOutMs = std::max (30.0f * tight + 4.0f, settings.fadeOutMs);
    const int nOut = std::min ((int) (fadeOutMs * 0.001 * sampleRate), half);
    for (int k = 0; k < nOut; ++k)
        y[(size_t) (length - 1 - k)] *= (float) k / (float) nOut;
}

} // namespace

juce::AudioBuffer<float> renderChop (const juce::AudioBuffer<float>& source, double sampleRate,
                                     const Slice& slice, const ChopSettings& settings,
                                     float extraSemitones, const std::function<bool()>& shouldStop)
{
    const int sourceLen = source.getNumSamples();
    if (source.getNumChannels() == 0 || sourceLen == 0 || ! (sampleRate > 0.0))
        return emptyChop();

    // Nothing outside the source is ever read, whatever the slice says.
    const int start = std::clamp (slice.start, 0, sourceLen);
    const int end = std::clamp (slice.end, 0, sourceLen);
    if (end <= start)
        return emptyChop();

    float semis = settings.semitones + extraSemitones;
    if (slice.midiNote >= 0.0f && settings.key >= 0)
        semis = snapSemisToScale (slice.midiNote, semis, settings.key, settings.scale);
    const double ratio = std::pow (2.0, (double) semis / 12.0);

    const int sliceLen = end - start;
    const int length = chopLength (sliceLen, ratio, settings, sampleRate);
    const float* from = source.getReadPointer (0) + start;

    std::vector<float> y;
    if (settings.keepTime)
    {
        const int fed = std::min (length + (int) (shifterLookaheadS * sampleRate), sliceLen);
        y = detail::pitchKeepTime (from, fed, sampleRate, semis, shouldStop);
        // Half shifted, the rest is silence: never worth finishing.
        if (shouldStop && shouldStop())
            return emptyChop();
        y.resize ((size_t) length, 0.0f);
    }
    else
    {
        y = detail::pitchVarispeed (from, sliceLen, ratio, length);
    }

    if (settings.reverse)
        std::reverse (y.begin(), y.end());

    // Out-of-range amounts are held to 0..1: a tight above 1.2 would turn the
    // decay's time constant negative.
    const float tight = std::clamp (settings.tight, 0.0f, 1.0f);
    applyDecay (y, tight, sampleRate);
    detail::toneChain (y.data(), length, sampleRate, settings);
    applyFades (y, settings, tight, sampleRate);

    auto result = detail::toStereo (y, sampleRate, settings.room);
    normalise (result, chopPeakDb);
    return result;
}

} // namespace chop
