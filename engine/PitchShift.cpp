#include "PitchShift.h"
#include "RenderOps.h"

#include <rubberband/RubberBandStretcher.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace chop::detail
{
namespace
{

using Stretcher = RubberBand::RubberBandStretcher;

// Real-time mode gives a fixed, known start delay that we can compensate exactly.
// High consistency keeps onsets in place and keeps very short chops at large
// up-shifts from coming out silent. The finer engine is the one that is in tune.
constexpr Stretcher::Options keepTimeOptions = Stretcher::OptionProcessRealTime
                                             | Stretcher::OptionEngineFiner
                                             | Stretcher::OptionPitchHighConsistency
                                             | Stretcher::OptionThreadingNever;

// Whole blocks go in with output retrieved between them: one large process
// call silently drops output beyond 65,536 samples.
constexpr int blockSize = 512;

std::unique_ptr<Stretcher> makeStretcher (double sampleRate, double pitchScale)
{
    auto stretcher = std::make_unique<Stretcher> ((size_t) sampleRate, 1, keepTimeOptions, 1.0, pitchScale);
    stretcher->setMaxProcessSize (blockSize);
    return stretcher;
}

} // namespace

int keepTimeEngineVersion()
{
    return makeStretcher (44100.0, 1.0)->getEngineVersion();
}

std::vector<float> pitchKeepTime (const float* input, int n, double sampleRate, float semitones,
                                  const std::function<bool()>& shouldStop)
{
    if (n < 1)
        return {};

    // A shift too small to hear is no shift; a sample rate below 1 Hz cannot be
    // handed to the stretcher, which takes it as a whole number.
    if (! (std::abs (semitones) >= 0.01f) || ! std::isfinite (semitones) || ! (sampleRate >= 1.0))
        return std::vector<float> (input, input + n);

    std::vector<float> out ((size_t) n, 0.0f);

    auto stretcher = makeStretcher (sampleRate, std::pow (2.0, (double) semitones / 12.0));
    jassert (stretcher->getEngineVersion() == 3);

    // Leading zeros let the stretcher settle before the first real sample; the
    // start delay is then dropped from the output so timing matches the input.
    const auto startPad = (long long) stretcher->getPreferredStartPad();
    const auto startDelay = (long long) stretcher->getStartDelay();
    const long long inputTotal = startPad + n;
    const long long wanted = startDelay + n;

    std::vector<float> inBlock ((size_t) blockSize, 0.0f);
    std::vector<float> outBlock ((size_t) blockSize * 4, 0.0f);
    float* inChannel = inBlock.data();
    float* outChannel = outBlock.data();

    long long fed = 0;       // samples of the padded input handed over so far
    long long received = 0;  // output samples retrieved so far, start delay included

    auto collect = [&]
    {
        for (;;)
        {
            const int available = stretcher->available();
            if (available <= 0)
                return;
            const auto got = (long long) stretcher->retrieve (&outChannel, (size_t) std::min (available, (int) outBlock.size()));
            if (got <= 0)
                return;
            // Keep only what falls inside [startDelay, startDelay + n).
            const long long from = std::max (received, startDelay);
            const long long to = std::min (received + got, wanted);
            for (long long k = from; k < to; ++k)
                out[(size_t) (k - startDelay)] = outBlock[(size_t) (k - received)];
            received += got;
        }
    };

    // After the input, zeros flush the stretcher's pipeline until n samples are
    // out. The bound only guards against a stretcher that stops producing; what
    // it never delivered stays silent.
    const long long flushLimit = inputTotal + startDelay + 64LL * blockSize + (long long) sampleRate;

    while (received < wanted && fed < flushLimit)
    {
        if (shouldStop && shouldStop())
            break;
        for (int k = 0; k < blockSize; ++k)
        {
            const long long pos = fed + k - startPad;
            inBlock[(size_t) k] = (pos >= 0 && pos < n) ? input[pos] : 0.0f;
        }
        const float* const* channels = &inChannel;
        stretcher->process (channels, (size_t) blockSize, false);
        fed += blockSize;
        collect();
    }
    return out;
}

std::vector<float> pitchVarispeed (const float* input, int n, double ratio, int m)
{
    std::vector<float> out ((size_t) std::max (0, m), 0.0f);
    for (int l = 0; l < m; ++l)
    {
        const double p = l * ratio;
        if (! (p >= 0.0 && p < (double) (n - 1)))
            break; // the rest stays silent
        const int i = (int) p;
        const float f = (float) (p - i);
        const float x0 = input[std::max (i, 1) - 1];
        const float x1 = input[i];
        const float x2 = input[i + 1];
        const float x3 = input[std::min (i + 2, n - 1)];
        out[(size_t) l] = 0.5f * (2.0f * x1 + (x2 - x0) * f
                                  + (2.0f * x0 - 5.0f * x1 + 4.0f * x2 - x3) * f * f
                                  + (3.0f * x1 - x0 - 3.0f * x2 + x3) * f * f * f);
    }
    return out;
}

} // namespace chop::detail
