#include "ChopZarnProcessor.h"
#include "ParameterIds.h"
#include "fixtures/BusyCores.h"
#include "fixtures/ProcessMemory.h"
#include "plugin/ProcessorTestUtils.h"

#include <benchmark/benchmark.h>

#include <malloc.h>
#include <optional>

// What a long session leaves in memory: thirty vocals loaded in turn (the three recorded
// takes and copies of them), PITCH and the tempo swept after each as a person would, and
// the processor made anew every five loads, as a host re-creates an instance; the gate
// holds the whole vocal, the largest render. Argument 1: with busy threads on every core,
// as beside a host's bounce. Reports the process's resident memory and the allocator's
// bytes in use at the end. Aim: resident memory under 400 MB.

namespace
{
using fixtures::residentMb;

void runFor (int ms)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) ms;
    while (juce::Time::getMillisecondCounter() < end)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
}

void set (ChopZarnProcessor& p, const juce::String& id, float value)
{
    auto* param = p.apvts.getParameter (id);
    param->setValueNotifyingHost (param->convertTo0to1 (value));
}

void LongSession (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI gui;
    const juce::File vocals { PELLORAN_VOCALS_DIR };
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("pelloran-session", "");
    folder.createDirectory();
    juce::Array<juce::File> takes;
    for (int i = 0; i < 30; ++i)
    {
        const auto original = vocals.getChildFile (juce::StringArray { "sung-12s.wav", "sung-male-9s.wav", "spoken-15s.ogg" }[i % 3]);
        const auto copy = folder.getChildFile ("take " + juce::String (i) + original.getFileExtension());
        original.copyFileTo (copy);
        takes.add (copy);
    }

    for (auto _ : state)
    {
        std::optional<fixtures::BusyCores> busy;
        if (state.range (0) == 1)
            busy.emplace (600.0);
        const double startMb = residentMb();
        auto p = std::make_unique<ChopZarnProcessor>();
        int loaded = 0;
        for (int i = 0; i < takes.size(); ++i)
        {
            if (i > 0 && i % 5 == 0)
            {
                p.reset();
                p = std::make_unique<ChopZarnProcessor>();
            }
            set (*p, ids::gateSrc, 2.0f);
            loaded += p->loadVocal (takes[i]) && testutil::waitUntilIdle (*p, 120000) ? 1 : 0;
            for (int step = 0; step < 24; ++step) // a knob a step per tick, up and back
            {
                set (*p, ids::pitch, (float) (step < 12 ? step - 6 : 18 - step));
                runFor (1000 / 12);
            }
            set (*p, ids::sync, 0.0f);
            for (int step = 0; step < 12; ++step)
            {
                set (*p, ids::bpm, 90.0f + 5.0f * (float) step);
                runFor (1000 / 12);
            }
            testutil::waitUntilIdle (*p, 120000);
        }
        state.counters["vocals_loaded"] = loaded;
        state.counters["resident_before_MB"] = startMb;
        state.counters["resident_MB"] = residentMb();
        state.counters["allocator_in_use_MB"] = (double) mallinfo2().uordblks / (1024.0 * 1024.0);
        state.counters["allocator_mapped_MB"] = (double) mallinfo2().hblkhd / (1024.0 * 1024.0);
        p.reset();
        busy.reset();
        state.counters["resident_after_last_MB"] = residentMb();
    }
    folder.deleteRecursively();
}
} // namespace

BENCHMARK (LongSession)->Arg (0)->Arg (1)->Iterations (1)->Unit (benchmark::kSecond)->UseRealTime();
