#include "ChopRender.h"
#include "RenderOps.h"
#include "engine/ChopTestSignals.h"

#include <benchmark/benchmark.h>

namespace
{

constexpr double rate = 44100.0;

/** Two seconds of a sung-like tone: a 196 Hz harmonic tone with a little breath noise. */
const juce::AudioBuffer<float>& vocalLike()
{
    static const auto source = []
    {
        auto samples = choptest::harmonicTone (196.0, (int) (2 * rate), rate, 0.6f);
        juce::Random random (20240611);
        for (auto& s : samples)
            s += 0.02f * (random.nextFloat() * 2.0f - 1.0f);
        return choptest::monoBuffer (samples);
    }();
    return source;
}

void renderKeepTime (benchmark::State& state, double sliceMs, float lengthMs)
{
    chop::Slice slice;
    slice.start = 4410;
    slice.end = slice.start + (int) (sliceMs * 0.001 * rate);
    slice.midiNote = 55.0f;
    chop::ChopSettings settings; // keep-time, +5 semitones
    settings.lengthMs = lengthMs;
    for (auto _ : state)
        benchmark::DoNotOptimize (chop::renderChop (vocalLike(), rate, slice, settings, 0.0f));
}

/** A whole 550 ms slice, shifted keep-time. */
void BM_RenderChopKeepTime550ms (benchmark::State& state) { renderKeepTime (state, 550.0, 550.0f); }

/** A 220 ms slice with every setting at its default. */
void BM_RenderChopKeepTimeDefault220ms (benchmark::State& state) { renderKeepTime (state, 220.0, 220.0f); }

/** The shifter alone on 550 ms. */
void BM_PitchKeepTime550ms (benchmark::State& state)
{
    const int n = (int) (0.55 * rate);
    for (auto _ : state)
        benchmark::DoNotOptimize (chop::detail::pitchKeepTime (vocalLike().getReadPointer (0), n, rate, 5.0f));
}

} // namespace

BENCHMARK (BM_RenderChopKeepTime550ms)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_RenderChopKeepTimeDefault220ms)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_PitchKeepTime550ms)->Unit (benchmark::kMillisecond);
