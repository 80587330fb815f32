#include "ChopZarnProcessor.h"
#include "Clocks.h"
#include "fixtures/BusyCores.h"
#include "fixtures/DeadDrive.h"
#include "fixtures/TempFolders.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <optional>

// The message thread's time for a vocal on a network drive whose server has gone: a drop or a
// project's restore that names it, and the close of the instance while its decode worker waits
// for the drive. The drive stays down for the whole run; each instance leaves a worker waiting
// in its stat, which returns at the end.

namespace
{

using clocks::now;
using clocks::threadCpuMs;

struct Worst
{
    double wall = 0, cpu = 0;

    void time (const std::function<void()>& call)
    {
        const double t = now(), c = threadCpuMs();
        call();
        wall = std::max (wall, now() - t);
        cpu = std::max (cpu, threadCpuMs() - c);
    }
};

/** Argument 0: the vocal dropped (loadVocal); 1: a restored state that names it, up to the end
    of the asynchronous update that asks for it. Second argument 1: with busy threads at normal
    priority on every core and two more. */
void AskForAVocalOnADeadDriveThenClose (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI gui;
    const auto folder = fixtures::uniqueTempFolder ("pelloran-dead-drive-bench");
    const auto take = folder.getChildFile ("take on the nas.wav");
    juce::File (PELLORAN_VOCALS_DIR).getChildFile ("sung-12s.wav").copyFileTo (take);
    const bool restore = state.range (0) == 1;
    const bool loaded = state.range (1) == 1;
    state.SetLabel (std::string (restore ? "restore" : "drop") + (loaded ? ", every core busy" : ", calm"));

    juce::MemoryBlock saved;
    {
        ChopZarnProcessor saver;
        saver.apvts.state.setProperty ("vocalPath", take.getFullPathName(), nullptr);
        saver.getStateInformation (saved);
    }

    Worst ask, close;
    int waiting = 0;
    {
        fixtures::DeadDrive drive (folder);
        drive.goDown();
        for (auto _ : state)
        {
            state.PauseTiming();
            auto p = std::make_unique<ChopZarnProcessor>();
            std::optional<fixtures::BusyCores> cores;
            if (loaded)
                cores.emplace (60.0);
            state.ResumeTiming();

            if (restore)
            {
                p->setStateInformation (saved.getData(), (int) saved.getSize());
                ask.time ([&] { p->handleAsyncUpdate(); });
            }
            else
            {
                ask.time ([&] { p->loadVocal (take); });
            }
            state.PauseTiming();
            // The worker is in its stat before the close.
            while (drive.heldCalls() <= waiting)
                juce::Thread::sleep (1);
            ++waiting;
            state.ResumeTiming();

            close.time ([&] { p.reset(); });
            state.PauseTiming();
            cores.reset();
            state.ResumeTiming();
        }
        state.counters["message_thread_calls_on_the_drive"] = drive.callsFromThisThread();
    }
    // The drive is back: every waiting worker's stat returns into a decode with no instance.
    juce::Thread::sleep (500);
    folder.deleteRecursively();
    state.counters["worst_ask_ms"] = ask.wall;
    state.counters["worst_ask_cpu_ms"] = ask.cpu;
    state.counters["worst_close_ms"] = close.wall;
    state.counters["worst_close_cpu_ms"] = close.cpu;
}
} // namespace

BENCHMARK (AskForAVocalOnADeadDriveThenClose)
    ->Args ({ 0, 0 })->Args ({ 1, 0 })->Args ({ 0, 1 })->Args ({ 1, 1 })
    ->Iterations (20)->Unit (benchmark::kMillisecond)->UseRealTime();
