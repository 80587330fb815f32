#include "fixtures/BusyCores.h"
#include "plugin/ExportTestSupport.h"
#include "ParameterIds.h"
#include "ThreadLaunch.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <set>

// With every core busy at normal priority, a worker below the message thread's priority
// may wait a long time for a core. No message-thread call may wait for one: a request is
// handed over with a pointer exchange and a wake-up, a result is taken over once its job
// says it has finished, and no thread is started or ended after the processor's
// construction.
//
// Every worker is held once it has ended its first job, until the scenario has gone on
// asking for more. A tick that waited for a held worker would stall until the hold's
// bound; so a scenario whose ticks go on while a worker is still held shows that none
// waited.

namespace
{

/** Holds every worker that reaches the processor's finished hook until released. */
class WorkerHold
{
public:
    void hook()
    {
        if (! holding.load())
            return;
        {
            const juce::ScopedLock sl (lock);
            const auto name = launchedThreadName();
            if (names.contains (name))
                return; // each worker once: held again, it could not take the newest request
            names.add (name);
            ++held;
        }
        release.wait (holdBoundMs); // a tick that waited would sit out this bound
        const juce::ScopedLock sl (lock);
        --held;
    }

    void start() { holding.store (true); }

    void letGo()
    {
        holding.store (false);
        release.signal();
    }

    int heldNow() const
    {
        const juce::ScopedLock sl (lock);
        return held;
    }

    std::set<juce::String> heldNames() const
    {
        const juce::ScopedLock sl (lock);
        return { names.begin(), names.end() };
    }

    static constexpr int holdBoundMs = 60000;

private:
    std::atomic<bool> holding { false };
    juce::WaitableEvent release { true };
    juce::CriticalSection lock;
    juce::StringArray names;
    int held = 0;
};

/** A processor whose workers can be held; they are let go before it is destroyed. The hold
    is shared with the workers' threads, which may end a job after the processor has gone. */
struct Rig
{
    Rig() { p.setWorkerHook ([shared = holder] { shared->hook(); }); }
    ~Rig() { hold.letGo(); }

    std::shared_ptr<WorkerHold> holder = std::make_shared<WorkerHold>();
    WorkerHold& hold = *holder;
    ChopZarnProcessor p;
};

juce::File take() { return juce::File (PELLORAN_VOCALS_DIR).getChildFile ("sung-12s.wav"); }

/** Runs the message loop (timer ticks and wake-ups) for ms. */
void dispatchFor (int ms)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) ms;
    while (juce::Time::getMillisecondCounter() < end)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
}

/** Asks for a change on every step until a worker is held, then for steps more, so that
    ticks run while it is. */
void keepAsking (WorkerHold& hold, int steps, int stepMs, const std::function<void (int)>& change)
{
    const auto end = juce::Time::getMillisecondCounter() + 45000;
    int step = 0;
    for (; hold.heldNow() == 0 && juce::Time::getMillisecondCounter() < end; ++step)
    {
        change (step);
        dispatchFor (stepMs);
    }
    for (int more = 0; more < steps; ++more, ++step)
    {
        change (step);
        dispatchFor (stepMs);
    }
}

struct Scenario
{
    const char* what;
    std::function<void (ChopZarnProcessor&)> prepare;           // before the load starts, on a calm machine
    std::function<void (ChopZarnProcessor&, WorkerHold&)> drive; // under load, with workers held
    std::set<juce::String> workers;                             // the workers that must have been held
};

} // namespace

TEST (MessageThreadUnderLoad, NoTickWaitsForAFinishedWorker)
{
    const std::vector<Scenario> scenarios {
        { "a decode and an analysis finish",
          [] (ChopZarnProcessor&) {},
          [] (ChopZarnProcessor& p, WorkerHold&)
          {
              ASSERT_TRUE (p.loadVocal (take()));
              // Each worker hands on to the next, so all three end held with the pads shown.
              EXPECT_TRUE (testutil::waitUntilIdle (p, 45000));
          },
          { "Pelloran decode", "Pelloran analysis", "Pelloran render" } },
        { "PITCH is swept",
          [] (ChopZarnProcessor& p) { ASSERT_TRUE (testutil::loadAndWait (p, take())); },
          [] (ChopZarnProcessor& p, WorkerHold& hold)
          {
              keepAsking (hold, 24, 40, [&] (int step)
              {
                  setParameter (p, ids::pitch, (float) (step % 25 - 12));
              });
          },
          { "Pelloran render" } },
        { "a tempo ramp renders the whole vocal for the gate",
          [] (ChopZarnProcessor& p)
          {
              ASSERT_TRUE (testutil::loadAndWait (p, take()));
              setParameter (p, ids::gateSrc, 2.0f);
              setParameter (p, ids::sync, 1.0f);
              p.hostBpm = 90.0;
          },
          [] (ChopZarnProcessor& p, WorkerHold& hold)
          {
              keepAsking (hold, 30, 30, [&] (int step) { p.hostBpm = 90.0 + 2.0 * (step % 31); });
          },
          { "Pelloran render" } },
    };

    for (const auto& scenario : scenarios)
    {
        SCOPED_TRACE (scenario.what);
        Rig rig;
        auto& p = rig.p;
        scenario.prepare (p);
        ASSERT_TRUE (testutil::waitUntilIdle (p, 60000));
        const auto padBefore = p.pads[0].audio;
        const auto gateBefore = p.gate.audio;

        rig.hold.start();
        {
            fixtures::BusyCores busy (30.0);
            scenario.drive (p, rig.hold);
            // Ticks went on while every worker named was held, so none waited for one.
            EXPECT_GT (rig.hold.heldNow(), 0);
            for (const auto& name : scenario.workers)
                EXPECT_EQ (rig.hold.heldNames().count (name), 1u) << name << " was not held";

            // Let go, each worker takes its newest request.
            rig.hold.letGo();
            EXPECT_TRUE (testutil::waitUntilIdle (p, 45000));
        }
        EXPECT_NE (p.pads[0].audio, nullptr);
        EXPECT_TRUE (p.pads[0].audio != padBefore || p.gate.audio != gateBefore) << "something new is shown";
        EXPECT_EQ (p.render, nullptr);
    }
}

TEST (MessageThreadUnderLoad, ASweepWithThePadTeamBusyStartsNoThread)
{
    ChopZarnProcessor p;
    ASSERT_TRUE (testutil::loadAndWait (p, take()));
    ASSERT_TRUE (testutil::waitUntilIdle (p, 60000));
    dispatchFor (50);

    int rendersStarted = 0;
    std::shared_ptr<ChopZarnProcessor::RenderJob> last;
    std::optional<testutil::ThreadCountWatch> watch;
    {
        fixtures::BusyCores busy (30.0);
        watch.emplace(); // counts the busy threads among the process's own
        for (int step = 0; step < 36; ++step) // a step per tick, as a knob under the mouse
        {
            setParameter (p, ids::pitch, (float) (step < 18 ? step - 9 : 26 - step));
            watch->dispatchFor (1000 / 12);
            if (p.render != nullptr && p.render != last)
            {
                last = p.render;
                ++rendersStarted;
            }
        }
        EXPECT_TRUE (testutil::waitUntilIdle (p, 45000));
    }
    EXPECT_GT (rendersStarted, 1) << "the team was asked to render while it rendered";
    EXPECT_EQ (watch->changed, 0) << "ticks (of " << watch->ticks << ") at which the process had another number of threads";
    EXPECT_EQ (p.render, nullptr);
    EXPECT_EQ (p.pads[0].audio, p.pendingBank->pads[0]);
}
