#include "Analysis.h"
#include "PitchDetector.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace chop
{
namespace detail
{

int truncatedCount (double value) noexcept
{
    constexpr double limit = 1073741824.0;
    if (! (value == value))
        return 0;
    return (int) std::clamp (value, -limit, limit);
}

RealFft<double>& PitchDetector::transformOfSize (int size)
{
    int bits = 0;
    while ((1 << bits) < size)
        ++bits;
    if (transforms.size() <= (size_t) bits)
        transforms.resize ((size_t) bits + 1);
    auto& transform = transforms[(size_t) bits];
    if (transform == nullptr)
        transform = std::make_unique<RealFft<double>> (size);
    return *transform;
}

float PitchDetector::detect (const float* samples, int count, double sampleRate, float& confidence)
{
    confidence = 0;
    if (samples == nullptr || count < 512 || ! std::isfinite (sampleRate) || sampleRate <= 0)
        return 0;

    const int minLag = std::max (2, truncatedCount (sampleRate / 1000));
    const int maxLag = std::min (truncatedCount (sampleRate / 70), count / 2);
    if (maxLag <= minLag)
        return 0;

    double sum = 0;
    for (int i = 0; i < count; ++i)
        sum += samples[i];
    const float mean = (float) (sum / count);

    centred.resize ((size_t) count);
    energyBefore.resize ((size_t) count + 1);
    energyBefore[0] = 0;
    for (int i = 0; i < count; ++i)
    {
        const float y = samples[i] - mean;
        centred[(size_t) i] = y;
        energyBefore[(size_t) i + 1] = energyBefore[(size_t) i] + (double) (y * y);
    }

    const double energy = energyBefore[(size_t) count];
    // A window holding a non-finite sample has no meaningful period.
    if (! std::isfinite (energy) || energy < 1e-9)
        return 0;

    // The lag products r(k) = sum of y[l] y[l + k] for all lags at once, as the inverse transform
    // of the power spectrum. Zero padding to count + maxLag keeps the circular wrap out of the
    // lags in use; double precision keeps the result as exact as the direct sums.
    long long needed = (long long) count + maxLag, size = 4;
    while (size < needed)
        size *= 2;
    if (size > (1LL << 30))
        throw std::bad_alloc(); // a window of hundreds of millions of samples: out of reach, as out of memory
    auto& transform = transformOfSize ((int) size);
    padded.assign ((size_t) size, 0.0);
    std::copy (centred.begin(), centred.end(), padded.begin());
    spectrumRe.resize ((size_t) size / 2 + 1);
    spectrumIm.resize ((size_t) size / 2 + 1);
    lagProducts.resize ((size_t) size);
    transform.forward (padded.data(), spectrumRe.data(), spectrumIm.data());
    for (size_t k = 0; k < spectrumRe.size(); ++k)
    {
        spectrumRe[k] = spectrumRe[k] * spectrumRe[k] + spectrumIm[k] * spectrumIm[k];
        spectrumIm[k] = 0;
    }
    transform.inverse (spectrumRe.data(), spectrumIm.data(), lagProducts.data());

    values.assign ((size_t) maxLag + 1, 0.0f);
    float best = 0;
    for (int k = minLag; k <= maxLag; ++k)
    {
        // m(k) = sum over l < count - k of y[l]^2 + y[l + k]^2
        const double m = energyBefore[(size_t) (count - k)] + (energy - energyBefore[(size_t) k]);
        const float v = m > 0 ? (float) (2.0 * lagProducts[(size_t) k] / m) : 0.0f;
        values[(size_t) k] = v;
        best = std::max (best, v);
    }

    if (best < 0.3f)
    {
        confidence = best;
        return 0;
    }

    const float strongEnough = 0.85f * best;
    for (int k = minLag + 1; k <= maxLag - 1; ++k)
    {
        const float a = values[(size_t) k - 1], b = values[(size_t) k], c = values[(size_t) k + 1];
        if (b >= strongEnough && b > a && b >= c)
        {
            const float d = a - 2 * b + c;
            const float offset = std::abs (d) > 1e-6f ? std::clamp (0.5f * (a - c) / d, -0.5f, 0.5f) : 0.0f;
            confidence = std::clamp (b, 0.0f, 1.0f);
            return (float) sampleRate / ((float) k + offset);
        }
    }
    return 0;
}

} // namespace detail

float detectPitchHz (const float* samples, int count, double sampleRate, float& confidence)
{
    detail::PitchDetector detector;
    return detector.detect (samples, count, sampleRate, confidence);
}

int snapToZeroCrossing (const float* samples, int count, int position, int radius)
{
    if (samples == nullptr || count <= 0)
        return 0;

    position = std::clamp (position, 0, count - 1);
    if (radius < 0)
        return position;

    const auto crossesAt = [samples] (int p)
    {
        const float before = samples[p - 1], here = samples[p];
        return (before <= 0 && here > 0) || (before >= 0 && here < 0);
    };

    // Beyond max (position, count - position) neither side has a sample left to test.
    const int reach = std::min (radius, std::max (position, count - position));
    for (int d = 0; d <= reach; ++d)
    {
        const int earlier = position - d;
        if (earlier > 0 && earlier < count && crossesAt (earlier))
            return earlier;
        const int later = position + d;
        if (d > 0 && later > 0 && later < count && crossesAt (later))
            return later;
    }
    return position;
}

} // namespace chop
