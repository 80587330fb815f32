#include "ChopZarnProcessor.h"
#include "fixtures/VocalFixture.h"

#include <benchmark/benchmark.h>

#if JUCE_LINUX
 #include <sched.h>
#endif

// The full pad rebuild: sixteen keep-time chops at the default parameters from a
// 20 s take at 44.1 kHz. Target: at most 250 ms on one core. The rebuild renders the
// chops side by side on the cores the process may use, so it is measured pinned to
// one core, to two (a small CI machine) and with every core.

namespace
{
struct SixteenSliceTake
{
    SixteenSliceTake()
    {
        fixtures::VocalStyle style;
        style.sampleRate = 44100.0;
        auto take = fixtures::makeVocalLasting (20.0, { 57.0f, 60.0f, 62.0f, 64.0f, 67.0f, 64.0f, 62.0f, 60.0f }, style);
        processor.sourceRate = take.sampleRate;
        processor.source = std::make_shared<const juce::AudioBuffer<float>> (std::move (take.audio));
        processor.analysis = chop::analyse (*processor.source, processor.sourceRate, {}, {});
    }

    juce::ScopedJuceInitialiser_GUI juce;
    ChopZarnProcessor processor;
};

SixteenSliceTake& take()
{
    static SixteenSliceTake instance;
    return instance;
}

#if JUCE_LINUX
/** Restricts this thread, and the helper threads it starts, to the first `cores` allowed cores. */
struct PinnedToCores
{
    explicit PinnedToCores (int cores)
    {
        sched_getaffinity (0, sizeof (previous), &previous);
        cpu_set_t chosen;
        CPU_ZERO (&chosen);
        for (int cpu = 0; cpu < CPU_SETSIZE && CPU_COUNT (&chosen) < cores; ++cpu)
            if (CPU_ISSET (cpu, &previous))
                CPU_SET (cpu, &chosen);
        sched_setaffinity (0, sizeof (chosen), &chosen);
    }
    ~PinnedToCores() { sched_setaffinity (0, sizeof (previous), &previous); }

    cpu_set_t previous;
};
#endif

/** Argument: the number of cores to pin to, 0 for all. */
void PadRebuild (benchmark::State& state)
{
    auto& p = take().processor;
    const int cores = (int) state.range (0);
#if JUCE_LINUX
    std::unique_ptr<PinnedToCores> pin (cores > 0 ? new PinnedToCores (cores) : nullptr);
#else
    if (cores > 0)
    {
        state.SkipWithError ("pinning to cores is only done on Linux");
        return;
    }
#endif
    for (auto _ : state)
    {
        p.rebuildPads();
        p.sweepGraveyard();
    }
    state.counters["pads"] = p.getNumValidPads();
}
} // namespace

BENCHMARK (PadRebuild)->ArgName ("cores")->Arg (1)->Arg (2)->Arg (0)->Unit (benchmark::kMillisecond)->UseRealTime()->MinTime (2.0);
