/*
 * Drives the processor's timer by hand: a test sets parameters, a host tempo, a vocal or a job,
 * calls timerCallback and looks at what that tick did. A tick takes over a finished analysis,
 * follows the tempo, and turns the dirty flags into one background render, which a later tick
 * takes over. Flags wait while there is no vocal or an analysis is running. The tests share these
 * members directly, so the order of setting them and ticking matters.
 */
#include "ChopZarnProcessor.h"
#include "ParameterIds.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{

// Counts deliveries, not sends: a ChangeBroadcaster delivers on the message loop and may merge
// several sends into one callback, so tests ask for at least one.
struct ChangeCounter : juce::ChangeListener
{
    void changeListenerCallback (juce::ChangeBroadcaster*) override { ++count; }
    int count = 0;
};

// Takes the value in the parameter's own units and normalises it, since setValueNotifyingHost
// expects 0 to 1.
void setParam (ChopZarnProcessor& p, const juce::String& id, float value)
{
    auto* param = p.apvts.getParameter (id);
    param->setValueNotifyingHost (param->convertTo0to1 (value));
}

// A tenth of a second of silence at 44100 Hz. AudioBuffer does not zero its samples by itself,
// hence the clear.
ChopZarnProcessor::BufferPtr someVocal()
{
    auto buffer = std::make_shared<juce::AudioBuffer<float>> (1, 4410);
    buffer->clear();
    return buffer;
}

// One tick takes up what construction left open, such as the first tempo, and the flags still set
// are dropped. A flag seen later then comes from the test's own change. A render that the tick
// started is not stopped.
void settle (ChopZarnProcessor& p)
{
    p.timerCallback();
    p.dirtyPads = false;
    p.dirtyLoop = false;
    p.dirtyGate = false;
}

TEST (Processor, LayoutsProgramsAndFixedAnswers)
{
    ChopZarnProcessor p;
    using Layout = juce::AudioProcessor::BusesLayout;
    // none stays without an output bus, so the check must cope with an empty list.
    Layout stereo, mono, surround, none;
    stereo.outputBuses.add (juce::AudioChannelSet::stereo());
    mono.outputBuses.add (juce::AudioChannelSet::mono());
    surround.outputBuses.add (juce::AudioChannelSet::create5point1());
    EXPECT_TRUE (p.isBusesLayoutSupported (stereo));
    EXPECT_FALSE (p.isBusesLayoutSupported (mono));
    EXPECT_FALSE (p.isBusesLayoutSupported (surround));
    EXPECT_FALSE (p.isBusesLayoutSupported (none));

    EXPECT_EQ (p.getName(), "Pelloran");
    EXPECT_EQ (p.getNumPrograms(), 1);
    EXPECT_EQ (p.getCurrentProgram(), 0);
    p.setCurrentProgram (3);
    p.changeProgramName (0, "x");
    EXPECT_EQ (p.getCurrentProgram(), 0);
    EXPECT_EQ (p.getProgramName (0), "Default") << "a program without a name fails VST3 conformance checks";
    EXPECT_EQ (p.getProgramName (7), "Default");
    EXPECT_DOUBLE_EQ (p.getTailLengthSeconds(), 0.5);
    EXPECT_TRUE (p.acceptsMidi());
    EXPECT_FALSE (p.producesMidi());
    EXPECT_EQ (p.patterns.size(), 9u);
}

TEST (Processor, EffectiveTempo)
{
    ChopZarnProcessor p;
    struct Case { bool sync; double host; double expected; };
    // A host tempo of 40.0 falls back to the plug-in's own 135 while 40.5 is used, so the lower
    // limit itself is excluded. NaN and infinity fall back as well, and with sync off the host is
    // ignored.
    const std::vector<Case> cases {
        { true, 128.0, 128.0 }, { true, 40.0, 135.0 }, { true, 0.0, 135.0 }, { true, 40.5, 40.5 },
        { false, 128.0, 135.0 }, { true, std::numeric_limits<double>::quiet_NaN(), 135.0 },
        { true, std::numeric_limits<double>::infinity(), 135.0 },
    };
    for (const auto& c : cases)
    {
        setParam (p, ids::sync, c.sync ? 1.0f : 0.0f);
        p.hostBpm = c.host;
        EXPECT_DOUBLE_EQ (p.getEffectiveBpm(), c.expected) << c.sync << " " << c.host;
    }
}

TEST (Processor, TempoChangesMarkLoopAndGateOnlyWithAVocal)
{
    ChopZarnProcessor p;
    p.timerCallback();
    EXPECT_DOUBLE_EQ (p.lastBpm, 135.0);

    p.hostBpm = 128.0;
    p.timerCallback();
    EXPECT_DOUBLE_EQ (p.lastBpm, 128.0) << "the tempo is recorded without a vocal";
    EXPECT_FALSE (p.dirtyLoop.load());
    EXPECT_FALSE (p.dirtyGate.load());

    p.source = someVocal();
    struct Step { double host; bool marks; };
    // Each step is judged against the tempo recorded by earlier ticks: moves of 0.01 or less from
    // 128 mark nothing, while 128.5 and 90 do.
    for (auto step : { Step { 128.005, false }, Step { 128.01, false }, Step { 128.5, true }, Step { 90.0, true } })
    {
        p.dirtyLoop = false;
        p.dirtyGate = false;
        p.hostBpm = step.host;
        // Look at the flags between the tempo follow and the dispatch: a busy job stops the dispatch.
        p.job = std::make_unique<ChopZarnProcessor::AnalysisJob> (p.source, 44100.0);
        p.timerCallback();
        EXPECT_EQ (p.dirtyLoop.load(), step.marks) << step.host;
        EXPECT_EQ (p.dirtyGate.load(), step.marks) << step.host;
        // Removed again so that the next step starts without a job.
        p.job.reset();
    }
}

TEST (Processor, NothingRendersWithoutAVocalOrWhileAnalysing)
{
    ChopZarnProcessor p;
    settle (p);
    setParam (p, ids::pitch, -2.0f);
    p.timerCallback();
    EXPECT_TRUE (p.dirtyPads.load()) << "no vocal: the flag waits";
    EXPECT_FALSE (p.isWorking()) << "no vocal: nothing will render from it";
    juce::MemoryBlock saved;
    p.getStateInformation (saved);
    p.setStateInformation (saved.getData(), (int) saved.getSize());
    juce::MessageManager::getInstance()->runDispatchLoopUntil (30);
    EXPECT_TRUE (p.dirtyGate.load());
    EXPECT_FALSE (p.isWorking()) << "a restored grid without a vocal waits as well";

    p.source = someVocal();
    EXPECT_TRUE (p.isWorking()) << "with a vocal the next tick renders";
    p.job = std::make_unique<ChopZarnProcessor::AnalysisJob> (p.source, 44100.0);
    p.timerCallback();
    EXPECT_TRUE (p.dirtyPads.load()) << "analysis running: the flag waits";

    // The test plays the worker here: it fills the result, reports success and sets finished, the
    // flag on which the next tick acts.
    p.job->result.key = 9;
    p.job->result.minor = false;
    p.job->result.onsetCount = 5;
    p.job->result.slices.resize (3);
    p.job->succeeded = true;
    p.job->finished = true;

    ChangeCounter changes;
    p.addChangeListener (&changes);
    p.timerCallback();
    EXPECT_EQ (p.job, nullptr);
    EXPECT_EQ (p.analysis.key, 9);
    EXPECT_FALSE (p.analysis.minor);
    EXPECT_EQ (p.analysis.onsetCount, 5);
    EXPECT_EQ (p.analysis.slices.size(), 3u);
    EXPECT_FALSE (p.dirtyPads.load()) << "served in the same tick as the hand-over";
    ASSERT_NE (p.render, nullptr) << "the hand-over starts the render of all three";
    EXPECT_TRUE (p.render->parts.pads && p.render->parts.loop && p.render->parts.gate);
    EXPECT_EQ (p.render->inputs.analysisId, p.analysisId);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (30);
    EXPECT_GE (changes.count, 1);
    // changes is destroyed before p, so p must not keep a pointer to it.
    p.removeChangeListener (&changes);
}

TEST (Processor, FailedJobIsDiscardedAndKeepsTheEmptyAnalysis)
{
    ChopZarnProcessor p;
    p.source = someVocal();
    p.job = std::make_unique<ChopZarnProcessor::AnalysisJob> (p.source, 44100.0);
    // succeeded stays false, so this key must not reach p.analysis, whose -1 means that no key was
    // found.
    p.job->result.key = 4;
    p.job->finished = true;
    p.timerCallback();
    EXPECT_EQ (p.job, nullptr);
    EXPECT_EQ (p.analysis.key, -1);
}

TEST (Processor, DirtyFlagsStartOneRenderOfWhatTheyTouch)
{
    ChopZarnProcessor p;
    p.source = someVocal();
    settle (p);

    // The cases run in order on one processor, so each must move a value away from what the case
    // before left. Pads feed the loop and the gate, so a pad change renders all three; the pattern
    // and the tempo touch loop and gate, and bright only the gate.
    struct Case { const char* what; std::function<void()> change; bool pads, loop, gate; };
    const std::vector<Case> cases {
        // A pad parameter and the pattern in one tick: one render of everything.
        { "pitch and pattern", [&] { setParam (p, ids::pitch, 1.0f); setParam (p, ids::pattern, 3.0f); }, true, true, true },
        { "pattern", [&] { setParam (p, ids::pattern, 5.0f); }, false, true, true },
        { "bright", [&] { setParam (p, ids::bright, 0.1f); }, false, false, true },
        { "tempo", [&] { setParam (p, ids::bpm, 101.0f); }, false, true, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        c.change();
        p.timerCallback();
        EXPECT_FALSE (p.dirtyPads.load());
        EXPECT_FALSE (p.dirtyLoop.load());
        EXPECT_FALSE (p.dirtyGate.load());
        ASSERT_NE (p.render, nullptr);
        EXPECT_EQ (p.render->parts.pads, c.pads);
        EXPECT_EQ (p.render->parts.loop, c.loop);
        EXPECT_EQ (p.render->parts.gate, c.gate);
        // Sleeps without running the message loop, so the real timer cannot take the render over
        // and leave p.render null in this condition.
        while (! p.render->finished.load())
            juce::Thread::sleep (1);
        p.timerCallback();
        EXPECT_EQ (p.render, nullptr) << "taken over";
    }
}

TEST (Processor, DestroyingWhileAnalysingWaitsForTheThread)
{
    auto p = std::make_unique<ChopZarnProcessor>();
    p->source = someVocal();
    p->startAnalysis();
    // Destroys the processor right after the analysis started. The test passes when the destructor
    // returns without a crash or a hang.
    p.reset();
    SUCCEED();
}

} // namespace
