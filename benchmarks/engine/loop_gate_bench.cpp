// The engine's share of the loop and gate rebuilds, at 44100 Hz.

#include "BufferUtils.h"
#include "ChopRender.h"
#include "Gate.h"
#include "GateSources.h"
#include "PatternRender.h"
#include "engine/ChopTestSignals.h"

#include <benchmark/benchmark.h>
#include <cmath>
#include <vector>

namespace
{

constexpr double rate = 44100.0;

/** Ten seconds of a sung line: a 220 Hz harmonic tone cut into one 300 ms syllable every
    400 ms, with a little breath noise. Fixed seed. */
juce::AudioBuffer<float> syntheticVocal()
{
    auto samples = choptest::harmonicTone (220.0, (int) (10.0 * rate), rate, 0.6f);
    juce::Random random (5);
    for (size_t i = 0; i < samples.size(); ++i)
    {
        const double inSyllable = std::fmod ((double) i / rate, 0.4);
        const double env = inSyllable < 0.3 ? std::sin (juce::MathConstants<double>::pi * inSyllable / 0.3) : 0.0;
        samples[i] = (float) env * samples[i] + 0.01f * (random.nextFloat() - 0.5f);
    }
    return choptest::monoBuffer (samples);
}

std::vector<chop::Slice> slicesOf (int count)
{
    std::vector<chop::Slice> slices;
    for (int k = 0; k < count; ++k)
    {
        chop::Slice s;
        s.start = (int) (k * 0.4 * rate);
        s.end = s.start + (int) (0.3 * rate);
        s.midiNote = 57.0f;
        s.confidence = 0.9f;
        slices.push_back (s);
    }
    return slices;
}

/** A whole-vocal source at 100 BPM, gated, pumped, normalised and summarised. */
void BM_GateRebuildWholeVocal100Bpm (benchmark::State& state)
{
    const auto vocal = syntheticVocal();
    const double bpm = 100.0;
    const chop::ChopSettings settings; // five semitones up, keep-time
    chop::GateSettings gate;
    gate.steps = chop::gatePreset (chop::FiveCount);

    for (auto _ : state)
    {
        auto source = chop::makeWholeVocal (vocal, rate, 0, 480.0 / bpm, settings);
        auto gated = chop::applyGate (source, bpm, rate, gate);
        chop::applyPump (gated, bpm, rate, 0.5f, 180.0f);
        chop::normalise (gated, -1.0f);
        benchmark::DoNotOptimize (chop::peaksOf (gated, 400));
    }
}
BENCHMARK (BM_GateRebuildWholeVocal100Bpm)->Unit (benchmark::kMillisecond);

/** The gate and the pump alone over two bars at 100 BPM. */
void BM_GateAndPumpTwoBars (benchmark::State& state)
{
    juce::AudioBuffer<float> source (1, (int) (4.8 * rate));
    juce::Random random (9);
    for (int i = 0; i < source.getNumSamples(); ++i)
        source.setSample (0, i, random.nextFloat() - 0.5f);
    chop::GateSettings gate;
    gate.steps = chop::gatePreset (chop::Stutter);

    for (auto _ : state)
    {
        auto gated = chop::applyGate (source, 100.0, rate, gate);
        chop::applyPump (gated, 100.0, rate, 0.5f, 180.0f);
        benchmark::DoNotOptimize (gated.getReadPointer (0));
    }
}
BENCHMARK (BM_GateAndPumpTwoBars)->Unit (benchmark::kMillisecond);

/** One "STUTTER x4" loop at 100 BPM, every hit rendered afresh by the chop chain. */
void BM_LoopStutterX4 (benchmark::State& state)
{
    const auto vocal = syntheticVocal();
    const auto slices = slicesOf (3);
    const chop::ChopSettings settings;
    const auto pattern = chop::builtInPatterns()[1];
    const chop::ChopCallback render = [&] (int pad, float semitones)
    {
        return chop::renderChop (vocal, rate, slices[(size_t) pad], settings, semitones);
    };

    for (auto _ : state)
        benchmark::DoNotOptimize (chop::renderPattern (pattern, 100.0, rate, (int) slices.size(), render));
}
BENCHMARK (BM_LoopStutterX4)->Unit (benchmark::kMillisecond);

} // namespace
