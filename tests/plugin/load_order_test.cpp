#include "DialogPick.h"
#include "ProcessorTestUtils.h"
#include "StateTestUtils.h"
#include "VocalStrip.h"
#include "fixtures/DeadDrive.h"
#include "fixtures/StalledDrive.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>

// One load replacing another. The last file asked for wins once it can be read; a file that is
// refused, or that sits on a drive that has gone, costs nothing but itself: the load before it
// runs on, and a load after it runs on a thread of its own.

namespace
{

using fixtures::DeadDrive;
using fixtures::StalledDrive;
using fixtures::StalledReader;

/** What the instance shows at one moment: the vocal, the refusal on show and the file shown
    loading, by file name (the vocal and the loading without extension). */
struct Shown
{
    const char* vocal;
    const char* error;   // nullptr: none
    const char* loading; // nullptr: none
};

std::optional<juce::String> differences (ChopZarnProcessor& p, const Shown& expected)
{
    juce::String said;
    if (p.vocalName != expected.vocal)
        said << "vocal " << p.vocalName << "; ";
    const auto error = expected.error != nullptr ? "could not read " + juce::String (expected.error) + testutil::readHint
                                                 : juce::String();
    if (p.lastError != error)
        said << "error " << p.lastError << "; ";
    if (p.loadingName != juce::String (expected.loading != nullptr ? expected.loading : ""))
        said << "loading " << p.loadingName << "; ";

    // The strip: a file in flight wins over an error, an error over the vocal's name.
    const VocalStrip strip (p);
    const auto line = strip.statusText();
    const auto start = expected.loading != nullptr ? juce::String (expected.loading).toUpperCase()
                       : expected.error != nullptr ? "(!) COULD NOT READ " + juce::String (expected.error).toUpperCase()
                                                   : juce::String (expected.vocal).toUpperCase();
    if (! line.startsWith (start))
        said << "strip " << line << "; ";
    if (said.isEmpty())
        return std::nullopt;
    return said;
}

/** Runs the message loop until p shows expected, then a while longer to see that it stays. */
void expectShown (ChopZarnProcessor& p, const Shown& expected, const char* when)
{
    SCOPED_TRACE (when);
    testutil::dispatchUntil ([&] { return ! differences (p, expected).has_value(); }, 15000);
    testutil::dispatchUntil ([] { return false; }, 250);
    if (const auto said = differences (p, expected))
        ADD_FAILURE() << *said;
}

/** A vocal whose decode has begun and goes on until let through. */
struct Decoding
{
    explicit Decoding (ChopZarnProcessor& p, const juce::File& file)
    {
        p.startDecode (std::make_unique<StalledReader> (drive), file);
        EXPECT_TRUE (testutil::pollUntil ([&] { return drive->reading.load(); }, 5000));
    }
    ~Decoding() { drive->released.signal(); }

    std::shared_ptr<StalledDrive> drive = std::make_shared<StalledDrive>();
};

struct Takes
{
    Takes()
    {
        EXPECT_TRUE (notes.replaceWithText ("lyrics, not audio"));
    }

    testutil::TempFolder local, drives;
    const juce::File shown = testutil::writeVocal (local.file ("shown.wav"), { 57, 60, 62, 64 }, 44100);
    const juce::File localTake = testutil::writeVocal (local.file ("local take.wav"), { 60, 64, 67, 72 }, 48000, 2);
    const juce::File notes = local.file ("notes.wav");
    const juce::File decoding = local.file ("decoding.wav"); // read through a reader that the test lets go
    const juce::File onTheNas = testutil::writeVocal (drives.file ("take on the nas.wav"), { 62, 65, 69 }, 44100, 3);
    const juce::File alsoOnTheNas = testutil::writeVocal (drives.file ("second on the nas.wav"), { 55, 59, 62 }, 32000, 4);
};

} // namespace

// Each pair of an older load still in flight and a newer one: what is shown while the drive is
// down, once the older decode has been let through, and once the drive is back.
TEST (LoadOrder, TheLastFileAskedForWinsOnceItCanBeReadAndARefusedOneGivesUpNothing)
{
    Takes takes;
    enum Older { none, stuckOnTheDrive, decoding };
    enum Newer { localTake, refused, onTheDrive };
    struct Case
    {
        Older older;
        Newer newer;
        Shown whileDown, olderLetThrough, driveBack;
    };
    const std::vector<Case> cases {
        { none, localTake, { "local take", nullptr, nullptr }, { "local take", nullptr, nullptr }, { "local take", nullptr, nullptr } },
        { none, refused, { "shown", "notes.wav", nullptr }, { "shown", "notes.wav", nullptr }, { "shown", "notes.wav", nullptr } },
        { none, onTheDrive, { "shown", nullptr, "second on the nas" }, { "shown", nullptr, "second on the nas" },
          { "second on the nas", nullptr, nullptr } },

        { stuckOnTheDrive, localTake, { "local take", nullptr, nullptr }, { "local take", nullptr, nullptr },
          { "local take", nullptr, nullptr } },
        { stuckOnTheDrive, refused, { "shown", "notes.wav", "take on the nas" }, { "shown", "notes.wav", "take on the nas" },
          { "take on the nas", "notes.wav", nullptr } },
        { stuckOnTheDrive, onTheDrive, { "shown", nullptr, "second on the nas" }, { "shown", nullptr, "second on the nas" },
          { "second on the nas", nullptr, nullptr } },

        { decoding, localTake, { "local take", nullptr, nullptr }, { "local take", nullptr, nullptr }, { "local take", nullptr, nullptr } },
        { decoding, refused, { "shown", "notes.wav", "decoding" }, { "decoding", "notes.wav", nullptr }, { "decoding", "notes.wav", nullptr } },
        { decoding, onTheDrive, { "shown", nullptr, "second on the nas" }, { "decoding", nullptr, "second on the nas" },
          { "second on the nas", nullptr, nullptr } },
    };
    const char* olderNames[] { "no older load", "an older load stuck on the drive", "an older load decoding" };
    const char* newerNames[] { "a local take", "a refused file", "a file on the dead drive" };

    for (const auto& c : cases)
        for (const bool closeWhileDown : { false, true })
        {
            SCOPED_TRACE (juce::String (olderNames[c.older]) + ", then " + newerNames[c.newer]
                          + (closeWhileDown ? ", closed while the drive is down" : ""));
            auto p = std::make_unique<ChopZarnProcessor>();
            ASSERT_TRUE (testutil::loadAndWait (*p, takes.shown));

            DeadDrive drive (takes.drives.folder);
            drive.goDown();
            std::optional<Decoding> older;
            if (c.older == stuckOnTheDrive)
            {
                ASSERT_TRUE (p->loadVocal (takes.onTheNas));
                ASSERT_TRUE (testutil::pollUntil ([&] { return drive.heldCalls() == 1; }, 5000));
            }
            else if (c.older == decoding)
            {
                older.emplace (*p, takes.decoding);
            }
            testutil::dispatchUntil ([] { return false; }, 100); // a tick sees the older one in flight

            const juce::File newer[] { takes.localTake, takes.notes, takes.alsoOnTheNas };
            ASSERT_TRUE (p->loadVocal (newer[c.newer]));
            expectShown (*p, c.whileDown, "while the drive is down");

            if (closeWhileDown)
            {
                EXPECT_LT (testutil::millisecondsFor ([&] { p.reset(); }), testutil::promptMs);
                older.reset();
                continue; // the drive comes back to an instance that has gone
            }

            older.reset();
            expectShown (*p, c.olderLetThrough, "once the older decode is let through");

            drive.comeBack();
            ASSERT_TRUE (testutil::dispatchUntil ([&] { return p->decodes.empty(); }, 60000));
            expectShown (*p, c.driveBack, "once the drive is back");
            const juce::File named[] { takes.shown, takes.localTake, takes.decoding, takes.onTheNas, takes.alsoOnTheNas };
            for (const auto& file : named)
                if (file.getFileNameWithoutExtension() == c.driveBack.vocal)
                    EXPECT_EQ (p->apvts.state.getProperty ("vocalPath").toString(), file.getFullPathName());
            EXPECT_EQ (drive.callsFromThisThread(), 0);
            EXPECT_LT (testutil::millisecondsFor ([&] { p.reset(); }), testutil::promptMs);
        }
}

// A restore (a preset, an undo) whose vocal has gone is a load like any other: finding the file
// gone is a refusal, so the take asked for around it still loads, and the state names that take.
TEST (LoadOrder, ARestoreWhoseVocalHasGoneGivesUpNothing)
{
    Takes takes;
    const auto gone = takes.local.file ("moved since.wav");
    const auto dispatch = [] { testutil::dispatchUntil ([] { return false; }, 100); };

    struct Case
    {
        const char* what;
        std::function<void (ChopZarnProcessor&, DeadDrive&, std::optional<Decoding>&)> ask;
        Shown whileAsked;
        juce::File wins;
    };
    const std::vector<Case> cases {
        { "restored, then a take dropped before the restore's load",
          [&] (ChopZarnProcessor& p, DeadDrive&, std::optional<Decoding>&)
          {
              statetest::restoreNaming (p, gone);
              ASSERT_TRUE (p.loadVocal (takes.localTake));
              dispatch();
          },
          { "local take", nullptr, nullptr }, takes.localTake },
        { "a take dropped from the dead drive, then restored",
          [&] (ChopZarnProcessor& p, DeadDrive& drive, std::optional<Decoding>&)
          {
              ASSERT_TRUE (p.loadVocal (takes.onTheNas));
              ASSERT_TRUE (testutil::pollUntil ([&] { return drive.heldCalls() == 1; }, 5000));
              statetest::restoreNaming (p, gone);
              dispatch();
          },
          { "shown", nullptr, "take on the nas" }, takes.onTheNas },
        { "restored while a dropped take decodes",
          [&] (ChopZarnProcessor& p, DeadDrive&, std::optional<Decoding>& decoding)
          {
              decoding.emplace (p, takes.decoding);
              dispatch();
              statetest::restoreNaming (p, gone);
              dispatch();
          },
          { "shown", nullptr, "decoding" }, takes.decoding },
        { "restored, then a take picked before the restore's load",
          [&] (ChopZarnProcessor& p, DeadDrive&, std::optional<Decoding>&)
          {
              statetest::restoreNaming (p, gone);
              pickInDialog (p, takes.localTake);
              dispatch();
          },
          { "local take", nullptr, nullptr }, takes.localTake },
        // With nothing else in flight, the state keeps the restored path: a project saved while
        // its drive is down loses nothing.
        { "restored alone",
          [&] (ChopZarnProcessor& p, DeadDrive&, std::optional<Decoding>&)
          {
              statetest::restoreNaming (p, gone);
              dispatch();
          },
          { "shown", nullptr, nullptr }, gone },
        // An earlier file's refusal is not about the restored vocal, looked for while the drive is down.
        { "a file refused, then restored from the dead drive",
          [&] (ChopZarnProcessor& p, DeadDrive& drive, std::optional<Decoding>&)
          {
              ASSERT_TRUE (p.loadVocal (takes.notes));
              ASSERT_TRUE (testutil::dispatchUntil ([&] { return p.lastError.isNotEmpty(); }));
              statetest::restoreNaming (p, takes.onTheNas);
              dispatch();
              ASSERT_TRUE (testutil::pollUntil ([&] { return drive.heldCalls() == 1; }, 5000));
          },
          { "shown", nullptr, nullptr }, takes.onTheNas },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ChopZarnProcessor p;
        ASSERT_TRUE (testutil::loadAndWait (p, takes.shown));
        DeadDrive drive (takes.drives.folder);
        drive.goDown();
        std::optional<Decoding> decoding;
        c.ask (p, drive, decoding);
        expectShown (p, c.whileAsked, "while the drive is down");

        decoding.reset();
        drive.comeBack();
        ASSERT_TRUE (testutil::dispatchUntil ([&] { return p.decodes.empty(); }, 60000));
        const auto winner = c.wins == gone ? juce::String ("shown") : c.wins.getFileNameWithoutExtension();
        expectShown (p, { winner.toRawUTF8(), nullptr, nullptr }, "once every load has ended");
        EXPECT_EQ (p.apvts.state.getProperty ("vocalPath").toString(), c.wins.getFullPathName());
        EXPECT_EQ (drive.callsFromThisThread(), 0);
    }
}

// Each take dropped from a dead drive holds a thread until the drive is back; past a few, later
// loads wait for one instead of starting more. None is started by the message thread.
TEST (LoadOrder, TakesStuckOnADeadDriveHoldAFewThreadsAtMost)
{
    Takes takes;
    ChopZarnProcessor p;
    ASSERT_TRUE (testutil::loadAndWait (p, takes.shown) && testutil::waitUntilIdle (p));
    testutil::dispatchUntil ([] { return false; }, 100);
    const auto before = testutil::threadsNow();

    DeadDrive drive (takes.drives.folder);
    drive.goDown();
    for (int drop = 1; drop < 20; ++drop)
        ASSERT_TRUE (p.loadVocal (takes.drives.file ("take " + juce::String (drop) + ".wav")));
    ASSERT_TRUE (p.loadVocal (takes.onTheNas));
    ASSERT_TRUE (testutil::pollUntil ([&] { return drive.heldCalls() == ChopZarnProcessor::mostDecodeThreads; }, 5000))
        << drive.heldCalls();
    testutil::dispatchUntil ([] { return false; }, 500);
    EXPECT_EQ (drive.heldCalls(), ChopZarnProcessor::mostDecodeThreads);
    EXPECT_EQ (p.decodeWorker->threadCount(), ChopZarnProcessor::mostDecodeThreads);
    EXPECT_LE (testutil::threadCount() - (int) before.size(), ChopZarnProcessor::mostDecodeThreads);
    EXPECT_EQ (drive.callsFromThisThread(), 0);

    // Past the bound a load waits for a thread; once the drive is back, the newest file wins
    // and the threads it took leave again.
    drive.comeBack();
    ASSERT_TRUE (testutil::dispatchUntil ([&] { return p.decodes.empty(); }, 60000));
    EXPECT_EQ (p.vocalName, "take on the nas");
    EXPECT_TRUE (p.lastError.isEmpty());
    EXPECT_EQ (testutil::threadsThatStay (before), "");
}

// A newer take can open and finish between the tick's look for the newest opened load and its
// look for finished ones: it becomes the vocal, and an older take stuck on the dead drive must
// be given up all the same, not left on the strip as loading under it.
TEST (LoadOrder, ATakeThatOpensAndFinishesWithinOneTickGivesUpTheOlderOnes)
{
    Takes takes;
    ChopZarnProcessor p;
    ASSERT_TRUE (testutil::loadAndWait (p, takes.shown));
    DeadDrive drive (takes.drives.folder);
    drive.goDown();
    ASSERT_TRUE (p.loadVocal (takes.onTheNas));
    ASSERT_TRUE (testutil::pollUntil ([&] { return drive.heldCalls() == 1; }, 5000));
    testutil::dispatchUntil ([] { return false; }, 100);
    std::weak_ptr<ChopZarnProcessor::DecodeJob> stuck = p.decodes.back();

    // What the first look saw of the newer take: not yet opened; what the second sees: decoded.
    auto newer = std::make_shared<ChopZarnProcessor::DecodeJob> (takes.localTake, p.sharedFormats,
                                                                 ChopZarnProcessor::DecodeJob::IfNotThere::refuse);
    newer->order = p.decodes.back()->order + 1;
    newer->announced = true;
    newer->decoded = testutil::constant (0.25f, 44100, 1);
    newer->peaks.assign (600, 0.25f);
    newer->succeeded.store (true);
    newer->finished.store (true);
    p.decodes.push_back (newer);
    newer.reset();

    p.timerCallback();
    EXPECT_EQ (p.vocalName, "local take");
    EXPECT_TRUE (p.decodes.empty());
    EXPECT_TRUE (p.loadingName.isEmpty()) << p.loadingName;
    ASSERT_FALSE (stuck.expired());
    EXPECT_TRUE (stuck.lock()->shouldStop());
    EXPECT_EQ (drive.callsFromThisThread(), 0);
}
