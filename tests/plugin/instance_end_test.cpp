#include "ExportTestSupport.h"
#include "ParameterIds.h"
#include "fixtures/BusyCores.h"
#include "fixtures/StalledDrive.h"
#include "editor/SheetFile.h"

#include <atomic>
#include <functional>

// A host closes an instance on its message thread, whatever the instance's background work
// is doing, and may have no threads to spare for it in the first place. Neither may hold the
// host's window, hang the work, or take the host down.

namespace
{

using fixtures::StalledDrive;
using fixtures::StalledReader;
using testutil::RefusedStarts;

double millisecondsToDestroy (std::unique_ptr<ChopZarnProcessor>& p)
{
    return testutil::millisecondsFor ([&] { p.reset(); });
}

using testutil::promptMs;

} // namespace

TEST (InstanceEnd, AReadThatNeverReturnsNeitherHoldsTheCloseNorEndsTheProcess)
{
    const auto before = testutil::threadsAtRest();

    auto drive = std::make_shared<StalledDrive>();
    auto p = std::make_unique<ChopZarnProcessor>();
    p->startDecode (std::make_unique<StalledReader> (drive), juce::File ("/mnt/stalled/take.wav"));
    ASSERT_TRUE (testutil::pollUntil ([&] { return drive->reading.load(); }, 5000));

    {
        // Closed on a machine whose every core is busy, where the lowered threads wait long
        // for a core: none of them is waited for.
        fixtures::BusyCores busy (10.0);
        EXPECT_LT (millisecondsToDestroy (p), promptMs);
    }

    // Every thread but the stuck one leaves; that one stays in its read, harming nothing.
    EXPECT_EQ (testutil::threadsThatStay (before, 1), "");
    EXPECT_EQ (testutil::threadCount(), (int) before.size() + 1);
    juce::Thread::sleep (1500);
    EXPECT_FALSE (drive->readerFreed.load());

    // The link comes back: the read returns into a decode that has no instance any more.
    drive->released.signal();
    EXPECT_TRUE (testutil::pollUntil ([&] { return drive->readerFreed.load(); }, 5000)) << "freed on its own thread";
    EXPECT_EQ (testutil::threadsThatStay (before), "");
    EXPECT_EQ (testutil::threadCount(), (int) before.size());
}

TEST (InstanceEnd, ThreadsTheSystemRefusesAreDoneWithout)
{
    const auto take = juce::File (PELLORAN_VOCALS_DIR).getChildFile ("sung-male-9s.wav");
    int helperStarts = 0;
    struct Case
    {
        const char* what;
        std::function<bool (const juce::String&)> allow;
    };
    const std::vector<Case> cases {
        { "no pad helper", [] (const juce::String& name) { return name != "Pelloran pad helper"; } },
        { "every other pad helper",
          [&] (const juce::String& name) { return name != "Pelloran pad helper" || (helperStarts++ % 2) == 0; } },
        { "no render worker", [] (const juce::String& name) { return name != "Pelloran render"; } },
        { "no decode and no analysis worker",
          [] (const juce::String& name) { return name != "Pelloran decode" && name != "Pelloran analysis"; } },
        { "the render worker alone", [] (const juce::String& name) { return name == "Pelloran render"; } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        std::unique_ptr<ChopZarnProcessor> p;
        {
            RefusedStarts refused (c.allow);
            p = std::make_unique<ChopZarnProcessor>();
        }
        EXPECT_TRUE (p->canWork());
        EXPECT_TRUE (p->lastError.isEmpty());
        ASSERT_TRUE (testutil::loadAndWait (*p, take));
        ASSERT_TRUE (testutil::waitUntilIdle (*p, 60000));
        ASSERT_GT (p->getNumValidPads(), 0);
        const auto shown = p->pads[0].audio;

        // A knob turned while the render runs: the newest value is the one rendered.
        setParameter (*p, ids::pitch, -4.0f);
        p->timerCallback();
        setParameter (*p, ids::pitch, 3.0f);
        ASSERT_TRUE (testutil::waitUntilIdle (*p, 60000));
        EXPECT_NE (p->pads[0].audio, shown);
        EXPECT_EQ (p->pads[0].audio, p->pendingBank->pads[0]);
        EXPECT_EQ (p->renderInputs().settings.semitones, 3.0f);
        EXPECT_NE (p->loop.audio, nullptr);

        // Closed in the middle of a render.
        setParameter (*p, ids::pitch, 7.0f);
        p->timerCallback();
        EXPECT_LT (millisecondsToDestroy (p), promptMs);
    }
}

TEST (InstanceEnd, WithNoThreadAtAllTheStripSaysSoAndNothingWaits)
{
    std::unique_ptr<ChopZarnProcessor> p;
    {
        RefusedStarts refused ([] (const juce::String&) { return false; });
        p = std::make_unique<ChopZarnProcessor>();
    }
    EXPECT_FALSE (p->canWork());
    EXPECT_EQ (p->lastError, ChopZarnProcessor::cannotWorkText);
    EXPECT_FALSE (p->loadVocal (juce::File (PELLORAN_VOCALS_DIR).getChildFile ("sung-12s.wav")));
    EXPECT_EQ (p->lastError, ChopZarnProcessor::cannotWorkText);
    EXPECT_FALSE (p->isWorking());
    EXPECT_TRUE (p->decodes.empty());
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (p->createEditor());
        EXPECT_TRUE (writeSheet (editor->createComponentSnapshot (editor->getLocalBounds()), "editor-no-threads-960x732.png"));
    }

    // The host still plays it: silence, and no wait.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (200);
    p->prepareToPlay (44100, 512);
    const auto out = testutil::render (*p, 4096, 512, { { 0, testutil::noteOn (1, 60, 100) } });
    EXPECT_EQ (out.getMagnitude (0, out.getNumSamples()), 0.0f);
    EXPECT_LT (millisecondsToDestroy (p), promptMs);
}
