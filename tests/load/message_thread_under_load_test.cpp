#include "fixtures/BusyCores.h"
#include "plugin/ExportTestSupport.h"
#include "ParameterIds.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>

// With every core busy at normal priority, a finished worker that has still to leave its
// thread may wait a long time for a core. No message-thread call may wait for it: the
// timer takes its result over and leaves the thread to a later sweep.
//
// Every worker is held, once its job has finished, until the scenario is over. A tick
// that waited for one would stall until the hold's bound; so a scenario that ends with its
// results shown while the workers it took over are still held shows that no tick waited.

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
            if (auto* thread = juce::Thread::getCurrentThread())
                names.add (thread->getThreadName());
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

/** A processor whose workers can be held; they are let go before it is destroyed. */
struct Rig
{
    Rig() { p.onWorkerFinished = [this] { hold.hook(); }; }
    ~Rig() { hold.letGo(); }

    WorkerHold hold;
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

bool isHeldInRetiring (const ChopZarnProcessor& p)
{
    for (const auto& thread : p.retiring)
        if (thread->isThreadRunning())
            return true;
    return false;
}

struct Scenario
{
    const char* what;
    std::function<void (ChopZarnProcessor&)> prepare; // before the load starts, on a calm machine
    std::function<void (ChopZarnProcessor&)> drive;   // under load, with workers held
    std::set<juce::String> workers;                   // the workers that must have been taken over
};

} // namespace

TEST (MessageThreadUnderLoad, NoTickWaitsForAFinishedWorker)
{
    const std::vector<Scenario> scenarios {
        { "a decode and an analysis finish",
          [] (ChopZarnProcessor&) {},
          [] (ChopZarnProcessor& p) { ASSERT_TRUE (p.loadVocal (take())); },
          { "Pelloran decode", "Pelloran analysis", "Pelloran render" } },
        { "PITCH is swept",
          [] (ChopZarnProcessor& p) { ASSERT_TRUE (testutil::loadAndWait (p, take())); },
          [] (ChopZarnProcessor& p)
          {
              for (int step = 0; step <= 24; ++step)
              {
                  setParameter (p, ids::pitch, (float) (step % 2 == 0 ? step / 2 - 6 : 6 - step / 2));
                  dispatchFor (40);
              }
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
          [] (ChopZarnProcessor& p)
          {
              for (int step = 0; step <= 30; ++step)
              {
                  p.hostBpm = 90.0 + 2.0 * step;
                  dispatchFor (30);
              }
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
        ASSERT_TRUE (testutil::dispatchUntil ([&] { return p.retiring.empty(); }, 5000));
        const auto padBefore = p.pads[0].audio;
        const auto gateBefore = p.gate.audio;

        rig.hold.start();
        {
            fixtures::BusyCores busy (30.0);
            scenario.drive (p);
            // Done once the newest request is shown; every worker taken over meanwhile is
            // still held, so no tick can have waited for one to leave.
            EXPECT_TRUE (testutil::waitUntilIdle (p, 45000));
        }
        EXPECT_NE (p.pads[0].audio, nullptr);
        EXPECT_TRUE (p.pads[0].audio != padBefore || p.gate.audio != gateBefore) << "something new is shown";

        EXPECT_GT (rig.hold.heldNow(), 0);
        for (const auto& name : scenario.workers)
            EXPECT_EQ (rig.hold.heldNames().count (name), 1u) << name << " was not taken over while held";
        EXPECT_TRUE (isHeldInRetiring (p)) << "a finished job outlives its take-over";

        // Let go, they leave, and a later sweep destroys them.
        rig.hold.letGo();
        EXPECT_TRUE (testutil::dispatchUntil ([&] { return p.retiring.empty(); }, 10000));
    }
}

TEST (MessageThreadUnderLoad, ATakenOverJobIsDestroyedByALaterSweep)
{
    // Driven tick by tick, without the message loop, so that nothing else sweeps.
    const auto waitFor = [] (const std::function<bool()>& done)
    {
        const auto end = juce::Time::getMillisecondCounter() + 20000;
        while (! done() && juce::Time::getMillisecondCounter() < end)
            juce::Thread::sleep (1);
        return done();
    };

    Rig rig;
    auto& p = rig.p;
    rig.hold.start();
    ASSERT_TRUE (p.loadVocal (take()));
    auto* decode = p.decoding.get();
    ASSERT_TRUE (waitFor ([&] { return rig.hold.heldNow() == 1; }));

    p.timerCallback(); // takes the decode over while its worker is held
    EXPECT_EQ (p.decoding, nullptr);
    EXPECT_NE (p.source, nullptr) << "the vocal is installed";
    ASSERT_EQ (p.retiring.size(), 1u);
    EXPECT_EQ (p.retiring.front().get(), decode);
    EXPECT_TRUE (decode->isThreadRunning());

    const auto retired = [&] { return std::any_of (p.retiring.begin(), p.retiring.end(),
                                                   [&] (const auto& t) { return t.get() == decode; }); };
    p.timerCallback(); // a sweep leaves a thread that has not left
    EXPECT_TRUE (retired());

    rig.hold.letGo();
    ASSERT_TRUE (waitFor ([&] { return ! decode->isThreadRunning(); }));
    p.timerCallback();
    EXPECT_FALSE (retired());
}
