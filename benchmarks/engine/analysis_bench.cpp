// Analysis of a long take: the whole of chop::analyse on ten minutes of vocal-like audio at
// 48 kHz, the longest vocal the plug-in accepts. Goal: at most 3 s on one core.

#include "Analysis.h"
#include "fixtures/VocalFixture.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>

namespace
{
const fixtures::Vocal& tenMinuteTake()
{
    static const fixtures::Vocal take = []
    {
        fixtures::VocalStyle style;
        style.sampleRate = 48000.0;
        style.timingJitter = 0.35;
        style.levelJitter = 0.5f;
        // A minor phrase over an octave and a half, as a topline would wander.
        const std::vector<float> melody { 57, 60, 64, 62, 60, 59, 57, 64, 65, 64, 62, 60, 67, 69, 72, 71, 69, 64, 62, 57 };
        return fixtures::makeVocalLasting (600.0, melody, style);
    }();
    return take;
}

chop::AnalysisSettings processorSettings()
{
    chop::AnalysisSettings settings;
    settings.maxSlices = 16;
    settings.minSliceMs = 90;
    settings.maxSliceMs = 450;
    settings.minGapMs = 70;
    settings.thresholdDb = -38;
    return settings;
}

void analyseTenMinutes (benchmark::State& state)
{
    const auto& take = tenMinuteTake();
    chop::Analysis result;
    for (auto _ : state)
    {
        result = chop::analyse (take.audio, take.sampleRate, processorSettings(), {});
        benchmark::DoNotOptimize (result);
    }
    const double seconds = take.audio.getNumSamples() / take.sampleRate;
    state.counters["audio_s"] = seconds;
    state.counters["onsets"] = result.onsetCount;
    state.counters["candidates"] = (double) result.candidates.size();
    state.counters["x_realtime"] = benchmark::Counter (seconds * (double) state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK (analyseTenMinutes)->Unit (benchmark::kMillisecond)->UseRealTime()->Iterations (3);

using Clock = std::chrono::steady_clock;

double msSince (Clock::time_point then) { return std::chrono::duration<double, std::milli> (Clock::now() - then).count(); }

// How late a cancellation can land: the longest stretch without a poll, including the
// unpolled stretch from the last poll to the return. A request is seen at the next poll.
void cancellationLatency (benchmark::State& state)
{
    const auto& take = tenMinuteTake();
    double worstMs = 0;
    for (auto _ : state)
    {
        auto last = Clock::now();
        const std::function<bool()> poll = [&]
        {
            worstMs = std::max (worstMs, msSince (last));
            last = Clock::now();
            return false;
        };
        benchmark::DoNotOptimize (chop::analyse (take.audio, take.sampleRate, processorSettings(), poll));
        worstMs = std::max (worstMs, msSince (last));
    }
    state.counters["worst_poll_gap_ms"] = worstMs;
}
BENCHMARK (cancellationLatency)->Unit (benchmark::kMillisecond)->UseRealTime()->Iterations (2);

// The reaction itself: the callback turns true after the given time (in the spectrum pass,
// the onset passes, slicing) and the call must come back at once.
void cancelledAfter (benchmark::State& state)
{
    const auto& take = tenMinuteTake();
    double worstMs = 0;
    for (auto _ : state)
    {
        const auto cancelAt = Clock::now() + std::chrono::milliseconds (state.range (0));
        const std::function<bool()> poll = [&] { return Clock::now() >= cancelAt; };
        const auto result = chop::analyse (take.audio, take.sampleRate, processorSettings(), poll);
        worstMs = std::max (worstMs, msSince (cancelAt));
        if (! result.cancelled)
            state.SkipWithError ("the analysis finished before the cancellation");
    }
    state.counters["returned_after_ms"] = worstMs;
}
BENCHMARK (cancelledAfter)->Arg (200)->Arg (700)->Arg (1000)->Unit (benchmark::kMillisecond)->UseRealTime()->Iterations (3);
} // namespace
