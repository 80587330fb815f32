#include "BufferUtils.h"
#include "ChopZarnProcessor.h"
#include "PadComponent.h"
#include "VocalStrip.h"
#include "fixtures/VocalFixture.h"

#include <benchmark/benchmark.h>

#include <cmath>

// One paint of the vocal strip (a ten-minute take with sixteen slices, one highlighted,
// the status line measured and laid out) and of one pad tile, each at its design size
// into a software image. Targets: strip under 2 ms, tile under 0.5 ms. The software
// renderer paints on the calling thread alone, so this is one core's work. Also measured
// with the window enlarged, where the editor draws every component scaled.

namespace
{
struct TenMinuteTake
{
    TenMinuteTake()
    {
        auto take = fixtures::makeVocalLasting (600.0, { 57.0f, 60.0f, 64.0f, 62.0f });
        processor.sourceRate = take.sampleRate;
        processor.source = std::make_shared<const juce::AudioBuffer<float>> (std::move (take.audio));
        processor.sourcePeaks = chop::peaksOf (*processor.source, 600);
        processor.vocalName = "ten minute take";

        // Sixteen syllables spread over the whole take, as the analysis would pick them.
        const auto& starts = take.syllableStarts;
        for (size_t i = 0; i < 16; ++i)
        {
            const size_t s = i * (starts.size() - 1) / 15;
            chop::Slice slice;
            slice.start = starts[s];
            slice.end = take.vowelEnds[s];
            processor.analysis.slices.push_back (slice);
        }
        processor.analysis.onsetCount = (int) starts.size();
        processor.analysis.key = 0;

        auto& pad = processor.pads[0];
        pad.audio = std::make_shared<const juce::AudioBuffer<float>> (2, 24000);
        pad.peaks = chop::peaksOf (*processor.source, 48);
        pad.note = 61.0f;
        pad.valid = true;
    }

    juce::ScopedJuceInitialiser_GUI juce;
    ChopZarnProcessor processor;
};

TenMinuteTake& take()
{
    static TenMinuteTake instance;
    return instance;
}

/** Argument: the editor's scale in percent (100 at the design size). */
void paintRepeatedly (benchmark::State& state, juce::Component& component)
{
    const float scale = (float) state.range (0) / 100.0f;
    juce::Image image (juce::Image::ARGB, (int) std::ceil (component.getWidth() * scale),
                       (int) std::ceil (component.getHeight() * scale), true, juce::SoftwareImageType());
    for (auto _ : state)
    {
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (scale));
        component.paintEntireComponent (g, false);
        benchmark::ClobberMemory();
    }
}

void VocalStripPaint (benchmark::State& state)
{
    VocalStrip strip (take().processor);
    strip.setSize (928, 86);
    strip.highlight = 3;
    paintRepeatedly (state, strip);
}

void PadTilePaint (benchmark::State& state)
{
    PadComponent tile (take().processor, 0);
    tile.setSize (98, 59);
    tile.flash = 0.5f;
    paintRepeatedly (state, tile);
}
} // namespace

// At the design size, and with the window at 1.5 times it.
BENCHMARK (VocalStripPaint)->Arg (100)->Arg (150)->Unit (benchmark::kMicrosecond);
BENCHMARK (PadTilePaint)->Arg (100)->Arg (150)->Unit (benchmark::kMicrosecond);
