#include "ChopZarnProcessor.h"

#include <benchmark/benchmark.h>
#include <chrono>

// The audio thread's work: 64-sample blocks at 48 kHz with all sixteen pads and the
// loop preview sounding from a 44.1 kHz bank (so every voice interpolates). Target:
// at most 1 % of one core's real time; the counter "percent_of_realtime" says it.

namespace
{
using BufferPtr = ChopZarnProcessor::BufferPtr;

BufferPtr tone (double hz, int length)
{
    auto buffer = std::make_shared<juce::AudioBuffer<float>> (2, length);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < length; ++i)
            buffer->setSample (c, i, 0.1f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * hz * (i + c) / 44100.0));
    return buffer;
}

void ProcessBlock16PadsAndPreview (benchmark::State& state)
{
    constexpr int blockSize = 64;
    constexpr double hostRate = 48000.0;
    juce::ScopedJuceInitialiser_GUI juce;
    ChopZarnProcessor p;
    p.prepareToPlay (hostRate, blockSize);
    for (size_t i = 0; i < p.pads.size(); ++i)
    {
        p.pads[i].audio = tone (110.0 * (double) (i + 1), 44100 * 10);
        p.pads[i].valid = true;
    }
    p.loop.audio = tone (220.0, 44100 * 8);
    p.sourceRate = 44100.0;
    p.publishBank();
    p.setPreview (0);

    juce::AudioBuffer<float> out (2, blockSize);
    juce::MidiBuffer allPads, none;
    for (int note = 60; note < 76; ++note)
        allPads.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), note - 60);

    int block = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
    {
        // Retrigger everything every 2000 blocks (2.7 s): the pads never run out.
        p.processBlock (out, block++ % 2000 == 0 ? allPads : none);
        benchmark::DoNotOptimize (out.getReadPointer (0));
    }
    const double elapsed = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
    const double audio = (double) state.iterations() * blockSize / hostRate;
    state.counters["percent_of_realtime"] = 100.0 * elapsed / audio;
}
} // namespace

BENCHMARK (ProcessBlock16PadsAndPreview)->Unit (benchmark::kMicrosecond)->MinTime (2.0);
