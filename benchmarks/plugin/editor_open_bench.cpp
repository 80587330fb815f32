#include "plugin/ContentTestSupport.h"

#include <benchmark/benchmark.h>

#include <algorithm>

// Opening the editor as a host does: the editor made on the message thread and painted once at
// the design size, 20 times over. The first opening in a process makes the shared art (timed
// here by letting go of it before each opening); a later one reuses it and should take under
// 50 ms.

namespace
{
struct Instance
{
    Instance() { ChopZarnEditor::primaryDisplayArea = [] { return std::optional<juce::Rectangle<int>>(); }; }

    juce::ScopedJuceInitialiser_GUI juce;
    ChopZarnProcessor processor;
};

Instance& instance()
{
    static Instance one;
    return one;
}

/** Milliseconds to make an editor and paint it once; the editor is closed afterwards, untimed. */
double openOnce (ChopZarnProcessor& processor)
{
    juce::Image image (juce::Image::ARGB, 960, 732, true, juce::SoftwareImageType());
    const double start = juce::Time::getMillisecondCounterHiRes();
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
    {
        juce::Graphics g (image);
        editor->paintEntireComponent (g, false);
    }
    const double elapsed = juce::Time::getMillisecondCounterHiRes() - start;
    processor.editorBeingDeleted (editor.get());
    return elapsed;
}

void timeOpens (benchmark::State& state, const std::function<void()>& beforeEach)
{
    auto& processor = instance().processor;
    openOnce (processor); // every open below is a later one

    double total = 0, longest = 0;
    for (auto _ : state)
    {
        beforeEach();
        const double ms = openOnce (processor);
        state.SetIterationTime (ms / 1000.0);
        total += ms;
        longest = std::max (longest, ms);
    }
    state.counters["mean_ms"] = total / (double) state.iterations();
    state.counters["longest_ms"] = longest;
}

void BM_EditorOpenFirst (benchmark::State& state)
{
    timeOpens (state, [] { EditorArt::forget(); });
}

void BM_EditorOpenLater (benchmark::State& state)
{
    timeOpens (state, [] {});
}
} // namespace

BENCHMARK (BM_EditorOpenFirst)->Iterations (20)->UseManualTime()->Unit (benchmark::kMillisecond);
BENCHMARK (BM_EditorOpenLater)->Iterations (20)->UseManualTime()->Unit (benchmark::kMillisecond);
