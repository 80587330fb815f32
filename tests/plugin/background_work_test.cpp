#include "ExportTestSupport.h"
#include "ParameterIds.h"
#include "ThreadLaunch.h"

#include <functional>

// Decoding and rendering happen on worker threads; what the editor reads changes only
// when the timer takes a finished, still current result over.

namespace
{

/** A sung phrase, loaded, analysed and rendered in the background. */
struct Loaded
{
    explicit Loaded (const std::vector<float>& notes = { 57, 60, 62, 64, 67, 69, 65, 62 })
    {
        file = testutil::writeVocal (temp.file ("phrase.wav"), notes, 44100);
        ok = testutil::loadAndWait (p, file) && testutil::waitUntilIdle (p) && p.getNumValidPads() > 0;
    }

    testutil::TempFolder temp;
    juce::File file;
    ChopZarnProcessor p;
    bool ok = false;
};

bool sameSamples (const ChopZarnProcessor::BufferPtr& a, const ChopZarnProcessor::BufferPtr& b)
{
    if (a == nullptr || b == nullptr)
        return a == b;
    if (a->getNumChannels() != b->getNumChannels() || a->getNumSamples() != b->getNumSamples())
        return false;
    for (int c = 0; c < a->getNumChannels(); ++c)
        if (std::memcmp (a->getReadPointer (c), b->getReadPointer (c), sizeof (float) * (size_t) a->getNumSamples()) != 0)
            return false;
    return true;
}

/** Holds one worker once it has ended its next job after being armed, so that what it would
    free afterwards waits for it. */
struct WorkerHold
{
    /** Arms it, has start () give the worker a job, and returns once the worker is held. */
    bool after (const std::function<void()>& start)
    {
        armed.store (true);
        start();
        return testutil::pollUntil ([this] { return entered.load(); }, 20000);
    }

    std::atomic<bool> armed { false }, entered { false };
    juce::WaitableEvent release { true };
};

/** The hook that holds the named worker: set before any work starts. The workers' threads keep
    it, and may run it after the processor has gone. */
std::function<void()> holding (std::shared_ptr<WorkerHold> hold, const juce::String& thread)
{
    return [hold, thread]
    {
        if (launchedThreadName() == thread && hold->armed.exchange (false))
        {
            hold->entered.store (true);
            hold->release.wait (20000);
        }
    };
}

struct ChangeCounter : juce::ChangeListener
{
    void changeListenerCallback (juce::ChangeBroadcaster*) override { ++count; }
    int count = 0;
};

} // namespace

TEST (BackgroundWork, RendersMatchTheSynchronousRebuildsSampleForSample)
{
    Loaded rig;
    ASSERT_TRUE (rig.ok);
    auto& p = rig.p;

    // Settings off their defaults, so that every stage of the chain takes part.
    setParameter (p, ids::pitch, 3.0f);
    setParameter (p, ids::pattern, 2.0f);
    setParameter (p, ids::pump, 0.6f);
    for (int source : { 0, 1, 2 })
    {
        SCOPED_TRACE (source);
        setParameter (p, ids::gateSrc, (float) source);
        ASSERT_TRUE (testutil::waitUntilIdle (p));
        std::array<ChopZarnProcessor::BufferPtr, 16> background;
        for (size_t i = 0; i < 16; ++i)
            background[i] = p.pads[i].audio;
        const auto backgroundLoop = p.loop.audio;
        const auto backgroundGate = p.gate.audio;
        ASSERT_NE (backgroundLoop, nullptr);
        ASSERT_NE (backgroundGate, nullptr);
        EXPECT_EQ (p.gate.name, juce::StringArray ({ "VOCAL HOLD", "SYNTH STAB", "WHOLE VOCAL" })[source]);

        p.heldGateSource = {}; // the synchronous gate renders its source afresh
        p.rebuildPads();
        p.rebuildLoop();
        p.rebuildGate();
        for (size_t i = 0; i < 16; ++i)
        {
            if (background[i] != nullptr)
                EXPECT_NE (p.pads[i].audio, background[i]) << "pad " << i << " rendered again";
            EXPECT_TRUE (sameSamples (p.pads[i].audio, background[i])) << "pad " << i;
        }
        EXPECT_TRUE (sameSamples (p.loop.audio, backgroundLoop));
        EXPECT_TRUE (sameSamples (p.gate.audio, backgroundGate));
    }
}

TEST (BackgroundWork, ALoadShowsTheNewNameWhileItDecodesAndKeepsTheOldVocalUntilThen)
{
    Loaded rig;
    ASSERT_TRUE (rig.ok);
    auto& p = rig.p;
    ChangeCounter changes;
    p.addChangeListener (&changes);

    fixtures::VocalStyle style;
    const auto longer = testutil::writeWav (rig.temp.file ("second take.wav"),
                                            fixtures::makeVocalLasting (40.0, { 62, 65, 69 }, style).audio, 44100);
    const auto vocal = p.source;
    const auto firstPad = p.pads[0].audio;
    const auto bank = p.pendingBank;

    ASSERT_TRUE (p.loadVocal (longer));
    EXPECT_EQ (p.loadingName, "second take");
    EXPECT_EQ (p.vocalName, "phrase") << "the old name stays the old vocal's";
    EXPECT_EQ (p.source, vocal);
    EXPECT_EQ (p.pads[0].audio, firstPad);
    EXPECT_EQ (p.pendingBank, bank);
    EXPECT_TRUE (p.isWorking());

    ASSERT_TRUE (testutil::dispatchUntil ([&] { return p.decodes.empty(); }));
    EXPECT_TRUE (p.loadingName.isEmpty());
    EXPECT_EQ (p.vocalName, "second take");
    EXPECT_NE (p.source, vocal);
    EXPECT_GT (changes.count, 0);
    p.removeChangeListener (&changes);
}

TEST (BackgroundWork, TheLastLoadWins)
{
    testutil::TempFolder temp;
    fixtures::VocalStyle style;
    const auto a = testutil::writeWav (temp.file ("a.wav"), fixtures::makeVocalLasting (40.0, { 57, 60 }, style).audio, 44100);
    const auto b = testutil::writeWav (temp.file ("b.wav"), fixtures::makeVocalLasting (30.0, { 62, 64 }, style).audio, 44100);
    const auto c = testutil::writeVocal (temp.file ("c.wav"), { 60, 67, 64 }, 48000);

    ChopZarnProcessor p;
    for (const auto& file : { a, b, c })
        ASSERT_TRUE (p.loadVocal (file));
    EXPECT_EQ (p.loadingName, "c");
    ASSERT_TRUE (testutil::waitUntilIdle (p));
    EXPECT_EQ (p.vocalName, "c");
    EXPECT_EQ (p.sourceRate, 48000.0);
    EXPECT_EQ (p.apvts.state.getProperty ("vocalPath").toString(), c.getFullPathName());
}

TEST (BackgroundWork, AStaleRenderIsNeverShownAndTheNewestRequestIsRendered)
{
    Loaded rig;
    ASSERT_TRUE (rig.ok);
    auto& p = rig.p;

    // Overtaken while running: the timer drops the finished render and renders again.
    const auto shownPad = p.pads[0].audio;
    const auto shownLoop = p.loop.audio;
    setParameter (p, ids::pitch, -4.0f);
    p.timerCallback();
    ASSERT_NE (p.render, nullptr);
    setParameter (p, ids::pitch, 7.0f); // between two ticks
    while (! p.render->finished.load())
        juce::Thread::sleep (1);
    EXPECT_EQ (p.pads[0].audio, shownPad) << "the editor keeps the old pads while the render runs";
    p.timerCallback();
    EXPECT_EQ (p.pads[0].audio, shownPad) << "rendered at -4, now at 7: thrown away";
    EXPECT_EQ (p.loop.audio, shownLoop);
    ASSERT_NE (p.render, nullptr) << "and rendered again";
    EXPECT_EQ (p.render->inputs.settings.semitones, 7.0f);

    // Overtaken before it finished: cancelled, and the newest settings rendered.
    setParameter (p, ids::pitch, -2.0f);
    p.timerCallback();
    setParameter (p, ids::length, 150.0f);
    p.timerCallback();
    ASSERT_NE (p.render, nullptr);
    EXPECT_EQ (p.render->inputs.settings.semitones, -2.0f);
    EXPECT_EQ (p.render->inputs.settings.lengthMs, 150.0f);
    testutil::tickAndFinish (p);
    EXPECT_NE (p.pads[0].audio, shownPad);

    std::array<ChopZarnProcessor::BufferPtr, 16> background;
    for (size_t i = 0; i < 16; ++i)
        background[i] = p.pads[i].audio;
    const auto loop = p.loop.audio;
    p.rebuildPads();
    p.rebuildLoop();
    for (size_t i = 0; i < 16; ++i)
        EXPECT_TRUE (sameSamples (p.pads[i].audio, background[i])) << "pad " << i;
    EXPECT_TRUE (sameSamples (p.loop.audio, loop));
    EXPECT_EQ (p.pendingBank->loop, p.loop.audio);
}

TEST (BackgroundWork, AnOvertakenRenderThatFinishedIsFreedOnItsWorker)
{
    auto hold = std::make_shared<WorkerHold>();
    testutil::TempFolder temp;
    ChopZarnProcessor p;
    p.setWorkerHook (holding (hold, "Pelloran render"));
    const auto file = testutil::writeVocal (temp.file ("phrase.wav"), { 57, 60, 62, 64, 67, 69, 65, 62 }, 44100);
    ASSERT_TRUE (testutil::loadAndWait (p, file) && testutil::waitUntilIdle (p) && p.getNumValidPads() > 0);
    hold->armed.store (true);

    setParameter (p, ids::pitch, -4.0f);
    p.timerCallback();
    ASSERT_NE (p.render, nullptr);
    setParameter (p, ids::pitch, 7.0f); // between two ticks
    testutil::pollUntil ([&] { return hold->entered.load(); }, 20000);
    ASSERT_TRUE (p.render->completed.load());
    const std::weak_ptr<const juce::AudioBuffer<float>> stale = p.render->pads[0].audio;
    ASSERT_FALSE (stale.expired());

    p.timerCallback();
    EXPECT_FALSE (stale.expired()) << "thrown away, but not freed on the message thread";
    hold->release.signal();
    ASSERT_TRUE (testutil::waitUntilIdle (p));
    EXPECT_TRUE (stale.expired()) << "freed by its worker";
    EXPECT_EQ (p.renderInputs().settings.semitones, 7.0f);
}

// A vocal the message thread lets go of is freed on a worker: unmapping ten minutes of audio
// takes milliseconds. The analysis worker, which frees it, is held meanwhile, so that the
// vocal outlives the call only if the call did not free it.
TEST (BackgroundWork, AVocalLetGoOfIsFreedOnAWorker)
{
    testutil::TempFolder temp;
    const auto first = testutil::writeVocal (temp.file ("first.wav"), { 57, 60, 62, 64 }, 44100);
    const auto second = testutil::writeVocal (temp.file ("second.wav"), { 60, 64, 67, 72 }, 48000, 2);

    struct Case
    {
        const char* what;
        bool close; // else the tick takes the second vocal over, replacing the first
    };
    for (const auto& c : { Case { "the instance closed just after a decode finished", true },
                           Case { "a shown vocal replaced", false } })
    {
        SCOPED_TRACE (c.what);
        auto hold = std::make_shared<WorkerHold>();
        auto p = std::make_unique<ChopZarnProcessor>();
        p->setWorkerHook (holding (hold, "Pelloran analysis"));
        ASSERT_TRUE (testutil::loadAndWait (*p, first) && testutil::waitUntilIdle (*p) && p->getNumValidPads() > 0);
        const std::weak_ptr<const juce::AudioBuffer<float>> shown = p->source;

        ASSERT_TRUE (hold->after ([&] { p->startAnalysis(); }));
        ASSERT_TRUE (p->loadVocal (second));
        ASSERT_TRUE (testutil::pollUntil ([&] { return p->decodes.back()->finished.load(); }, 20000));
        const std::weak_ptr<const juce::AudioBuffer<float>> decoded = p->decodes.back()->decoded;
        ASSERT_FALSE (decoded.expired());

        const auto& letGoOf = c.close ? decoded : shown;
        if (c.close)
        {
            p.reset(); // before any tick took the decode over
        }
        else
        {
            p->timerCallback();
            ASSERT_EQ (p->vocalName, "second");
        }
        EXPECT_FALSE (letGoOf.expired()) << "freed on the message thread";
        hold->release.signal();
        EXPECT_TRUE (testutil::pollUntil ([&] { return letGoOf.expired(); }, 20000)) << "never freed";
    }
}

TEST (BackgroundWork, ACancelledRenderLetsGoOfItsAudioOnItsWorker)
{
    Loaded rig;
    ASSERT_TRUE (rig.ok);
    auto& p = rig.p;
    setParameter (p, ids::gateSrc, 2.0f); // the whole vocal: a long render
    ASSERT_TRUE (testutil::waitUntilIdle (p));

    // Cancelled as late as possible while it still runs, so that part of it is rendered: the
    // longest wait after which the render has not finished yet.
    bool cancelledWhileRunning = false;
    float pitch = 0.0f;
    for (int waitMs : { 400, 200, 100, 50, 25 })
    {
        SCOPED_TRACE (waitMs);
        setParameter (p, ids::pitch, ++pitch);
        p.timerCallback();
        ASSERT_NE (p.render, nullptr);
        const auto running = p.render; // kept here, so that it outlives its worker's hold
        juce::Thread::sleep (waitMs);

        setParameter (p, ids::pitch, ++pitch);
        p.timerCallback();
        ASSERT_NE (p.render, running);
        const auto end = juce::Time::getMillisecondCounter() + 20000;
        while (! running->finished.load() && juce::Time::getMillisecondCounter() < end)
            juce::Thread::sleep (1);
        ASSERT_TRUE (running->finished.load());

        // Cancelled, it holds no audio for the message thread to free.
        const auto& job = *running;
        cancelledWhileRunning = ! job.completed.load();
        if (cancelledWhileRunning)
        {
            for (const auto& pad : job.pads)
                EXPECT_EQ (pad.audio, nullptr);
            EXPECT_EQ (job.loop.audio, nullptr);
            EXPECT_EQ (job.gate.audio, nullptr);
            EXPECT_EQ (job.held.audio, nullptr);
        }
        ASSERT_TRUE (testutil::waitUntilIdle (p));
        if (cancelledWhileRunning)
            break;
    }
    EXPECT_TRUE (cancelledWhileRunning) << "every render finished before it could be cancelled";
}

TEST (BackgroundWork, ExportsDuringARenderWriteWhatIsShown)
{
    TemporaryHome home;
    Loaded rig;
    ASSERT_TRUE (rig.ok);
    auto& p = rig.p;
    setParameter (p, ids::sync, 0.0f);
    setParameter (p, ids::bpm, 120.0f);
    setParameter (p, ids::pattern, 1.0f);
    ASSERT_TRUE (testutil::waitUntilIdle (p));
    const auto shownLoop = p.loop.audio;
    const auto shownGate = p.gate.audio;

    // A new tempo and pattern are asked for; their render has not been taken over.
    setParameter (p, ids::bpm, 105.0f);
    setParameter (p, ids::pattern, 6.0f);
    p.timerCallback();
    ASSERT_NE (p.render, nullptr);

    const auto loopFile = p.exportLoop();
    const auto gateFile = p.exportGate();
    const auto midiFile = p.exportMidi();
    ASSERT_TRUE (loopFile.existsAsFile());
    ASSERT_TRUE (gateFile.existsAsFile());
    ASSERT_TRUE (midiFile.existsAsFile());
    EXPECT_TRUE (loopFile.getFileName().contains (" 120bpm_")) << loopFile.getFileName();
    EXPECT_TRUE (gateFile.getFileName().contains (" 120bpm_")) << gateFile.getFileName();

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (loopFile.createInputStream().release(), true));
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->lengthInSamples, shownLoop->getNumSamples());
    reader.reset (wav.createReaderFor (gateFile.createInputStream().release(), true));
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->lengthInSamples, shownGate->getNumSamples());

    // The MIDI file plays the shown loop: its pattern's name and its tempo.
    EXPECT_TRUE (midiFile.getFileName().startsWith ("phrase " + p.patterns[1].name)) << midiFile.getFileName();
    juce::MidiFile midi;
    juce::FileInputStream in (midiFile);
    ASSERT_TRUE (midi.readFrom (in));
    juce::MidiMessageSequence tempos;
    midi.findAllTempoEvents (tempos);
    ASSERT_GT (tempos.getNumEvents(), 0);
    EXPECT_NEAR (60.0 / tempos.getEventPointer (0)->message.getTempoSecondsPerQuarterNote(), 120.0, 0.01);

    // Once the new render is shown, the exports follow it.
    testutil::tickAndFinish (p);
    EXPECT_NE (p.loop.audio, shownLoop);
    const auto newLoop = p.exportLoop();
    EXPECT_TRUE (newLoop.getFileName().contains (" 105bpm_")) << newLoop.getFullPathName();
    EXPECT_TRUE (p.exportMidi().getFileName().startsWith ("phrase " + p.patterns[6].name));
}

TEST (BackgroundWork, DestroyingWhileADecodeOrARenderRunsLeavesNoThread)
{
    testutil::TempFolder temp;
    fixtures::VocalStyle style;
    const auto longTake = testutil::writeWav (temp.file ("long.wav"),
                                              fixtures::makeVocalLasting (120.0, { 57, 60, 64 }, style).audio, 44100);
    const auto phrase = testutil::writeVocal (temp.file ("phrase.wav"), { 57, 60, 62, 64, 67 }, 44100);
    const auto before = testutil::threadsAtRest();

    struct Case { const char* what; std::function<void (ChopZarnProcessor&)> start; std::function<bool (ChopZarnProcessor&)> running; };
    const std::vector<Case> cases {
        { "decode", [&] (ChopZarnProcessor& p) { ASSERT_TRUE (p.loadVocal (longTake)); },
          [] (ChopZarnProcessor& p) { return ! p.decodes.empty() && ! p.decodes.back()->finished.load(); } },
        { "analysis",
          [&] (ChopZarnProcessor& p)
          {
              ASSERT_TRUE (p.loadVocal (longTake));
              testutil::finishDecode (p);
          },
          [] (ChopZarnProcessor& p) { return p.job != nullptr && ! p.job->finished.load(); } },
        { "render of the whole vocal",
          [&] (ChopZarnProcessor& p)
          {
              ASSERT_TRUE (testutil::loadAndWait (p, phrase));
              ASSERT_TRUE (testutil::waitUntilIdle (p));
              setParameter (p, ids::gateSrc, 2.0f);
              setParameter (p, ids::pitch, 2.0f);
              p.timerCallback();
          },
          [] (ChopZarnProcessor& p) { return p.render != nullptr && ! p.render->finished.load(); } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto p = std::make_unique<ChopZarnProcessor>();
        c.start (*p);
        EXPECT_TRUE (c.running (*p));
        EXPECT_GT (testutil::threadCount(), (int) before.size());
        p.reset();
        // The threads are detached: one that has left its work may wait long for a core on a
        // busy machine before it leaves the process. A thread left behind would stay.
        EXPECT_EQ (testutil::threadsThatStay (before), "");
        EXPECT_EQ (testutil::threadCount(), (int) before.size());
    }
}

TEST (BackgroundWork, ClosingTheEditorLeavesTheRenderToFinish)
{
    Loaded rig;
    ASSERT_TRUE (rig.ok);
    auto& p = rig.p;
    std::unique_ptr<juce::AudioProcessorEditor> editor (p.createEditor());
    setParameter (p, ids::pitch, -5.0f);
    p.timerCallback();
    ASSERT_NE (p.render, nullptr);
    editor.reset();
    ASSERT_TRUE (testutil::waitUntilIdle (p));
    EXPECT_EQ (p.render, nullptr);
    EXPECT_EQ (p.pads[0].audio, p.pendingBank->pads[0]);
}

TEST (BackgroundWork, NothingTheUserOrTheHostDoesStartsOrEndsAThread)
{
    Loaded rig;
    ASSERT_TRUE (rig.ok);
    auto& p = rig.p;
    juce::MemoryBlock saved;
    p.getStateInformation (saved);
    const auto second = testutil::writeVocal (rig.temp.file ("second.wav"), { 62, 65, 69, 64 }, 48000);
    // The framework starts its timer thread with the first timer and keeps it; count from there.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    testutil::ThreadCountWatch watch;

    for (int step = 0; step < 36; ++step) // a PITCH knob swept a step per tick and back
    {
        setParameter (p, ids::pitch, (float) (step < 18 ? step - 9 : 26 - step));
        watch.dispatchFor (1000 / 12);
    }
    setParameter (p, ids::sync, 1.0f);
    for (int step = 0; step <= 30; ++step)
    {
        p.hostBpm = 90.0 + 2.0 * step;
        watch.dispatchFor (1000 / 12);
    }
    ASSERT_TRUE (p.loadVocal (second));
    watch.dispatchFor (200);
    p.setStateInformation (saved.getData(), (int) saved.getSize());
    watch.dispatchFor (200);
    ASSERT_TRUE (testutil::waitUntilIdle (p, 60000));
    watch.dispatchFor (100);

    EXPECT_GT (watch.ticks, 300);
    EXPECT_EQ (watch.changed, 0) << "ticks at which the process had another number of threads";
    EXPECT_EQ (p.vocalName, "phrase") << "the restored state's vocal is the one shown";
    EXPECT_GT (p.getNumValidPads(), 0);
}

TEST (BackgroundWork, OneRenderRunsAtATimeAndAStoppedOneEndsWithinABlock)
{
    Loaded rig;
    ASSERT_TRUE (rig.ok);
    auto& p = rig.p;
    setParameter (p, ids::pitchMode, 0.0f); // keep time: every chop goes through the shifter
    setParameter (p, ids::length, 450.0f);
    ASSERT_TRUE (testutil::waitUntilIdle (p));

    // Requests on every tick, far faster than renders finish.
    std::vector<std::shared_ptr<ChopZarnProcessor::RenderJob>> asked;
    int mostRunning = 0;
    const auto running = [&]
    {
        int count = 0;
        for (const auto& job : asked)
            count += job->stopChecks.load() > 0 && ! job->finished.load() ? 1 : 0;
        return count;
    };
    for (int step = 0; step < 24; ++step)
    {
        setParameter (p, ids::pitch, (float) (step % 7) - 3.0f);
        p.timerCallback();
        if (p.render != nullptr && (asked.empty() || asked.back() != p.render))
            asked.push_back (p.render);
        for (int i = 0; i < 5; ++i)
        {
            mostRunning = std::max (mostRunning, running());
            juce::Thread::sleep (1);
        }
    }
    ASSERT_TRUE (testutil::waitUntilIdle (p, 60000));
    EXPECT_EQ (mostRunning, 1);
    int completed = 0;
    for (const auto& job : asked)
        completed += job->completed.load() ? 1 : 0;
    EXPECT_LT (completed, (int) asked.size() / 2) << "the renders were overtaken, not left to finish";
    asked.clear();

    // Stopped in the middle of shifting a chop: more checks than chops have been made.
    setParameter (p, ids::pitch, 5.0f);
    p.timerCallback();
    const auto job = p.render;
    ASSERT_NE (job, nullptr);
    const int chops = p.getNumValidPads();
    while (job->stopChecks.load() < chops + 8 && ! job->finished.load())
        juce::Thread::yield();
    ASSERT_FALSE (job->finished.load()) << "the render ended before it could be stopped";
    setParameter (p, ids::pitch, 6.0f);
    p.timerCallback();
    const int atStop = job->stopChecks.load();
    while (! job->finished.load())
        juce::Thread::yield();
    EXPECT_FALSE (job->completed.load());
    // Each thread of the team ends its chop at its next check, then checks once for every
    // chop not yet taken; nothing is shifted after the stop.
    const int team = p.padTeam->size() + 1;
    EXPECT_LE (job->stopChecks.load() - atStop, 2 * team + chops);
    ASSERT_TRUE (testutil::waitUntilIdle (p));
    EXPECT_EQ (p.render, nullptr);
    const auto newest = p.renderInputs();
    EXPECT_EQ (newest.settings.semitones, 6.0f);
    EXPECT_EQ (p.pads[0].audio, p.pendingBank->pads[0]);
}
