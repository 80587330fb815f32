/*
 * Turns channel 0 of a vocal into ranked slices and a key by running the detail stages in a fixed
 * order, each feeding on what earlier ones produced. The lengths they work with are derived once
 * from the settings and sample rate. The stages up to slicing share one cancel poll, and an early
 * exit returns whatever the result holds by then, with slices still empty.
 */
#include "AnalysisStages.h"
#include "PitchDetector.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace chop
{
namespace detail
{

AnalysisCounts countsFor (const AnalysisSettings& settings, double sampleRate)
{
    const double sr = sampleRate;
    const auto samplesOf = [sr] (double seconds) { return truncatedCount (seconds * sr); };
    const auto framesOf = [sr] (double seconds) { return truncatedCount (seconds * sr / frameHop); };
    const auto nearestFramesOf = [sr] (double seconds)
    {
        // Rounding matters for such short spans: at 44100 Hz, 0.04 s is 6.89 frames and becomes 7,
        // and 0.11 s is 18.95 and becomes 19.
        const double frames = std::nearbyint (seconds * sr / frameHop); // a half goes to the even neighbour
        return truncatedCount (frames);
    };

    AnalysisCounts c;
    // Settings that make no sense as lengths are clamped, so slices always hold at least one sample.
    c.minLength = std::max (1, truncatedCount ((double) settings.minSliceMs * 0.001 * sr));
    // Bounding by minLength keeps the range valid: a longest slice of 50 ms against a shortest of
    // 90 ms counts as 90 ms.
    c.maxLength = std::max (c.minLength, truncatedCount ((double) settings.maxSliceMs * 0.001 * sr));
    c.gapFrames = std::max (1, truncatedCount ((double) settings.minGapMs * 0.001 * sr / frameHop));
    c.onsetWindow = std::max (2, framesOf (0.4));
    c.thresholdWindow = std::max (2, framesOf (0.7));
    // Bins are sampleRate / frameSize apart, so 150 Hz at 44100 Hz falls at 3.48 and gives bin 3.
    c.firstBin = truncatedCount (150.0 * frameSize / sr);
    c.zeroCrossingRadius = samplesOf (0.004);
    c.halfMinLength = c.minLength / 2;
    c.pitchOffset = samplesOf (0.025);
    c.pitchSpan = samplesOf (0.2);
    c.firstProbeMinimum = samplesOf (0.08);
    c.secondProbeOffset = samplesOf (0.06);
    c.centroidFirstFrame = nearestFramesOf (0.04);
    c.centroidLastFrame = nearestFramesOf (0.11);
    c.duplicateLength = samplesOf (0.03);
    c.duplicateStart = samplesOf (0.5);
    return c;
}

} // namespace detail

namespace
{
/** Channel 0 as the analysis reads it: non-finite samples count as 0, so one stray NaN cannot
    poison the spectrum, the scores and their ranking. Copies only when such a sample exists. */
class FiniteChannel
{
public:
    explicit FiniteChannel (const juce::AudioBuffer<float>& vocal)
        : data (vocal.getReadPointer (0)), count (vocal.getNumSamples())
    {
        // One pass on the bit patterns, which the compiler can vectorise: a magnitude's bits
        // order like the magnitude, and an all-ones exponent marks infinity and NaN.
        constexpr std::uint32_t magnitudeBits = 0x7fffffffu, exponentBits = 0x7f800000u;
        std::uint32_t largest = 0, anyNonFinite = 0;
        for (int i = 0; i < count; ++i)
        {
            std::uint32_t bits;
            std::memcpy (&bits, data + i, sizeof bits);
            // Dropping the sign bit makes -0.5 and 0.5 compare equal. Non-finite samples enter the
            // maximum as 0, so they cannot become the peak.
            const std::uint32_t magnitude = bits & magnitudeBits;
            const std::uint32_t nonFinite = magnitude >= exponentBits ? 1u : 0u;
            anyNonFinite |= nonFinite;
            largest = std::max (largest, nonFinite != 0 ? 0u : magnitude);
        }
        std::memcpy (&largestMagnitude, &largest, sizeof largest);

        if (anyNonFinite != 0)
        {
            cleaned.assign (data, data + count);
            for (auto& x : cleaned)
                if (! std::isfinite (x))
                    x = 0;
            // Repointed last, since the copy above still reads through data.
            data = cleaned.data();
        }
    }

    const float* samples() const noexcept { return data; }

    /** Largest absolute finite sample. */
    float peak() const noexcept { return largestMagnitude; }

private:
    // Points into the caller's buffer or into cleaned, so the vocal must outlive this object, and
    // a plain copy of the object could point into the original's vector.
    const float* data;
    int count;
    float largestMagnitude = 0;
    std::vector<float> cleaned;
};
} // namespace

Analysis analyse (const juce::AudioBuffer<float>& vocal, double sampleRate,
                  const AnalysisSettings& settings, const std::function<bool()>& shouldCancel)
{
    Analysis result;
    const int numSamples = vocal.getNumSamples();
    // These checks come before FiniteChannel, which reads channel 0 without checking that it
    // exists.
    if (! std::isfinite (sampleRate) || sampleRate <= 0
        || vocal.getNumChannels() < 1 || numSamples < 2048 || vocal.hasBeenCleared())
        return result;

    const FiniteChannel channel (vocal);
    const float* samples = channel.samples();
    result.peak = channel.peak();
    // Near silence, below -100 dB of full scale, ends here with the peak already reported.
    if (result.peak < 1e-5f)
        return result;

    const auto counts = detail::countsFor (settings, sampleRate);
    detail::CancelPoll poll (shouldCancel);
    // Takes a stage's return value, so the stage has finished polling before the cancel state is
    // copied into the result.
    const auto stoppedEarly = [&] (bool completed)
    {
        result.cancelled = poll.wasCancelled();
        return ! completed;
    };

    std::vector<float> onset;
    std::vector<int> onsets;
    {
        // The per-frame measurements are needed up to slicing only; the block frees them before
        // scoring.
        detail::Frames frames;
        if (stoppedEarly (detail::measureFrames (samples, numSamples, sampleRate, counts.firstBin, poll, frames)))
            return result;
        if (stoppedEarly (detail::onsetFunction (frames, counts.onsetWindow, poll, onset)))
            return result;

        const float gate = detail::levelGate (settings.thresholdDb, result.peak);
        if (stoppedEarly (detail::pickOnsets (onset, frames, counts, gate, poll, onsets)))
            return result;
        result.onsetCount = (int) onsets.size();
        if (onsets.empty())
            return result;

        if (stoppedEarly (detail::cutSlices (samples, numSamples, sampleRate, frames, onset, onsets,
                                             counts, gate, poll, result.candidates)))
            return result;
    }

    if (result.candidates.empty())
        return result;

    // Scores must come first, as both the key and the choice read them. These last stages take no
    // poll, so a cancel request arriving now goes unnoticed.
    detail::scoreCandidates (result.candidates, sampleRate);
    detail::detectKey (result);
    detail::chooseSlices (result, settings.maxSlices, counts);
    return result;
}

} // namespace chop
