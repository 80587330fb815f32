#include "ChopZarnProcessor.h"
#include "Clocks.h"
#include "fixtures/DeadDrive.h"
#include "fixtures/TempFolders.h"

#include <benchmark/benchmark.h>

#include <algorithm>

// How long a local take takes to become the vocal, from the drop to the tick that installs it:
// on an idle instance, and on one whose earlier takes wait on a network drive that has gone.
// The drive stays down for the whole run; the stuck takes' threads return at the end.

namespace
{

using clocks::now;

/** Argument: takes from the dead drive asked for before the local one (0: an idle instance). */
void ALocalTakeAfterTakesOnADeadDrive (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI gui;
    const auto folder = fixtures::uniqueTempFolder ("pelloran-load-order-bench");
    const auto nas = folder.getChildFile ("nas");
    nas.createDirectory();
    const auto local = folder.getChildFile ("local take.wav");
    juce::File (PELLORAN_VOCALS_DIR).getChildFile ("sung-12s.wav").copyFileTo (local);
    const int stuck = (int) state.range (0);
    state.SetLabel (stuck == 0 ? "idle instance" : std::to_string (stuck) + " take(s) stuck on the drive");

    double worst = 0, total = 0;
    int runs = 0;
    {
        fixtures::DeadDrive drive (nas);
        drive.goDown();
        for (auto _ : state)
        {
            state.PauseTiming();
            auto p = std::make_unique<ChopZarnProcessor>();
            const int heldBefore = drive.heldCalls();
            for (int i = 0; i < stuck; ++i)
                p->loadVocal (nas.getChildFile ("take " + juce::String (i) + ".wav"));
            while (drive.heldCalls() < heldBefore + stuck)
                juce::Thread::sleep (1);
            state.ResumeTiming();

            const double start = now();
            p->loadVocal (local);
            while (p->vocalName != "local take")
            {
                juce::Thread::sleep (1);
                p->timerCallback();
            }
            const double ms = now() - start;
            worst = std::max (worst, ms);
            total += ms;
            ++runs;

            state.PauseTiming();
            p.reset();
            state.ResumeTiming();
        }
    }
    juce::Thread::sleep (500); // the stuck takes' stats return into instances that have gone
    folder.deleteRecursively();
    state.counters["mean_ms"] = total / juce::jmax (1, runs);
    state.counters["worst_ms"] = worst;
}
} // namespace

BENCHMARK (ALocalTakeAfterTakesOnADeadDrive)
    ->Arg (0)->Arg (1)->Arg (ChopZarnProcessor::mostDecodeThreads - 1)
    ->Iterations (10)->Unit (benchmark::kMillisecond)->UseRealTime();
