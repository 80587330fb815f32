#include "ChopZarnProcessor.h"
#include "ResultStrip.h"

#include <benchmark/benchmark.h>

// One paint of the loop strip at its design size, 274 x 212, showing a loop rendered from a
// real sung take with the preview's playhead on it, through the software renderer on one
// core. The content repaints it 30 times a second during a preview: it should stay under 1 ms.

namespace
{

struct RenderedLoop
{
    RenderedLoop()
    {
        const juce::File take (juce::String (PELLORAN_VOCALS_DIR) + "/sung-12s.wav");
        if (! processor.loadVocal (take))
            return;

        // The analysis runs on its thread; the processor's timer takes it over and renders.
        const auto end = juce::Time::getMillisecondCounter() + 120000;
        while (processor.loop.audio == nullptr && juce::Time::getMillisecondCounter() < end)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (20);

        processor.previewMode = 0;
        processor.previewLen = 1000;
        processor.previewPos = 420;
        strip.setSize (274, 212);
    }

    juce::ScopedJuceInitialiser_GUI juce;
    ChopZarnProcessor processor;
    ResultStrip strip { processor, 0 };
    juce::Image image { juce::Image::ARGB, 274, 212, true, juce::SoftwareImageType() };
};

RenderedLoop& renderedLoop()
{
    static RenderedLoop instance;
    return instance;
}

void ResultStripPaint (benchmark::State& state)
{
    auto& fixture = renderedLoop();
    if (fixture.processor.loop.audio == nullptr)
    {
        state.SkipWithError ("the sung take did not load or render");
        return;
    }

    for (auto _ : state)
    {
        juce::Graphics g (fixture.image);
        fixture.strip.paint (g);
    }
    benchmark::DoNotOptimize (fixture.image.getPixelAt (137, 106));
}

} // namespace

BENCHMARK (ResultStripPaint)->Unit (benchmark::kMicrosecond);
