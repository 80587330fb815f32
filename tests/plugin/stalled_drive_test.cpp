#include "ChopZarnEditor.h"
#include "DialogPick.h"
#include "ExportTestSupport.h"
#include "ParameterIds.h"
#include "StateTestUtils.h"
#include "VocalStrip.h"
#include "fixtures/BusyCores.h"
#include "fixtures/DeadDrive.h"
#include "fixtures/StalledDrive.h"

#include <functional>
#include <tuple>

// A vocal on a network drive whose server has gone: a stat, an open or a read of it can block
// for as long as the drive is down. The host's window and its close wait for the instance's
// message thread, so that thread never goes near the drive; only the decode worker does, and
// nothing that must be freed or collected ever waits behind it.

namespace
{

using fixtures::DeadDrive;

using testutil::millisecondsFor;
using testutil::promptMs;

/** How the user or the host asks for a vocal. */
struct Way
{
    const char* what;
    std::function<void (ChopZarnProcessor&, const juce::File&)> ask;
};

const std::vector<Way>& ways()
{
    static const std::vector<Way> all {
        { "dropped on the strip",
          [] (ChopZarnProcessor& p, const juce::File& file)
          {
              VocalStrip strip (p);
              strip.filesDropped ({ file.getFullPathName() }, 10, 10);
          } },
        { "picked in the dialog",
          [] (ChopZarnProcessor& p, const juce::File& file) { pickInDialog (p, file); } },
        { "restored with the project",
          [] (ChopZarnProcessor& p, const juce::File& file)
          {
              statetest::restoreNaming (p, file);
              juce::MessageManager::getInstance()->runDispatchLoopUntil (20); // the restore's own load
          } },
    };
    return all;
}

/** An object whose destructor waits until opened: let go of, it holds the worker freeing it. */
struct Doorstop
{
    struct Door
    {
        std::atomic<bool> reached { false };
        juce::WaitableEvent open { true };
    };

    explicit Doorstop (std::shared_ptr<Door> d) : door (std::move (d)) {}
    ~Doorstop()
    {
        door->reached.store (true);
        door->open.wait (30000);
    }

    std::shared_ptr<Door> door;
};

} // namespace

TEST (StalledDrive, ALoadFromTheEditorOrTheProjectNeverWaitsForTheDrive)
{
    testutil::TempFolder shownFolder, drivesFolder;
    const auto shownTake = testutil::writeVocal (shownFolder.file ("shown.wav"), { 57, 60, 62, 64 }, 44100);
    const auto take = testutil::writeVocal (drivesFolder.file ("take on the nas.wav"), { 60, 64, 67, 72 }, 48000, 2);
    const auto notAudio = drivesFolder.file ("notes.wav");
    ASSERT_TRUE (notAudio.replaceWithText ("lyrics, not audio"));

    struct Outcome
    {
        const char* what;
        juce::File file;
        bool loads;
    };
    for (const auto& way : ways())
        for (const auto& outcome : { Outcome { "a vocal", take, true }, Outcome { "a file that is not audio", notAudio, false } })
        {
            SCOPED_TRACE (juce::String (way.what) + ", " + outcome.what);
            ChopZarnProcessor p;
            ASSERT_TRUE (testutil::loadAndWait (p, shownTake));
            const auto shown = p.source;

            DeadDrive drive (drivesFolder.folder);
            drive.goDown();
            EXPECT_LT (millisecondsFor ([&] { way.ask (p, outcome.file); }), promptMs);
            EXPECT_TRUE (testutil::pollUntil ([&] { return drive.heldCalls() > 0; }, 5000)) << "the worker looks for the file";

            // Ticks come and go while the drive is down; the shown vocal stays, and nothing is said yet.
            testutil::dispatchUntil ([] { return false; }, 300);
            EXPECT_EQ (p.source, shown);
            EXPECT_EQ (p.vocalName, "shown");
            EXPECT_TRUE (p.lastError.isEmpty());
            EXPECT_TRUE (p.isWorking());

            drive.comeBack();
            ASSERT_TRUE (testutil::waitUntilIdle (p, 60000));
            if (outcome.loads)
            {
                // The take itself, not only its path: a restore writes the path on its own.
                EXPECT_NE (p.source, shown);
                EXPECT_EQ (p.vocalName, "take on the nas");
                EXPECT_EQ (p.sourceRate, 48000.0);
                EXPECT_TRUE (p.lastError.isEmpty());
                EXPECT_EQ (p.apvts.state.getProperty ("vocalPath").toString(), take.getFullPathName());
            }
            else
            {
                EXPECT_EQ (p.lastError, "could not read notes.wav" + testutil::readHint);
                EXPECT_EQ (p.source, shown);
            }
            EXPECT_EQ (drive.callsFromThisThread(), 0) << "the message thread went to the drive";
        }
}

TEST (StalledDrive, ClosingWhileTheWorkerWaitsForTheDriveReturnsAtOnce)
{
    testutil::TempFolder drivesFolder;
    const auto take = testutil::writeVocal (drivesFolder.file ("take on the nas.wav"), { 60, 64, 67, 72 }, 44100);
    const auto before = testutil::threadsAtRest();

    for (const auto& way : ways())
    {
        SCOPED_TRACE (way.what);
        DeadDrive drive (drivesFolder.folder);
        drive.goDown();
        auto p = std::make_unique<ChopZarnProcessor>();
        way.ask (*p, take);
        ASSERT_TRUE (testutil::pollUntil ([&] { return drive.heldCalls() > 0; }, 5000));

        {
            // Every core busy, where a lowered thread waits long for one: none is waited for.
            fixtures::BusyCores busy (10.0);
            EXPECT_LT (millisecondsFor ([&] { p.reset(); }), promptMs);
        }
        EXPECT_EQ (drive.callsFromThisThread(), 0);

        // The drive comes back: the stuck call returns into a decode with no instance any
        // more, which ends and frees what it holds on its own thread.
        drive.comeBack();
        EXPECT_EQ (testutil::threadsThatStay (before), "");
        EXPECT_EQ (testutil::threadCount(), (int) before.size());
    }
}

// Whatever set of workers the system let start, nothing vocal-sized that the message thread lets
// go of is freed there, and nothing waits behind a read stuck on a dead drive unless the one
// worker there is runs that read too. A worker that does not read vocals, when there is one, is
// held by a doorstop it was given to free, so that what comes after it outlives the call only if
// the call did not free it; otherwise the stuck reads hold every thread that could free it.
TEST (StalledDrive, NothingLetGoOfIsFreedOnTheMessageThreadOrWaitsBehindAStuckRead)
{
    testutil::TempFolder temp;
    const auto first = testutil::writeVocal (temp.file ("first.wav"), { 57, 60, 62, 64, 67, 69 }, 44100);
    const auto second = testutil::writeVocal (temp.file ("second.wav"), { 60, 64, 67, 72 }, 48000, 2);
    using Weak = std::weak_ptr<const void>;

    const auto renderFinished = [] (ChopZarnProcessor& p)
    {
        setParameter (p, ids::pitch, -3.0f);
        p.timerCallback();
        ASSERT_NE (p.render, nullptr);
        ASSERT_TRUE (testutil::pollUntil ([&] { return p.render->finished.load(); }, 60000));
    };

    struct Case
    {
        const char* what;
        std::function<void (ChopZarnProcessor&)> prepare;
        std::function<Weak (std::unique_ptr<ChopZarnProcessor>&)> letGo; // returns what was let go of
    };
    const std::vector<Case> cases {
        { "an idle vocal replaced",
          [&] (ChopZarnProcessor& p)
          {
              ASSERT_TRUE (p.loadVocal (second));
              ASSERT_TRUE (testutil::pollUntil ([&] { return p.decodes.back()->finished.load(); }, 30000));
          },
          [] (std::unique_ptr<ChopZarnProcessor>& p)
          {
              Weak shown = p->source;
              p->timerCallback();
              EXPECT_EQ (p->vocalName, "second");
              return shown;
          } },
        { "the instance closed", [] (ChopZarnProcessor&) {},
          [] (std::unique_ptr<ChopZarnProcessor>& p)
          {
              Weak shown = p->source;
              p.reset();
              return shown;
          } },
        { "a bank swept once no one plays it", renderFinished,
          [] (std::unique_ptr<ChopZarnProcessor>& p)
          {
              Weak replaced = p->pendingBank;
              p->timerCallback(); // the new pads are taken over and published
              p->timerCallback(); // the old bank is swept
              EXPECT_EQ (p->renderInputs().settings.semitones, -3.0f);
              return replaced;
          } },
        { "a finished render taken over", renderFinished,
          [] (std::unique_ptr<ChopZarnProcessor>& p)
          {
              Weak done = p->render;
              p->timerCallback();
              EXPECT_NE (p->pads[0].audio, nullptr);
              return done;
          } },
        { "a finished render overtaken", renderFinished,
          [] (std::unique_ptr<ChopZarnProcessor>& p)
          {
              Weak done = p->render;
              setParameter (*p, ids::pitch, 5.0f);
              p->timerCallback();
              EXPECT_NE (p->render.get(), done.lock().get());
              return done;
          } },
        { "an analysis asked for again before it started", [] (ChopZarnProcessor&) {},
          [] (std::unique_ptr<ChopZarnProcessor>& p)
          {
              p->startAnalysis();
              Weak replaced = p->job;
              p->startAnalysis();
              return replaced;
          } },
    };

    struct Workers
    {
        const char* what;
        std::function<bool (const juce::String&)> allow;
        std::unique_ptr<JobWorker> ChopZarnProcessor::*readsVocals; // the worker that runs decodes
        bool collectorApart;                                         // a worker that reads no vocal frees
    };
    const std::vector<Workers> configurations {
        { "every worker", [] (const juce::String&) { return true; }, &ChopZarnProcessor::decodeWorker, true },
        { "no analysis worker", [] (const juce::String& name) { return name != "Pelloran analysis"; },
          &ChopZarnProcessor::decodeWorker, true },
        { "the decode worker alone", [] (const juce::String& name) { return name == "Pelloran decode"; },
          &ChopZarnProcessor::decodeWorker, false },
        { "the analysis worker alone", [] (const juce::String& name) { return name == "Pelloran analysis"; },
          &ChopZarnProcessor::analysisWorker, false },
        { "the render worker alone", [] (const juce::String& name) { return name == "Pelloran render"; },
          &ChopZarnProcessor::renderWorker, false },
    };

    for (const auto& workers : configurations)
        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (workers.what) + ": " + c.what);
            std::unique_ptr<ChopZarnProcessor> p;
            {
                testutil::RefusedStarts refused (workers.allow);
                p = std::make_unique<ChopZarnProcessor>();
            }
            if (! (testutil::loadAndWait (*p, first) && testutil::waitUntilIdle (*p, 60000) && p->getNumValidPads() > 0))
            {
                ADD_FAILURE() << "the first vocal never loaded";
                continue;
            }
            c.prepare (*p);

            // Reads stuck on the drive, as many as the worker that runs decodes has threads for.
            auto& reader = *((*p).*workers.readsVocals);
            const int stuck = workers.collectorApart ? 1 : (&reader == p->decodeWorker.get() ? ChopZarnProcessor::mostDecodeThreads : 1);
            auto drive = std::make_shared<fixtures::StalledDrive>();
            for (int i = 0; i < stuck; ++i)
                std::ignore = reader.hand (JobWorker::decode, std::make_shared<ChopZarnProcessor::DecodeJob> (
                                                                  std::make_unique<fixtures::StalledReader> (drive),
                                                                  juce::File ("/mnt/nas/take.wav")));
            ASSERT_TRUE (testutil::pollUntil ([&] { return drive->readers.load() == stuck; }, 30000)) << drive->readers.load();

            // The collector is held, and so is the render worker, to which an overtaken render goes back.
            std::vector<std::shared_ptr<Doorstop::Door>> doors;
            if (workers.collectorApart)
            {
                auto door = doors.emplace_back (std::make_shared<Doorstop::Door>());
                auto doorstop = std::make_shared<Doorstop> (door);
                ASSERT_TRUE (p->letGo (doorstop));
                EXPECT_EQ (doorstop, nullptr);
                if (p->analysisWorker->isRunning())
                    p->renderWorker->letGo (std::make_shared<Doorstop> (doors.emplace_back (std::make_shared<Doorstop::Door>())));
            }
            for (const auto& door : doors)
                ASSERT_TRUE (testutil::pollUntil ([&] { return door->reached.load(); }, 5000)) << "a worker is held";

            const auto letGoOf = c.letGo (p);
            EXPECT_FALSE (letGoOf.expired()) << "freed on the message thread";
            for (const auto& door : doors)
                door->open.signal();
            if (workers.collectorApart)
            {
                EXPECT_TRUE (testutil::pollUntil ([&] { return letGoOf.expired(); }, 10000)) << "waits behind the stuck read";
            }
            else
            {
                // The one worker there is runs the stuck reads: what it was handed waits with it.
                juce::Thread::sleep (50);
                EXPECT_FALSE (letGoOf.expired());
            }

            drive->released.signal();
            EXPECT_TRUE (testutil::pollUntil ([&] { return letGoOf.expired(); }, 30000)) << "never freed";
            p.reset();
        }
}
