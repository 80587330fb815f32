#include "ChopZarnProcessor.h"
#include "Clocks.h"
#include "ParameterIds.h"
#include "fixtures/BusyCores.h"
#include "fixtures/StalledDrive.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <vector>

// How long the message thread is held at a time while heavy work goes on: the drop
// of a 600-second MP3, a 10-second sweep of PITCH with the editor open, and a tempo
// ramp from 90 to 150 BPM with the whole vocal as the gate's source. The message loop
// runs in slices of one millisecond; the longest slice bounds the longest single
// callback from above. Aim: under 16 ms in each. Each runs on a calm machine (argument
// 0) and with busy threads at normal priority on every core (argument 1), as when the
// host bounces a mix beside it. Also: the time from the last change to the new renders
// being shown, next to the synchronous rebuild of the same, and how long destroying the
// processor takes whatever its background work is doing (aim: under 20 ms).

namespace
{
const juce::File vocalsDir { PELLORAN_VOCALS_DIR };

using clocks::now;
using clocks::threadCpuMs;

/** Times everything the message thread does: calls made here and message-loop slices. */
struct Watch
{
    double longest = 0;     // wall-clock: includes time the thread waited for a core
    double longestCpu = 0;  // the message thread's own processor time
    std::vector<double> all;

    void timed (const std::function<void()>& call)
    {
        const double start = now();
        const double startCpu = threadCpuMs();
        call();
        all.push_back (now() - start);
        longest = std::max (longest, all.back());
        longestCpu = std::max (longestCpu, threadCpuMs() - startCpu);
    }

    void report (benchmark::State& state)
    {
        state.counters["longest_callback_ms"] = longest;
        state.counters["longest_callback_cpu_ms"] = longestCpu;
        if (! all.empty())
        {
            auto p99 = all.begin() + (std::ptrdiff_t) ((all.size() - 1) * 99 / 100);
            std::nth_element (all.begin(), p99, all.end());
            state.counters["p99_callback_ms"] = *p99;
        }
    }

    void dispatchFor (double ms)
    {
        const double end = now() + ms;
        while (now() < end)
            timed ([] { juce::MessageManager::getInstance()->runDispatchLoopUntil (1); });
    }

    bool dispatchUntil (const std::function<bool()>& done, double timeoutMs)
    {
        const double end = now() + timeoutMs;
        while (! done() && now() < end)
            timed ([] { juce::MessageManager::getInstance()->runDispatchLoopUntil (1); });
        return done();
    }
};

/** A real sung take repeated to seconds long, as a 16-bit stereo WAV, at the take's own rate
    or, given one, at rate (played faster: still a voice). */
juce::File tiledTake (const juce::File& folder, double seconds, double rate = 0, const juce::String& name = "long.wav")
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (vocalsDir.getChildFile ("sung-12s.wav")));
    if (reader == nullptr)
        return {};
    juce::AudioBuffer<float> take ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&take, 0, take.getNumSamples(), 0, true, true);

    if (rate <= 0)
        rate = reader->sampleRate;
    const auto file = folder.getChildFile (name);
    std::unique_ptr<juce::OutputStream> out (file.createOutputStream());
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (out.get(), rate, 2, 16, {}, 0));
    if (writer == nullptr)
        return {};
    out.release();
    juce::AudioBuffer<float> stereo (2, take.getNumSamples());
    for (int c = 0; c < 2; ++c)
        stereo.copyFrom (c, 0, take, juce::jmin (c, take.getNumChannels() - 1), 0, take.getNumSamples());
    for (juce::int64 written = 0; written < (juce::int64) (seconds * rate); written += stereo.getNumSamples())
        writer->writeFromAudioSampleBuffer (stereo, 0, stereo.getNumSamples());
    return file;
}

struct Folder
{
    Folder() { folder.createDirectory(); }
    ~Folder() { folder.deleteRecursively(); }
    const juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                  .getNonexistentChildFile ("pelloran-bench", "", false);
};

/** The 600-second MP3, encoded once per run. */
const juce::File& longMp3()
{
    static Folder folder;
    static const juce::File mp3 = []
    {
        const auto wav = tiledTake (folder.folder, 600.0);
        const auto out = folder.folder.getChildFile ("long.mp3");
        juce::ChildProcess encoder;
        if (wav.existsAsFile()
            && encoder.start (juce::StringArray { "lame", "--quiet", "-b", "192", wav.getFullPathName(), out.getFullPathName() }))
            encoder.waitForProcessToFinish (600000);
        return out;
    }();
    return mp3;
}

/** Two different ten-minute takes at 96 kHz, written once per run. */
const juce::File& long96k (int which)
{
    static Folder folder;
    static const juce::File files[] = { tiledTake (folder.folder, 600.0, 96000.0, "long96k-a.wav"),
                                        tiledTake (folder.folder, 600.0, 96000.0, "long96k-b.wav") };
    return files[which % 2];
}

/** Ticks, without the message loop, until the processor has nothing left to do. */
void tickUntilIdle (ChopZarnProcessor& p)
{
    do
    {
        juce::Thread::sleep (5);
        p.timerCallback();
    } while (p.isWorking());
}

void setParameter (ChopZarnProcessor& p, const juce::String& id, float value)
{
    auto* param = p.apvts.getParameter (id);
    param->setValueNotifyingHost (param->convertTo0to1 (value));
}

bool busy (const ChopZarnProcessor& p) { return p.isWorking(); }

/** Busy threads on every core for the measured part of a run whose argument is 1. */
struct MachineLoad
{
    explicit MachineLoad (benchmark::State& state) : loaded (state.range (0) == 1)
    {
        state.SetLabel (loaded ? "every core busy" : "calm");
    }

    void start()
    {
        if (loaded)
            cores.emplace (300.0);
    }

    void stop() { cores.reset(); }

    const bool loaded;
    std::optional<fixtures::BusyCores> cores;
};

/** A processor with the 12-second take loaded, analysed and rendered; null (and the
    benchmark skipped) when the take cannot be read. */
std::unique_ptr<ChopZarnProcessor> loadedTake (benchmark::State& state)
{
    auto p = std::make_unique<ChopZarnProcessor>();
    if (! p->loadVocal (vocalsDir.getChildFile ("sung-12s.wav")))
    {
        state.SkipWithError ("sung-12s.wav did not load");
        return nullptr;
    }
    Watch setUp;
    setUp.dispatchUntil ([&] { return ! busy (*p); }, 60000);
    return p;
}

/** Calls change (fraction of the time gone) every stepMs for ten seconds while the message
    loop runs, then waits for the last render to be shown. Returns the milliseconds from the
    last change until then. */
double tenSecondsOf (Watch& watch, ChopZarnProcessor& p, double stepMs, const std::function<void (double)>& change)
{
    const double start = now();
    double lastChange = 0;
    for (double t = 0; t < 10000.0; t = now() - start)
    {
        watch.timed ([&] { change (t / 10000.0); });
        watch.dispatchFor (stepMs);
    }
    // The end of the range: surely a change from the last step.
    watch.timed ([&] { change (1.0); });
    lastChange = now();
    watch.dispatchUntil ([&] { return ! busy (p); }, 30000);
    return now() - lastChange;
}

void DropOf600SecondMp3 (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI gui;
    const auto& mp3 = longMp3();
    if (! mp3.existsAsFile())
    {
        state.SkipWithError ("could not encode the MP3 (lame)");
        return;
    }
    MachineLoad machine (state);
    for (auto _ : state)
    {
        ChopZarnProcessor p;
        Watch watch;
        double load = 0;
        machine.start();
        watch.timed ([&] { const double t = now(); p.loadVocal (mp3); load = now() - t; });
        const double start = now();
        watch.dispatchUntil ([&] { return p.decodes.empty(); }, 120000);
        const double decoded = now() - start;
        watch.dispatchUntil ([&] { return ! busy (p) && p.getNumValidPads() > 0; }, 300000);
        machine.stop();
        state.counters["loadVocal_ms"] = load;
        state.counters["decode_ms"] = decoded;
        state.counters["to_pads_ms"] = now() - start;
        watch.report (state);
        state.counters["seconds_loaded"] = p.getSource().getNumSamples() / p.sourceRate;
    }
}

void PitchSweepWithTheEditorOpen (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI gui;
    MachineLoad machine (state);
    for (auto _ : state)
    {
        auto p = loadedTake (state);
        if (p == nullptr)
            return;
        std::unique_ptr<juce::AudioProcessorEditor> editor (p->createEditor());
        Watch watch;
        machine.start();
        state.counters["last_change_to_shown_ms"] = tenSecondsOf (watch, *p, 16.0, [&] (double fraction)
        {
            const float semitones = (float) juce::jmap (fraction, -12.0, 12.0);
            setParameter (*p, ids::pitch, std::round (semitones * 10.0f) / 10.0f);
        });
        machine.stop();
        watch.report (state);

        // The same renders made at once, for comparison.
        const double sync = now();
        p->rebuildPads();
        p->rebuildLoop();
        p->rebuildGate();
        state.counters["synchronous_rebuild_ms"] = now() - sync;
        editor.reset();
    }
}

void TempoRampWithTheWholeVocal (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI gui;
    MachineLoad machine (state);
    for (auto _ : state)
    {
        auto p = loadedTake (state);
        if (p == nullptr)
            return;
        setParameter (*p, ids::gateSrc, 2.0f);
        setParameter (*p, ids::sync, 1.0f);
        p->hostBpm = 90.0;
        Watch setUp;
        setUp.dispatchUntil ([&] { return ! busy (*p); }, 30000);

        // The host's tempo, as the audio thread would store it from the transport.
        Watch watch;
        machine.start();
        state.counters["last_change_to_shown_ms"] = tenSecondsOf (watch, *p, 10.0, [&] (double fraction)
        {
            p->hostBpm = juce::jmap (fraction, 90.0, 150.0);
        });
        machine.stop();
        watch.report (state);

        p->heldGateSource = {};
        const double sync = now();
        p->rebuildLoop();
        p->rebuildGate();
        state.counters["synchronous_rebuild_ms"] = now() - sync;
    }
}

/** Argument 0: destroy while the MP3 decodes; 1: while the long take is analysed; 2: while
    the whole vocal renders for the gate; 3: while a render of the pads, an analysis and the
    MP3's decode all run; 4: while a decode is stuck in a read that does not return until
    after; 5: just after a ten-minute take at 96 kHz has decoded, before a tick takes it over.
    6 destroys nothing: it times the tick that replaces a shown and analysed ten-minute take at
    96 kHz with another, and the tick after it. Second argument 1: with busy threads at normal
    priority on every core and two more (pin the run to two cores with taskset to see a small
    machine). */
void DestroyWhileWorking (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI gui;
    const auto what = state.range (0);
    if ((what == 0 || what == 1 || what == 3) && ! longMp3().existsAsFile())
    {
        state.SkipWithError ("could not encode the MP3 (lame)");
        return;
    }
    if (what >= 5 && ! long96k (0).existsAsFile())
    {
        state.SkipWithError ("could not write the 96 kHz take");
        return;
    }
    std::unique_ptr<ChopZarnProcessor> shown; // argument 6: the instance whose vocal is replaced
    int replacements = 0;
    const bool loaded = state.range (1) == 1;
    state.SetLabel (loaded ? "every core busy" : "calm");
    double worst = 0;    // wall-clock: with every core busy, includes waiting for a core
    double worstCpu = 0; // the message thread's own processor time
    std::vector<std::shared_ptr<fixtures::StalledDrive>> stalled;
    for (auto _ : state)
    {
        state.PauseTiming();
        std::unique_ptr<ChopZarnProcessor> p;
        if (what == 0 || what == 1)
        {
            p = std::make_unique<ChopZarnProcessor>();
            p->loadVocal (longMp3());
            if (what == 1)
                while (! p->decodes.empty())
                {
                    juce::Thread::sleep (5);
                    p->timerCallback(); // on to the analysis
                }
            juce::Thread::sleep (300);
        }
        else if (what == 5)
        {
            p = std::make_unique<ChopZarnProcessor>();
            p->loadVocal (long96k (0));
            while (! p->decodes.back()->finished.load())
                juce::Thread::sleep (5);
        }
        else if (what == 6)
        {
            if (shown == nullptr)
            {
                shown = std::make_unique<ChopZarnProcessor>();
                shown->loadVocal (long96k (replacements++));
                tickUntilIdle (*shown);
            }
            shown->loadVocal (long96k (replacements++));
            while (! shown->decodes.back()->finished.load())
                juce::Thread::sleep (5);
        }
        else if (what == 4)
        {
            p = std::make_unique<ChopZarnProcessor>();
            stalled.push_back (std::make_shared<fixtures::StalledDrive>());
            p->startDecode (std::make_unique<fixtures::StalledReader> (stalled.back()), juce::File ("/mnt/stalled/take.wav"));
            while (! stalled.back()->reading.load())
                juce::Thread::sleep (1);
        }
        else
        {
            p = loadedTake (state);
            if (p == nullptr)
                return;
            if (what == 2)
                setParameter (*p, ids::gateSrc, 2.0f);
            setParameter (*p, ids::pitch, 3.0f);
            p->timerCallback();
            if (what == 3)
            {
                p->startAnalysis();
                p->loadVocal (longMp3());
            }
            juce::Thread::sleep (150);
        }
        std::optional<fixtures::BusyCores> cores;
        if (loaded)
            cores.emplace (60.0);
        state.ResumeTiming();
        const auto timed = [&] (const std::function<void()>& call)
        {
            const double t = now();
            const double cpu = threadCpuMs();
            call();
            worst = std::max (worst, now() - t);
            worstCpu = std::max (worstCpu, threadCpuMs() - cpu);
        };
        if (what == 6)
        {
            // The tick that takes the new take over, then the one that sweeps up after it.
            timed ([&] { shown->timerCallback(); });
            juce::Thread::sleep (83);
            timed ([&] { shown->timerCallback(); });
        }
        else
        {
            timed ([&] { p.reset(); });
        }
        state.PauseTiming();
        cores.reset();
        if (what == 6)
            tickUntilIdle (*shown); // analysed and rendered, as a vocal the user has been playing
        state.ResumeTiming();
    }
    // The stuck reads return only now, into decodes whose instances have gone.
    for (auto& drive : stalled)
        drive->released.signal();
    for (auto& drive : stalled)
        while (! drive->readerFreed.load())
            juce::Thread::sleep (1);
    state.counters["worst_ms"] = worst;
    state.counters["worst_cpu_ms"] = worstCpu;
}
} // namespace

BENCHMARK (DropOf600SecondMp3)->Arg (0)->Arg (1)->Iterations (1)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK (PitchSweepWithTheEditorOpen)->Arg (0)->Arg (1)->Iterations (1)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK (TempoRampWithTheWholeVocal)->Arg (0)->Arg (1)->Iterations (1)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK (DestroyWhileWorking)->ArgsProduct ({ { 0, 1, 2, 3, 4, 5, 6 }, { 0, 1 } })->Iterations (20)->Unit (benchmark::kMillisecond)->UseRealTime();
