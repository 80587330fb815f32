#include "ComponentSnapshot.h"
#include "HandDrawn.h"
#include "MouseEvents.h"
#include "PixelChecks.h"
#include "Theme.h"
#include "VocalPicker.h"
#include "VocalStrip.h"
#include "plugin/ProcessorTestUtils.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace
{
const juce::String dot = juce::String::fromUTF8 ("   \xc2\xb7   ");

// The waveform area at the strip's design size, and a row in it below every drip and
// clear of the flat test waveform's middle line.
const juce::Rectangle<int> wave { 8, 10, 912, 66 };
constexpr int clearRow = 65;

// A flat test vocal: 1000 samples per pixel of the waveform area, so slice edges fall on pixels.
constexpr int samplesPerPixel = 1000;
constexpr int vocalSamples = 912 * samplesPerPixel;

juce::Colour over (juce::Colour base, juce::Colour top) { return base.overlaidWith (top); }

/** Decoding a file gives up the message thread only for the analysis; the tests wait for it. */
bool analysisSettled (const ChopZarnProcessor& p)
{
    return p.job == nullptr || p.job->finished.load();
}

struct StripFixture : testing::Test
{
    StripFixture()
    {
        strip.setSize (928, 86);
    }

    ~StripFixture() override
    {
        VocalPicker::setLauncher ({});
    }

    /** Lets the processor finish decoding what was handed to it. */
    void settle()
    {
        testutil::dispatchUntil ([this] { return p.decodes.empty(); });
    }

    /** A loaded vocal with a silent waveform and slices at the given waveform pixels. */
    void loadFlatVocal (const std::vector<std::pair<int, int>>& slicePixels, int onsets = 9)
    {
        p.source = testutil::constant (0.0f, vocalSamples, 1);
        p.sourceRate = 48000;
        p.sourcePeaks.assign (600, 0.0f);
        p.vocalName = "take";
        p.analysis = {};
        p.analysis.onsetCount = onsets;
        p.analysis.key = 9;
        p.analysis.minor = true;
        for (const auto& [from, to] : slicePixels)
        {
            chop::Slice slice;
            slice.start = from * samplesPerPixel;
            slice.end = to * samplesPerPixel;
            p.analysis.slices.push_back (slice);
        }
    }

    juce::File writeVocalFile (const juce::String& name, std::uint32_t seed = 1) const
    {
        return testutil::writeVocal (temp.file (name), { 57, 60, 64, 62 }, 44100.0, seed);
    }

    ChopZarnProcessor p;
    VocalStrip strip { p };
    testutil::TempFolder temp;
};

TEST (LooksLikeAudioFile, JudgesTheExtensionInAnyCase)
{
    struct Case { const char* path; bool accepted; };
    const Case cases[] = {
        { "/a/take.wav", true },      { "/a/take.aif", true },   { "/a/take.aiff", true },
        { "/a/take.flac", true },     { "/a/take.mp3", true },   { "/a/take.ogg", true },
        { "/a/take.m4a", true },      { "/a/take.caf", true },   { "/a/TAKE.AIFF", true },
        { "/a/take.Caf", true },      { "/a/take.WaV", true },   { "/a/take.txt", false },
        { "/a/take.wav.txt", false }, { "/a/take", false },      { "/a/wav", false },
        { "", false },                { "/a/take.opus", false }, { "/a/take.mp4", false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (theme::looksLikeAudioFile (c.path), c.accepted) << c.path;
}

TEST_F (StripFixture, OnlyTheFirstDraggedFileDecides)
{
    struct Case { juce::StringArray files; bool interested; };
    const Case cases[] = {
        { { "/a/one.wav", "/a/notes.txt" }, true },
        { { "/a/notes.txt", "/a/one.wav" }, false },
        { { "/a/TAKE.AIFF" }, true },
        { { "/a/take.Caf" }, true },
        { {}, false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (strip.isInterestedInFileDrag (c.files), c.interested) << c.files.joinIntoString (", ");
}

TEST_F (StripFixture, ADropLoadsOnlyTheFirstFileAndLeavesItInPlace)
{
    const auto first = writeVocalFile ("first take.wav", 1);
    const auto second = writeVocalFile ("second take.wav", 2);
    const auto size = first.getSize();

    strip.fileDragEnter ({ first.getFullPathName(), second.getFullPathName() }, 10, 10);
    strip.filesDropped ({ first.getFullPathName(), second.getFullPathName() }, 10, 10);
    settle();

    EXPECT_EQ (p.vocalName, "first take");
    ASSERT_NE (p.source, nullptr);
    EXPECT_GT (p.source->getNumSamples(), 0);
    EXPECT_EQ (p.apvts.state.getProperty ("vocalPath").toString(), first.getFullPathName());
    EXPECT_TRUE (first.existsAsFile());
    EXPECT_EQ (first.getSize(), size);
    EXPECT_TRUE (second.existsAsFile());
}

TEST_F (StripFixture, AnUpperCaseAiffDropLoads)
{
    juce::AiffAudioFormat aiff;
    const auto file = testutil::writeAudio (temp.file ("LOUD.AIFF"), aiff,
                                            fixtures::makeVocal ({ 60, 62 }).audio, 48000.0, 16);
    ASSERT_TRUE (strip.isInterestedInFileDrag ({ file.getFullPathName() }));
    strip.filesDropped ({ file.getFullPathName() }, 0, 0);
    settle();
    EXPECT_EQ (p.vocalName, "LOUD");
    EXPECT_TRUE (p.lastError.isEmpty());
}

TEST_F (StripFixture, ARefusedDropKeepsThePreviousVocalAndTheFile)
{
    const auto good = writeVocalFile ("good.wav");
    strip.filesDropped ({ good.getFullPathName() }, 0, 0);
    settle();
    const auto kept = p.source;
    ASSERT_NE (kept, nullptr);

    const auto broken = temp.file ("broken.wav");
    ASSERT_TRUE (broken.replaceWithText ("not audio at all"));
    strip.filesDropped ({ broken.getFullPathName() }, 0, 0);
    settle();

    EXPECT_EQ (p.source, kept);
    EXPECT_EQ (p.vocalName, "good");
    EXPECT_TRUE (p.lastError.isNotEmpty());
    EXPECT_EQ (strip.statusText(), "(!) " + p.lastError.toUpperCase());
    EXPECT_TRUE (broken.existsAsFile());
    EXPECT_EQ (broken.loadFileAsString(), "not audio at all");
}

//==============================================================================
// The open dialog, seen through a launcher that records instead of showing a window.
struct Launches
{
    std::vector<VocalPicker::Completion> completions;
};

std::shared_ptr<Launches> recordLaunches()
{
    auto launches = std::make_shared<Launches>();
    VocalPicker::setLauncher ([launches] (VocalPicker::Completion completion)
    {
        launches->completions.push_back (std::move (completion));
    });
    return launches;
}

TEST_F (StripFixture, AClickLaunchesOneDialogForOneAudioFile)
{
    const auto launches = recordLaunches();
    strip.mouseUp (mouseEventAt (strip, { 400, 40 }));

    ASSERT_EQ (launches->completions.size(), 1u);
    EXPECT_TRUE (VocalPicker::of (p).isOpen());
    EXPECT_STREQ (VocalPicker::dialogTitle, "Pick a vocal");

    // A cancelled dialog reports an empty result and loads nothing.
    launches->completions[0] (juce::File());
    EXPECT_FALSE (VocalPicker::of (p).isOpen());
    EXPECT_EQ (p.source, nullptr);
    EXPECT_TRUE (p.lastError.isEmpty());
}

TEST_F (StripFixture, TheDialogOffersEveryDroppableExtensionButCafInEitherCase)
{
    // GTK's filter (zenity) matches case-sensitively; the framework's own dialog does not.
    juce::StringArray patterns;
    patterns.addTokens (VocalPicker::dialogPatterns, ";", "");
    const auto listedByGtk = [&] (const juce::String& name)
    {
        return std::any_of (patterns.begin(), patterns.end(),
                            [&] (const juce::String& pattern) { return name.matchesWildcard (pattern, false); });
    };
    const juce::WildcardFileFilter filter (VocalPicker::dialogPatterns, "*", "vocals");

    struct Case { const char* name; bool listed; };
    const Case cases[] = {
        { "a.wav", true }, { "a.mp3", true }, { "a.aif", true }, { "a.aiff", true }, { "a.flac", true },
        { "a.ogg", true }, { "a.m4a", true }, { "TAKE 3.WAV", true }, { "B.MP3", true }, { "C.AIF", true },
        { "D.AIFF", true }, { "E.FLAC", true }, { "F.OGG", true }, { "G.M4A", true },
        { "a.caf", false }, { "A.CAF", false }, { "a.txt", false }, { "WAV", false },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (listedByGtk (c.name), c.listed) << c.name;
        EXPECT_EQ (filter.isFileSuitable (juce::File ("/music/" + juce::String (c.name))), c.listed) << c.name;
    }
    EXPECT_EQ (patterns.size(), 14) << "each of the seven in lower case and in capitals";
}

TEST_F (StripFixture, AClickWhileTheDialogIsOpenStartsNoSecondOne)
{
    const auto launches = recordLaunches();
    strip.mouseUp (mouseEventAt (strip, { 400, 40 }));
    strip.mouseUp (mouseEventAt (strip, { 420, 40 }));

    // The open one stays: it is never thrown away while the user may still answer it.
    ASSERT_EQ (launches->completions.size(), 1u);
    EXPECT_TRUE (VocalPicker::of (p).isOpen());

    // Once it has finished, the next click opens a new one.
    launches->completions[0] (juce::File());
    strip.mouseUp (mouseEventAt (strip, { 420, 40 }));
    EXPECT_EQ (launches->completions.size(), 2u);
}

TEST_F (StripFixture, AClickEndedByADragLaunchesNothing)
{
    const auto launches = recordLaunches();
    strip.mouseUp (mouseEventAt (strip, { 430, 44 }, { 400, 40 }, true));
    EXPECT_TRUE (launches->completions.empty());
    EXPECT_FALSE (p.vocalPicker != nullptr && p.vocalPicker->isOpen());
}

TEST_F (StripFixture, WhatAFinishedDialogLoads)
{
    const auto launches = recordLaunches();
    const auto picked = writeVocalFile ("picked.wav");
    const auto broken = temp.file ("broken.ogg");
    ASSERT_TRUE (broken.replaceWithText ("nope"));

    struct Case { const char* what; juce::File file; juce::String vocalName; bool error; };
    const Case cases[] = {
        { "cancelled", juce::File(), "", false },
        { "missing", temp.file ("gone.wav"), "", false },
        { "existing", picked, "picked", false },
        { "unreadable after a vocal", broken, "picked", true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        strip.mouseUp (mouseEventAt (strip, { 400, 40 }));
        launches->completions.back() (c.file);
        settle();
        EXPECT_EQ (p.vocalName, c.vocalName);
        EXPECT_EQ (p.lastError.isNotEmpty(), c.error);
    }
    EXPECT_EQ (launches->completions.size(), std::size (cases));
    EXPECT_TRUE (broken.existsAsFile());
}

//==============================================================================
TEST_F (StripFixture, EmptyStateInvitesAndHints)
{
    const auto image = snapshotOf (strip);
    EXPECT_TRUE (pixelIs (image, 500, clearRow, theme::inset));
    // Invitation in ink20 at y 23 to 45, hint in ink40 at 45 to 63; sampled between the drips.
    EXPECT_TRUE (strongestInkIs (image, { 340, 23, 300, 22 }, theme::inset, theme::ink20, 1.0f, 0.2f));
    // The small face never covers a pixel whole; ink20 there would read as about 1.3 of ink40.
    EXPECT_TRUE (strongestInkIs (image, { 340, 45, 300, 18 }, theme::inset, theme::ink40, 0.8f, 0.15f));
    // The faint frame, never pink, down the left side.
    EXPECT_TRUE (strongestInkIs (image, { 0, 20, 4, 50 }, theme::inset, over (theme::inset, theme::paper.withAlpha (0.28f)),
                                 1.0f, 0.35f));
}

TEST_F (StripFixture, EmptyStateUnderADragAsksForTheRelease)
{
    ASSERT_TRUE (strip.isInterestedInFileDrag ({ "/a/take.wav" }));
    const auto before = snapshotOf (strip);
    strip.fileDragEnter ({ "/a/take.wav" }, 400, 40);
    const auto image = snapshotOf (strip);

    EXPECT_TRUE (strongestInkIs (image, { 0, 20, 4, 50 }, theme::inset, theme::pink, 1.0f, 0.1f));
    // "release to chop it", centred, in paper; nothing left of it where the two lines stood.
    EXPECT_TRUE (strongestInkIs (image, { 420, 30, 88, 26 }, theme::inset, theme::paper, 1.0f, 0.2f));
    EXPECT_TRUE (strongestInkIs (image, { 340, 23, 60, 40 }, theme::inset, theme::paper, 0.0f, 0.001f));

    strip.fileDragExit ({ "/a/take.wav" });
    EXPECT_TRUE (sameImages (snapshotOf (strip), before));
}

TEST_F (StripFixture, FrameIsTheTremblingOutlineStrokedWhole)
{
    // Where no drip hangs (the sides and the bottom) the frame is exactly the stroked outline,
    // drawn where the content puts the strip and under the editor's scaling alike.
    const auto r = juce::Rectangle<float> (0.5f, 0.5f, 927.0f, 85.0f);
    const juce::Rectangle<float> clearOfDrips[] = { { 0, 0, 6, 86 }, { 0, 78, 928, 8 }, { 920, 0, 8, 86 } };
    struct Placement { const char* what; juce::AffineTransform transform; };
    const Placement placements[] = {
        { "as designed", {} },
        { "moved", juce::AffineTransform::translation (16.0f, 7.0f) },
        { "scaled", juce::AffineTransform::scale (1.37f).translated (16.0f, 7.0f) },
    };

    for (bool over : { false, true })
    {
        if (over)
            strip.fileDragEnter ({ "/a/take.wav" }, 400, 40);
        for (const auto& placement : placements)
        {
            const auto image = paintImage (1300, 130, [&] (juce::Graphics& g)
            {
                g.addTransform (placement.transform);
                strip.paintEntireComponent (g, false);
            });
            const auto expected = paintImage (1300, 130, [&] (juce::Graphics& g)
            {
                g.addTransform (placement.transform);
                g.setColour (theme::inset);
                g.fillRect (strip.getLocalBounds());
                g.setColour (over ? theme::pink : theme::paper.withAlpha (0.28f));
                g.strokePath (theme::wobblyRect (r, 5, 1.6f, 14.0f), juce::PathStrokeType (over ? 2.0f : 1.0f));
            });
            for (const auto& area : clearOfDrips)
            {
                const auto device = area.transformedBy (placement.transform).getSmallestIntegerContainer().reduced (1);
                EXPECT_TRUE (sameImages (image.getClippedImage (device), expected.getClippedImage (device)))
                    << (over ? "drag over, " : "") << placement.what << ", " << device.toString();
            }
        }
    }
}

TEST_F (StripFixture, ADropClearsTheDragLook)
{
    const auto before = snapshotOf (strip);
    strip.fileDragEnter ({ "/a/missing.wav" }, 400, 40);
    strip.filesDropped ({ "/a/missing.wav" }, 400, 40);
    // The missing file is refused once the decode worker has looked, so only the error differs
    // from before: the frame is faint again.
    settle();
    const auto after = snapshotOf (strip);
    EXPECT_TRUE (p.lastError.isNotEmpty());
    EXPECT_TRUE (sameImages (before.getClippedImage ({ 0, 0, 6, 86 }), after.getClippedImage ({ 0, 0, 6, 86 })));
}

TEST_F (StripFixture, EmptyStateShowsTheLastErrorInPaper)
{
    p.lastError = "could not read x.wav";
    const auto image = snapshotOf (strip);
    EXPECT_TRUE (strongestInkIs (image, { 340, 23, 300, 22 }, theme::inset, theme::ink20, 1.0f, 0.2f));
    EXPECT_TRUE (strongestInkIs (image, { 400, 45, 120, 18 }, theme::inset, theme::paper, 1.0f, 0.2f));
}

TEST_F (StripFixture, EmptyStateShowsTheFirstVocalLoadingInPlaceOfTheHint)
{
    const auto hint = snapshotOf (strip);
    p.loadingName = "first take";
    const auto loading = snapshotOf (strip);
    EXPECT_TRUE (strongestInkIs (loading, { 400, 45, 120, 18 }, theme::inset, theme::paper, 1.0f, 0.2f));
    EXPECT_FALSE (sameImages (hint.getClippedImage ({ 0, 45, 928, 18 }), loading.getClippedImage ({ 0, 45, 928, 18 })));
    p.loadingName.clear();
}

TEST_F (StripFixture, SlicesAreShadedByRankAndTheHighlightIsPink)
{
    // Six 40-pixel slices, 100 pixels apart; slice 5 is the highlighted one.
    std::vector<std::pair<int, int>> pixels;
    for (int i = 0; i < 6; ++i)
        pixels.push_back ({ 100 * i + 50, 100 * i + 90 });
    loadFlatVocal (pixels);
    strip.highlight = 5;
    const auto image = snapshotOf (strip);

    struct Expected { int slice; juce::Colour colour; };
    const Expected table[] = {
        { 0, theme::accent.withAlpha (0.28f) }, { 1, theme::accent.withAlpha (0.28f) },
        { 2, theme::accent.withAlpha (0.28f) }, { 3, theme::accent.withAlpha (0.28f) },
        { 4, theme::accent.withAlpha (0.14f) }, { 5, theme::pink.withAlpha (0.55f) },
    };
    for (const auto& e : table)
        EXPECT_TRUE (pixelIs (image, wave.getX() + 100 * e.slice + 70, clearRow, over (theme::inset, e.colour))) << e.slice;

    // The highlight's outline: opaque pink down its left edge and along its bottom.
    EXPECT_TRUE (pixelIs (image, wave.getX() + 550, clearRow, theme::pink));
    EXPECT_TRUE (pixelIs (image, wave.getX() + 570, wave.getBottom() - 1, theme::pink));
    // Between slices the strip stays bare.
    EXPECT_TRUE (pixelIs (image, wave.getX() + 95, clearRow, theme::inset));
}

TEST_F (StripFixture, NoSliceIsHighlightedForNoneOrAnIndexBeyondTheSlices)
{
    std::vector<std::pair<int, int>> pixels;
    for (int i = 0; i < 6; ++i)
        pixels.push_back ({ 100 * i + 50, 100 * i + 90 });
    loadFlatVocal (pixels);

    for (int highlight : { -1, 6, 15, 99 })
    {
        strip.highlight = highlight;
        const auto image = snapshotOf (strip);
        EXPECT_TRUE (pixelIs (image, wave.getX() + 570, clearRow, over (theme::inset, theme::accent.withAlpha (0.14f))))
            << highlight;
        EXPECT_TRUE (pixelIs (image, wave.getX() + 550, clearRow, over (theme::inset, theme::accent.withAlpha (0.14f))))
            << highlight;
    }
}

TEST_F (StripFixture, AShortSliceIsDrawnOneAndAHalfPixelsWide)
{
    loadFlatVocal ({});
    chop::Slice shortOne;
    shortOne.start = 400 * samplesPerPixel;
    shortOne.end = shortOne.start + 3;
    p.analysis.slices.push_back (shortOne);
    const auto image = snapshotOf (strip);

    EXPECT_TRUE (pixelIs (image, wave.getX() + 399, clearRow, theme::inset));
    EXPECT_TRUE (pixelIs (image, wave.getX() + 400, clearRow, over (theme::inset, theme::accent.withAlpha (0.28f))));
    EXPECT_TRUE (pixelIs (image, wave.getX() + 401, clearRow, over (theme::inset, theme::accent.withAlpha (0.14f))));
    EXPECT_TRUE (pixelIs (image, wave.getX() + 402, clearRow, theme::inset));
}

TEST_F (StripFixture, ADragOverALoadedVocalChangesOnlyTheFrame)
{
    loadFlatVocal ({ { 50, 90 }, { 150, 200 } });
    const auto before = snapshotOf (strip);
    strip.fileDragEnter ({ "/a/take.wav" }, 400, 40);
    const auto during = snapshotOf (strip);

    const juce::Rectangle<int> inside { 4, 4, 920, 78 };
    EXPECT_TRUE (sameImages (before.getClippedImage (inside), during.getClippedImage (inside)));
    EXPECT_TRUE (strongestInkIs (during, { 0, 20, 4, 50 }, theme::inset, theme::pink, 1.0f, 0.1f));
}

TEST_F (StripFixture, StatusLineFollowsTheAnalysis)
{
    loadFlatVocal ({ { 50, 90 }, { 150, 200 }, { 300, 310 } });

    // Found onsets and slices, key A minor.
    EXPECT_EQ (strip.statusText(), "TAKE" + dot + "9 ONSETS" + dot + "3 CHOPS" + dot + "KEY A MIN");

    // Onsets but no slice kept, and no key.
    p.analysis.slices.clear();
    p.analysis.key = -1;
    EXPECT_EQ (strip.statusText(), "TAKE" + dot + "9 ONSETS" + dot + "0 CHOPS" + dot + "KEY -");

    // Nothing found at all.
    p.analysis.onsetCount = 0;
    EXPECT_EQ (strip.statusText(), "TAKE" + dot + "NO CLEAN SYLLABLES FOUND (TRY A DRIER VOCAL)");

    // While an analysis runs (a job made but not started never finishes), and after it finished
    // until the processor takes its result over.
    p.job = std::make_unique<ChopZarnProcessor::AnalysisJob> (p.source, 48000.0);
    EXPECT_EQ (strip.statusText(), "TAKE" + dot + "LISTENING...");
    p.job->finished.store (true);
    EXPECT_EQ (strip.statusText(), "TAKE" + dot + "LISTENING...");

    // A failed load hides the name, whatever the analysis says.
    p.lastError = "could not read b.wav: try a wav";
    EXPECT_EQ (strip.statusText(), "(!) COULD NOT READ B.WAV: TRY A WAV");

    // A new file decoding is named as such, never as the vocal still shown, and wins over an older error.
    p.loadingName = "next take";
    EXPECT_EQ (strip.statusText(), "NEXT TAKE" + dot + "LOADING...");
    p.loadingName.clear();
    p.job.reset();
}

TEST_F (StripFixture, AFailedLoadOverAVocalKeepsItsSlicesDrawn)
{
    loadFlatVocal ({ { 50, 90 } });
    p.lastError = "could not read b.wav";
    const auto image = snapshotOf (strip);
    EXPECT_TRUE (pixelIs (image, wave.getX() + 70, clearRow, over (theme::inset, theme::accent.withAlpha (0.28f))));
    EXPECT_TRUE (strongestInkIs (image, { 16, 3, 100, 15 }, theme::ink95, theme::ink20, 1.0f, 0.25f));
}

TEST_F (StripFixture, ALongNameIsCutAndItsBoxStaysInsideTheStrip)
{
    // One slice under the whole box shows where the box darkens it.
    loadFlatVocal ({ { 0, 912 } });
    p.vocalName = juce::String::repeatedString ("a very long take name ", 20);
    const auto image = snapshotOf (strip);

    const auto slice = over (theme::inset, theme::accent.withAlpha (0.28f));
    const auto boxed = over (slice, theme::ink95.withAlpha (0.92f));
    EXPECT_TRUE (pixelIs (image, 9, 17, slice));
    EXPECT_TRUE (pixelIs (image, 10, 17, boxed));
    EXPECT_TRUE (pixelIs (image, 917, 17, boxed));
    EXPECT_TRUE (pixelIs (image, 918, 17, slice));
    EXPECT_TRUE (pixelIs (image, 919, 17, slice));
    // No glyph reaches the box's last two pixels: the text was cut inside its rectangle.
    for (int y = wave.getY(); y < 18; ++y)
        EXPECT_TRUE (pixelIs (image, 918, y, slice)) << y;
}

TEST_F (StripFixture, AShortNamesBoxEndsAfterItsText)
{
    loadFlatVocal ({ { 0, 912 } });
    p.analysis.onsetCount = 0;
    const auto image = snapshotOf (strip);
    const auto slice = over (theme::inset, theme::accent.withAlpha (0.28f));

    // "TAKE   ·   NO CLEAN ..." is far shorter than the strip: the box ends well before 900.
    EXPECT_TRUE (pixelIs (image, 10, 17, over (slice, theme::ink95.withAlpha (0.92f))));
    EXPECT_TRUE (pixelIs (image, 600, 17, slice));
}

TEST_F (StripFixture, ARecordedVocalShowsItsAnalysisAndSlices)
{
    const juce::File file (juce::String (PELLORAN_VOCALS_DIR) + "/sung-12s.wav");
    ASSERT_TRUE (file.existsAsFile()) << file.getFullPathName();

    strip.filesDropped ({ file.getFullPathName() }, 0, 0);
    EXPECT_EQ (strip.statusText(), "SUNG-12S" + dot + "LOADING...");
    ASSERT_TRUE (testutil::dispatchUntil ([this] { return analysisSettled (p) && p.analysis.onsetCount > 0; }, 60000));

    const auto& a = p.analysis;
    ASSERT_FALSE (a.slices.empty());
    EXPECT_EQ (strip.statusText(), "SUNG-12S" + dot + juce::String (a.onsetCount) + " ONSETS" + dot
                                       + juce::String ((int) a.slices.size()) + " CHOPS" + dot + "KEY "
                                       + chop::keyName (a.key, a.minor).toUpperCase());

    // Hovering pad 0 draws the best slice's outline in pink along the bottom of the waveform.
    strip.highlight = 0;
    const auto image = snapshotOf (strip);
    const double n = p.getSource().getNumSamples();
    const int x0 = (int) std::ceil (wave.getX() + a.slices[0].start / n * wave.getWidth());
    const int x1 = (int) std::floor (wave.getX() + a.slices[0].end / n * wave.getWidth());
    ASSERT_GT (x1 - x0, 2);
    EXPECT_TRUE (pixelIs (image, (x0 + x1) / 2, wave.getBottom() - 1, theme::pink));
}
} // namespace
