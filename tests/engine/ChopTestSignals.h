#pragma once

// Signals and measurements shared by the chop tests.

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace choptest
{

constexpr double twoPi = 6.283185307179586;

/** A harmonic tone: five partials at 1/k amplitude, peak about `level`. */
inline std::vector<float> harmonicTone (double hz, int count, double sampleRate, float level = 0.5f)
{
    std::vector<float> out ((size_t) count);
    for (int i = 0; i < count; ++i)
    {
        double v = 0;
        for (int k = 1; k <= 5; ++k)
            v += std::sin (twoPi * hz * k * i / sampleRate) / k;
        out[(size_t) i] = (float) (level * v / 1.7);
    }
    return out;
}

inline std::vector<float> sine (double hz, int count, double sampleRate, float level)
{
    std::vector<float> out ((size_t) count);
    for (int i = 0; i < count; ++i)
        out[(size_t) i] = (float) (level * std::sin (twoPi * hz * i / sampleRate));
    return out;
}

/** A mono source buffer holding the samples. */
inline juce::AudioBuffer<float> monoBuffer (const std::vector<float>& samples)
{
    juce::AudioBuffer<float> b (1, (int) samples.size());
    std::copy (samples.begin(), samples.end(), b.getWritePointer (0));
    return b;
}

inline double rms (const float* x, int count)
{
    double sum = 0;
    for (int i = 0; i < count; ++i)
        sum += (double) x[i] * x[i];
    return count > 0 ? std::sqrt (sum / count) : 0.0;
}

inline float absPeak (const float* x, int count)
{
    float peak = 0;
    for (int i = 0; i < count; ++i)
        peak = std::max (peak, std::abs (x[i]));
    return peak;
}

inline float absPeak (const juce::AudioBuffer<float>& b)
{
    float peak = 0;
    for (int ch = 0; ch < b.getNumChannels(); ++ch)
        peak = std::max (peak, absPeak (b.getReadPointer (ch), b.getNumSamples()));
    return peak;
}

/** Where a sound starts: the centre of the first 1 ms window whose RMS reaches
    half of `steadyRms`; -1 when none does. Half the level is what the ear takes
    as the attack, and it is not fooled by a faint pre-echo. */
inline int onsetIndex (const float* x, int count, double sampleRate, double steadyRms)
{
    const int window = std::max (1, (int) (0.001 * sampleRate));
    for (int i = 0; i + window <= count; ++i)
        if (rms (x + i, window) >= 0.5 * steadyRms)
            return i + window / 2;
    return -1;
}

inline double centsBetween (double hz, double referenceHz)
{
    return 1200.0 * std::log2 (hz / referenceHz);
}

/** Fundamental of a steady periodic window in Hz (0 when none), from the
    normalised square difference. The first period found is refined on the
    furthest multiple of it that the window holds, which makes the reading
    accurate to well under a cent. */
inline double estimatePitchHz (const float* x, int count, double sampleRate,
                               double minHz = 60.0, double maxHz = 1500.0)
{
    const int maxLag = count / 2;
    if (maxLag < 4)
        return 0;

    std::vector<double> nsdf ((size_t) maxLag + 2, 0.0);
    for (int k = 1; k <= maxLag + 1 && k < count; ++k)
    {
        double r = 0, m = 0;
        for (int i = 0; i + k < count; ++i)
        {
            r += (double) x[i] * x[i + k];
            m += (double) x[i] * x[i] + (double) x[i + k] * x[i + k];
        }
        nsdf[(size_t) k] = m > 0 ? 2 * r / m : 0;
    }

    const int lo = std::max (2, (int) (sampleRate / maxHz));
    const int hi = std::min (maxLag, (int) (sampleRate / minHz));
    double best = 0;
    for (int k = lo; k <= hi; ++k)
        best = std::max (best, nsdf[(size_t) k]);
    if (best < 0.5)
        return 0;

    auto peakNear = [&] (int centre, int radius) -> double
    {
        int k = -1;
        for (int j = std::max (1, centre - radius); j <= std::min (maxLag, centre + radius); ++j)
            if (k < 0 || nsdf[(size_t) j] > nsdf[(size_t) k])
                k = j;
        const double a = nsdf[(size_t) k - 1], b = nsdf[(size_t) k], c = nsdf[(size_t) k + 1];
        const double d = a - 2 * b + c;
        return k + (std::abs (d) > 1e-12 ? 0.5 * (a - c) / d : 0.0);
    };

    int period = -1;
    for (int k = lo + 1; k < hi; ++k)
        if (nsdf[(size_t) k] >= 0.9 * best && nsdf[(size_t) k] > nsdf[(size_t) k - 1] && nsdf[(size_t) k] >= nsdf[(size_t) k + 1])
        {
            period = k;
            break;
        }
    if (period < 0)
        return 0;

    const double coarse = peakNear (period, 1);
    const int multiple = std::max (1, (int) ((maxLag - 2) / coarse));
    const double fine = peakNear ((int) std::lround (coarse * multiple), 2 + multiple / 4) / multiple;
    return sampleRate / fine;
}

} // namespace choptest
