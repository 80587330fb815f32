/*
 * Times the loop and gate rebuilds of one processor, together and then each alone, so that a slow
 * combined figure can be traced to its half. All three benchmarks share a single prepared take.
 */
#include "ChopZarnProcessor.h"
#include "fixtures/VocalFixture.h"

#include <benchmark/benchmark.h>

// One loop rebuild and one gate rebuild at the default parameters, on a 20 s take
// analysed and turned into pads beforehand; together they should stay within 150 ms.

namespace
{

struct AnalysedTake
{
    AnalysedTake()
    {
        auto take = fixtures::makeVocalLasting (20.0, { 57.0f, 60.0f, 62.0f, 64.0f, 67.0f, 64.0f, 62.0f, 60.0f });
        processor.sourceRate = take.sampleRate;
        processor.source = std::make_shared<const juce::AudioBuffer<float>> (std::move (take.audio));
        processor.analysis = chop::analyse (*processor.source, processor.sourceRate, {}, {});
        processor.rebuildPads();
    }

    // Declared before the processor so that JUCE is initialised before it is constructed and shut
    // down only after it is destroyed.
    juce::ScopedJuceInitialiser_GUI juce;
    ChopZarnProcessor processor;
};

AnalysedTake& take()
{
    // Built on the first call, which each benchmark makes before its timed loop, so synthesis and
    // analysis are not measured or repeated when the library reruns a function with more
    // iterations.
    static AnalysedTake instance;
    return instance;
}

void LoopAndGateRebuild (benchmark::State& state)
{
    auto& p = take().processor;
    for (auto _ : state)
    {
        p.rebuildLoop();
        p.rebuildGate();
        // Within the timed loop, so its cost counts towards the result.
        p.sweepGraveyard();
    }
    state.counters["pads"] = p.getNumValidPads();
}

void LoopRebuild (benchmark::State& state)
{
    auto& p = take().processor;
    for (auto _ : state)
    {
        p.rebuildLoop();
        p.sweepGraveyard();
    }
}

void GateRebuild (benchmark::State& state)
{
    auto& p = take().processor;
    for (auto _ : state)
    {
        p.rebuildGate();
        p.sweepGraveyard();
    }
}

BENCHMARK (LoopAndGateRebuild)->Unit (benchmark::kMillisecond);
BENCHMARK (LoopRebuild)->Unit (benchmark::kMillisecond);
BENCHMARK (GateRebuild)->Unit (benchmark::kMillisecond);

} // namespace
