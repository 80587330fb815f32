/*
 * Finds the frames where new sounds begin. measureFrames reduces the signal to a level, a spectral
 * flux and a centroid per frame; onsetFunction merges level rise and flux into one curve between 0
 * and 1; pickOnsets keeps the peaks of that curve that stand out from their surroundings, are loud
 * enough and lie far enough apart. Onsets are frame indices, not samples. The three stages poll
 * for cancellation and return false when it is requested, which leaves their output incomplete.
 */
#include "AnalysisStages.h"
#include "RealFft.h"

#include <algorithm>
#include <cmath>

namespace chop::detail
{
namespace
{
constexpr int lastBin = frameSize / 2;
// This is 3/8 of 1024 and must follow frameSize. Dividing the windowed energy by it undoes the
// window's loss, so a constant signal of 0.5 measures as level 0.5.
constexpr double windowPower = 384.0; // sum of the squared periodic Hann window of 1024 points

/** The largest value over [u - radius, u + radius] (clipped to the list) for every u, in one pass. */
std::vector<float> slidingMaximum (const std::vector<float>& values, int radius)
{
    // A new value evicts smaller or equal ones before it, since they can no longer be a maximum;
    // the head is then the answer. Each index enters once and leaves at most once, so the cost is
    // linear. With radius 1, the values 1, 3, 2 give 3, 3, 3.
    const int count = (int) values.size();
    std::vector<float> result ((size_t) count);
    std::vector<int> candidates ((size_t) count); // indices with decreasing values, as a queue
    int head = 0, tail = 0, next = 0;

    for (int u = 0; u < count; ++u)
    {
        const int last = (int) std::min ((long long) u + radius, (long long) count - 1);
        for (; next <= last; ++next)
        {
            while (tail > head && values[(size_t) candidates[(size_t) tail - 1]] <= values[(size_t) next])
                --tail;
            candidates[(size_t) tail++] = next;
        }
        while ((long long) candidates[(size_t) head] < (long long) u - radius)
            ++head;
        result[(size_t) u] = values[(size_t) candidates[(size_t) head]];
    }
    return result;
}

/** Sum in double of float terms, with four running partial sums to keep the adds independent. */
template <typename Term>
double sumOf (int from, int to, Term term) noexcept
{
    double s0 = 0, s1 = 0, s2 = 0, s3 = 0;
    int k = from;
    for (; k + 3 < to; k += 4)
    {
        s0 += term (k);
        s1 += term (k + 1);
        s2 += term (k + 2);
        s3 += term (k + 3);
    }
    for (; k < to; ++k)
        s0 += term (k);
    return (s0 + s1) + (s2 + s3);
}
} // namespace

int frameCountOf (int numSamples) noexcept
{
    // Only whole frames count: frameSize samples give 1, and a tail shorter than a hop is left
    // out.
    return numSamples < frameSize ? 0 : (numSamples - frameSize) / frameHop + 1;
}

bool measureFrames (const float* samples, int numSamples, double sampleRate, int firstBin,
                    CancelPoll& poll, Frames& frames)
{
    const int count = frameCountOf (numSamples);
    frames.flux.assign ((size_t) count, 0.0f);
    frames.level.assign ((size_t) count, 0.0f);
    frames.centroidHz.assign ((size_t) count, 0.0f);

    std::vector<float> window (frameSize), windowed (frameSize);
    std::vector<float> re (lastBin + 1), im (lastBin + 1), magnitude (lastBin + 1);
    // Starting from zeros, the first frame's flux is measured against silence, so a sound already
    // running at sample 0 shows up as a rise.
    std::vector<float> previousLog (lastBin + 1, 0.0f);
    RealFft<float> fft (frameSize);

    for (int i = 0; i < frameSize; ++i)
        window[(size_t) i] = 0.5f - 0.5f * std::cos (2.0f * juce::MathConstants<float>::pi * (float) i / (float) frameSize);

    // With firstBin above lastBin only the level is measured; flux and centroid stay 0.
    const bool spectral = firstBin <= lastBin;
    const double binHz = sampleRate / frameSize;

    for (int f = 0; f < count; ++f)
    {
        if (f % 256 == 0 && poll())
            return false;

        const float* frame = samples + (size_t) f * frameHop;
        for (int i = 0; i < frameSize; ++i)
            windowed[(size_t) i] = frame[i] * window[(size_t) i];
        const double energy = sumOf (0, frameSize, [&] (int i)
                                     { return (double) windowed[(size_t) i] * (double) windowed[(size_t) i]; });
        frames.level[(size_t) f] = (float) std::sqrt (energy / windowPower);

        if (! spectral)
            continue;

        fft.forward (windowed.data(), re.data(), im.data());
        for (int k = firstBin; k <= lastBin; ++k)
            magnitude[(size_t) k] = std::sqrt (re[(size_t) k] * re[(size_t) k] + im[(size_t) k] * im[(size_t) k]) / (float) frameSize;

        // The term also updates previousLog. That works with sumOf because it visits each bin
        // exactly once and no bin depends on another.
        frames.flux[(size_t) f] = (float) sumOf (firstBin, lastBin + 1, [&] (int k)
        {
            const float logMagnitude = std::log (1.0f + 20.0f * magnitude[(size_t) k]);
            const float rise = std::max (0.0f, logMagnitude - previousLog[(size_t) k]);
            previousLog[(size_t) k] = logMagnitude;
            return (double) rise;
        });

        const double weighted = sumOf (firstBin, lastBin + 1, [&] (int k) { return (double) k * binHz * magnitude[(size_t) k]; });
        const double total = sumOf (firstBin, lastBin + 1, [&] (int k) { return (double) magnitude[(size_t) k]; });
        frames.centroidHz[(size_t) f] = total > 1e-9 ? (float) (weighted / total) : 0.0f;
    }

    return ! poll();
}

bool onsetFunction (const Frames& frames, int onsetWindow, CancelPoll& poll, std::vector<float>& onset)
{
    const int count = frames.count();
    onset.assign ((size_t) count, 0.0f);
    if (count == 0)
        return ! poll();

    // The small floors keep the divisions below away from 0 when the input is silent.
    const float maxFlux = std::max (1e-9f, *std::max_element (frames.flux.begin(), frames.flux.end()));
    const float maxLevel = std::max (1e-9f, *std::max_element (frames.level.begin(), frames.level.end()));
    const auto localFlux = slidingMaximum (frames.flux, onsetWindow);
    const auto localLevel = slidingMaximum (frames.level, onsetWindow);

    for (int u = 0; u < count; ++u)
    {
        if (u % 1024 == 0 && poll())
            return false;

        const size_t i = (size_t) u;
        const float rise = u < 2 ? 0.0f : 2.0f * std::max (0.0f, frames.level[i] - frames.level[i - 2]);
        // Each half is relative to its local maximum, but never to less than a tenth of the global
        // one, so quiet passages are not blown up. With maxLevel 0.5, a local maximum of 0.02 and
        // rise 0.03, the divisor is 0.05 and the level half is 0.6.
        onset[i] = 0.5f * (std::min (1.0f, rise / std::max (0.1f * maxLevel, localLevel[i]))
                           + frames.flux[i] / std::max (0.1f * maxFlux, localFlux[i]));
    }
    return true;
}

float levelGate (float thresholdDb, float peak) noexcept
{
    // At -100 dB or below the gate is 0 and rejects nothing; -20 dB with peak 0.8 gives 0.08.
    return thresholdDb > -100.0f ? std::pow (10.0f, thresholdDb / 20.0f) * peak : 0.0f;
}

bool pickOnsets (const std::vector<float>& onset, const Frames& frames, const AnalysisCounts& counts,
                 float gate, CancelPoll& poll, std::vector<int>& onsets)
{
    const int count = (int) onset.size();
    const int lookBack = counts.thresholdWindow;
    const int lookAhead = lookBack / 4;

    std::vector<double> onsetBefore ((size_t) count + 1, 0.0); // running sums for the threshold's mean
    for (int u = 0; u < count; ++u)
        onsetBefore[(size_t) u + 1] = onsetBefore[(size_t) u] + onset[(size_t) u];

    // The margins keep the two neighbours on either side inside the list; fewer than five frames
    // yield no onsets.
    for (int u = 2; u <= count - 3; ++u)
    {
        if (u % 1024 == 0 && poll())
            return false;

        const float here = onset[(size_t) u];
        if (here < onset[(size_t) u - 1] || here < onset[(size_t) u + 1]
            || here < onset[(size_t) u - 2] || here < onset[(size_t) u + 2])
            continue;

        const int from = std::max (0, u - lookBack);
        const int to = (int) std::min ((long long) u + lookAhead, (long long) count - 1);
        const double mean = (onsetBefore[(size_t) to + 1] - onsetBefore[(size_t) from]) / (to - from + 1);
        // A mean of 0.2 demands at least 0.35; the constant 0.05 rejects ripples where the curve
        // is almost flat.
        if (here < 1.5 * mean + 0.05)
            continue;

        // The level may still be climbing at the peak, so up to six frames from u on are searched.
        float loudest = 0;
        for (int f = u; f < std::min (u + 6, count); ++f)
            loudest = std::max (loudest, frames.level[(size_t) f]);
        if (loudest < gate)
            continue;

        // Within the gap the stronger peak wins, and the gap then counts from it. With gapFrames
        // 10 and peaks of 0.5 at 100, 0.8 at 106 and 0.6 at 112, only 106 remains. On a tie the
        // earlier one stays.
        if (onsets.empty() || u - onsets.back() >= counts.gapFrames)
            onsets.push_back (u);
        else if (here > onset[(size_t) onsets.back()])
            onsets.back() = u;
    }
    return true;
}

} // namespace chop::detail
