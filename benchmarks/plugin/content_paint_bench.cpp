#include "plugin/ContentTestSupport.h"

#include <benchmark/benchmark.h>

#if JUCE_LINUX
 #include <sched.h>
#endif

// The editor's drawing in the software renderer, on one core, with a real vocal loaded and
// pads, loop and gate rendered: one full paint at the design size and at 1.5 times
// (targets: under 10 ms and under 20 ms), and one 30 Hz tick while the loop previews, which
// should repaint the two strips and nothing else (reported as the share of the 33 ms tick).

namespace
{
struct LoadedEditor
{
    LoadedEditor()
    {
       #if JUCE_LINUX
        // Everything here runs on this thread; pinning keeps the figures those of one core.
        cpu_set_t allowed, first;
        sched_getaffinity (0, sizeof (allowed), &allowed);
        CPU_ZERO (&first);
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
            if (CPU_ISSET (cpu, &allowed))
            {
                CPU_SET (cpu, &first);
                break;
            }
        sched_setaffinity (0, sizeof (first), &first);
       #endif

        ChopZarnEditor::primaryDisplayArea = [] { return std::optional<juce::Rectangle<int>>(); };
        loaded = contenttest::loadAndRender (editor.processor, contenttest::vocalFile ("sung-12s.wav"));
        auto& content = editor.content();
        content.pads[6]->onHover (6);
        editor.processor.setPreview (0);
        content.refreshFromProcessor();
    }

    juce::ScopedJuceInitialiser_GUI juce;
    contenttest::EditorOnProcessor editor;
    bool loaded = false;
};

LoadedEditor& loadedEditor()
{
    static LoadedEditor instance;
    return instance;
}

void fullPaint (benchmark::State& state, float scale)
{
    auto& fixture = loadedEditor();
    if (! fixture.loaded)
    {
        state.SkipWithError ("the vocal did not load");
        return;
    }
    auto& editor = *fixture.editor.editor;
    editor.setSize (juce::roundToInt (960.0f * scale), juce::roundToInt (732.0f * scale));
    juce::Image image (juce::Image::ARGB, editor.getWidth(), editor.getHeight(), true, juce::SoftwareImageType());

    for (auto _ : state)
    {
        juce::Graphics g (image);
        editor.paintEntireComponent (g, false);
        benchmark::ClobberMemory();
    }
    editor.setSize (960, 732);
}

void BM_FullPaintAtDesignSize (benchmark::State& state) { fullPaint (state, 1.0f); }
void BM_FullPaintAtOneAndAHalf (benchmark::State& state) { fullPaint (state, 1.5f); }

void BM_PreviewTick (benchmark::State& state)
{
    auto& fixture = loadedEditor();
    if (! fixture.loaded)
    {
        state.SkipWithError ("the vocal did not load");
        return;
    }
    auto& content = fixture.editor.content();
    auto& repaints = contenttest::recordRepaints (content);
    juce::Image image (juce::Image::ARGB, 960, 732, true, juce::SoftwareImageType());

    size_t areas = 0;
    bool onlyStrips = true;
    for (auto _ : state)
    {
        repaints.areas.clear();
        content.timerCallback();
        areas = repaints.areas.size();
        for (const auto& area : repaints.areas)
        {
            onlyStrips = onlyStrips && (area == content.loopStrip.getBounds() || area == content.gateStrip.getBounds());
            juce::Graphics g (image);
            g.reduceClipRegion (area);
            content.paintEntireComponent (g, false);
        }
        benchmark::ClobberMemory();
    }
    content.setCachedComponentImage (nullptr);

    state.counters["areas"] = (double) areas;
    state.counters["onlyStrips"] = onlyStrips ? 1.0 : 0.0;
    state.counters["tickShare"] = benchmark::Counter ((double) state.iterations() / 30.0,
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
} // namespace

BENCHMARK (BM_FullPaintAtDesignSize)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_FullPaintAtOneAndAHalf)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_PreviewTick)->Unit (benchmark::kMillisecond);
