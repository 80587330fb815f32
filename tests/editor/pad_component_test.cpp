/*
 * Draws a pad tile into images and sends it made-up mouse events, then checks the pixels, the
 * queued triggers, the exported files and the drags that result. Each test gets a fresh fixture
 * with a temporary home, a processor and a tile for pad 0. The tests change the processor's pads
 * directly and then take a snapshot, so the tile has to draw from current state. A press travels
 * through the processor's trigger queue, which takeTriggers() empties here in place of the audio
 * thread. A long enough drag writes a chop and then calls the shared filedrag starter, which the
 * fixture replaces and must put back.
 */
#include "ComponentSnapshot.h"
#include "FileDragOut.h"
#include "MouseEvents.h"
#include "PadComponent.h"
#include "PixelChecks.h"
#include "Theme.h"
#include "plugin/ExportTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// Inside the tile's fill, clear of its trembling frame and of everything drawn in the inner area.
constexpr int fillX = 4, fillY = 30;

// The rows at the design size: top row, waveform, bottom row.
const juce::Rectangle<int> topRow { 6, 6, 86, 14 };
const juce::Rectangle<int> waveRow { 6, 23, 86, 16 };
const juce::Rectangle<int> bottomRow { 6, 42, 86, 11 };

// The right and bottom edges are exclusive, as in juce::Rectangle, and an area with no pixels
// counts as filled.
bool filledWith (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour)
{
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (! pixelIs (image, x, y, colour, 1))
                return false;
    return true;
}

// One call to the drag starter. The starter fills it by position, so the fields must stay in the
// order of the starter's parameters.
struct Drag
{
    juce::StringArray uris;
    bool canMoveFiles = true;
    juce::Component* source = nullptr;
};

// Member order matters: the tile is built from the processor, so the processor comes before it.
// Destruction runs the other way, so the tile goes before the processor, and the temporary home
// outlives both.
struct PadFixture : testing::Test
{
    // The size matches the row rectangles above, which leave a margin of 6 on each side. At 44100
    // Hz the 11025 samples used by most tests last 250 ms.
    PadFixture()
    {
        p.sourceRate = 44100;
        tile.setSize (98, 59);
        // Records the request and reports success, so no real drag begins. The lambda keeps a
        // pointer to this fixture.
        filedrag::setStarter ([this] (const juce::StringArray& uris, bool canMove, juce::Component* source)
        {
            drags.push_back ({ uris, canMove, source });
            return true;
        });
    }

    // The starter outlives the test, so it is cleared before the fixture it points to is gone.
    ~PadFixture() override { filedrag::setStarter ({}); }

    /** Gives the tile's pad audio of the given length, a note and full-scale peaks. */
    void fill (int samples, float note, int pad = 0)
    {
        fillPad (p, pad, note, noiseBuffer (samples, 7 + pad));
        // Full-scale peaks make the waveform reach across its whole row, so a probe on the middle
        // line is sure to hit it.
        p.pads[(size_t) pad].peaks.assign (48, 1.0f);
    }

    /** Triggers queued for the audio thread, taken out of the queue. */
    std::vector<ChopZarnProcessor::Trigger> takeTriggers()
    {
        std::vector<ChopZarnProcessor::Trigger> taken;
        const int ready = p.triggerFifo.getNumReady();
        int start1, size1, start2, size2;
        // The queue is a ring, so the waiting entries can come in two runs: one up to the end of
        // the array and one from its start. Reading both in this order keeps the triggers in the
        // order they were queued.
        p.triggerFifo.prepareToRead (ready, start1, size1, start2, size2);
        for (int i = 0; i < size1; ++i)
            taken.push_back (p.triggers[(size_t) (start1 + i)]);
        for (int i = 0; i < size2; ++i)
            taken.push_back (p.triggers[(size_t) (start2 + i)]);
        // Frees the slots just read, so a second call returns only triggers queued since.
        p.triggerFifo.finishedRead (size1 + size2);
        return taken;
    }

    void press (juce::Point<float> at) { tile.mouseDown (mouseEventAt (tile, at)); }
    // Every drag event carries the point of the press, so its distance is measured from there and
    // not from the previous drag event.
    void dragTo (juce::Point<float> at, juce::Point<float> from) { tile.mouseDrag (mouseEventAt (tile, at, from, true)); }

    // Looks in the folder again on each call. Before the first export the list is empty.
    juce::Array<juce::File> chops() const { return filesIn (home.exportRoot().getChildFile ("Chops")); }

    TemporaryHome home;
    ChopZarnProcessor p;
    PadComponent tile { p, 0 };
    std::vector<Drag> drags;
};

//==============================================================================
TEST_F (PadFixture, FillFollowsValidityHoverAndFlash)
{
    fill (11025, 60);
    struct Case { const char* what; bool valid, hover; float flash; juce::Colour colour; };
    // A full flash lays pink at 0.45 over whichever fill the hover state gives, and the alpha
    // scales with the flash: 0.5 gives 0.225. An empty pad keeps its fill when hovered.
    const Case cases[] = {
        { "valid", true, false, 0.0f, theme::ink90 },
        { "valid hovered", true, true, 0.0f, theme::ink80 },
        { "valid flashing", true, false, 1.0f, theme::ink90.overlaidWith (theme::pink.withAlpha (0.45f)) },
        { "valid half flash", true, false, 0.5f, theme::ink90.overlaidWith (theme::pink.withAlpha (0.225f)) },
        { "hovered flashing", true, true, 1.0f, theme::ink80.overlaidWith (theme::pink.withAlpha (0.45f)) },
        { "empty", false, false, 0.0f, theme::ink95.withAlpha (0.6f) },
        { "empty hovered", false, true, 0.0f, theme::ink95.withAlpha (0.6f) },
    };
    for (const auto& c : cases)
    {
        p.pads[0].valid = c.valid;
        tile.flash = c.flash;
        // The tile remembers its hover state from one case to the next, so each case sends either
        // an enter or an exit.
        if (c.hover)
            tile.mouseEnter (mouseEventAt (tile, { 40, 30 }));
        else
            tile.mouseExit (mouseEventAt (tile, { 200, 30 }));
        const auto image = snapshotOf (tile);
        EXPECT_TRUE (pixelIs (image, fillX, fillY, c.colour)) << c.what;
    }
}

TEST_F (PadFixture, FrameIsAccentOnlyWhileHoveringAValidPad)
{
    fill (11025, 60);
    // A strip down the left edge, x 1 to 2 and y 15 to 44. The frame trembles, so the check takes
    // in a band and not one fixed pixel.
    const auto frameBand = juce::Rectangle<int> { 1, 15, 2, 30 };

    tile.mouseEnter (mouseEventAt (tile, { 40, 30 }));
    EXPECT_TRUE (strongestInkIs (snapshotOf (tile), frameBand, theme::ink80,
                                 theme::ink80.overlaidWith (theme::accent.withAlpha (0.9f)), 0.75f, 0.25f));
    tile.mouseExit (mouseEventAt (tile, { 200, 30 }));
    EXPECT_TRUE (strongestInkIs (snapshotOf (tile), frameBand, theme::ink90,
                                 theme::ink90.overlaidWith (theme::paper.withAlpha (0.22f)), 0.75f, 0.25f));
    // The pad becomes invalid after the mouse has left, so this covers the fainter frame of an
    // empty pad at rest.
    p.pads[0].valid = false;
    const auto empty = theme::ink95.withAlpha (0.6f);
    EXPECT_TRUE (strongestInkIs (snapshotOf (tile), frameBand, empty, empty.overlaidWith (theme::paper.withAlpha (0.08f)),
                                 0.75f, 0.25f));
}

TEST_F (PadFixture, AnEmptyPadShowsOnlyItsNumberDimmed)
{
    const auto image = snapshotOf (tile);
    const auto fillColour = theme::ink95.withAlpha (0.6f);
    EXPECT_TRUE (strongestInkIs (image, { 6, 6, 20, 14 }, fillColour, fillColour.overlaidWith (theme::ink40), 1.0f, 0.25f));
    // This area runs from x 30 to 91 and y 6 to 52, across the right part of all three rows. A
    // note, waveform or key drawn for an empty pad would show up here.
    EXPECT_TRUE (filledWith (image, { 30, 6, 62, 47 }, fillColour));
}

TEST_F (PadFixture, WaveformIsAccentDimAndLightsUpOnHover)
{
    fill (11025, 60);
    // 23 + 16 / 2 gives y = 31, the line the peaks are centred on.
    const int midY = waveRow.getY() + waveRow.getHeight() / 2;
    EXPECT_TRUE (pixelIs (snapshotOf (tile), 40, midY, theme::accentDim));
    // x = 91 is the last column of the row, so the waveform has to fill the full width.
    EXPECT_TRUE (pixelIs (snapshotOf (tile), waveRow.getRight() - 1, midY, theme::accentDim));
    tile.mouseEnter (mouseEventAt (tile, { 40, 30 }));
    EXPECT_TRUE (pixelIs (snapshotOf (tile), 40, midY, theme::accent));
    // Nothing of it spills right of the inner area.
    EXPECT_TRUE (pixelIs (snapshotOf (tile), waveRow.getRight() + 1, midY, theme::ink80));
}

/** The texts a tile should show, drawn as the tile's rows would be, over its plain fill. */
juce::Image expectedRows (const juce::String& number, const juce::String& note, const juce::String& length, const juce::String& key)
{
    // Leaves out the waveform and the frame, so it can be compared with a real tile only inside
    // the two text rows.
    return paintImage (98, 59, [&] (juce::Graphics& g)
    {
        g.fillAll (theme::ink90);
        g.setColour (theme::accent);
        g.setFont (theme::monoSemi (10.0f));
        g.drawText (number, topRow, juce::Justification::centredLeft, true);
        g.setColour (theme::ink20);
        g.setFont (theme::mono (9.5f));
        g.drawText (note, topRow, juce::Justification::centredRight, true);
        g.setColour (theme::ink20.withAlpha (0.85f));
        g.setFont (theme::mono (8.5f));
        g.drawText (length, bottomRow, juce::Justification::centredLeft, true);
        g.drawText (key, bottomRow, juce::Justification::centredRight, true);
    });
}

TEST_F (PadFixture, TextsNameThePadItsNoteLengthAndKey)
{
    struct Case { int index; float note; int samples; double rate; const char* number; const char* noteText; const char* length; const char* key; };
    // The length is rounded, not cut: 36 samples at 48000 Hz are 0.75 ms and show as 1ms, while
    // 22051 at 44100 Hz are 500.02 ms and show as 500ms. The key comes from the pad's index,
    // counted in semitones up from C3, so index 8 gives G#3 even where the note is -1 and shows as
    // a dash.
    const Case cases[] = {
        { 0, 60.0f, 11025, 44100.0, "01", "C3", "250ms", "KEY C3" },
        { 1, 61.0f, 22051, 44100.0, "02", "C#3", "500ms", "KEY C#3" },
        { 8, -1.0f, 36, 48000.0, "09", "-", "1ms", "KEY G#3" },
        { 15, 75.0f, 96000, 48000.0, "16", "D#4", "2000ms", "KEY D#4" },
    };
    for (const auto& c : cases)
    {
        // The tile is built before its pad is filled and before the rate changes, so it passes
        // only if it reads both when it paints.
        PadComponent padTile (p, c.index);
        padTile.setSize (98, 59);
        fill (c.samples, c.note, c.index);
        p.sourceRate = c.rate;

        const auto image = snapshotOf (padTile);
        const auto expected = expectedRows (c.number, c.noteText, c.length, c.key);
        EXPECT_TRUE (sameImages (image.getClippedImage (topRow), expected.getClippedImage (topRow))) << c.number;
        EXPECT_TRUE (sameImages (image.getClippedImage (bottomRow), expected.getClippedImage (bottomRow))) << c.number;
    }
}

TEST_F (PadFixture, ATileTooSmallForItsInnerAreaStillDrawsFillAndFrame)
{
    fill (11025, 60);
    // The margins take 12 from each side length, so a width or height of 10 leaves no inner area
    // at all.
    for (const auto& size : { juce::Point<int> (10, 59), juce::Point<int> (98, 10), juce::Point<int> (4, 4) })
    {
        tile.setSize (size.x, size.y);
        const auto image = snapshotOf (tile);
        // At 4 by 4 the centre is too close to the frame to show plain fill, so that size skips
        // the check.
        if (size.x > 4)
            EXPECT_TRUE (pixelIs (image, size.x / 2, size.y / 2, theme::ink90)) << size.toString();
        // No number, note, waveform or text: nothing in the accent's orange.
        for (int y = 0; y < size.y; ++y)
            for (int x = 0; x < size.x; ++x)
            {
                const auto c = premultiplied (image.getPixelAt (x, y));
                // ASSERT ends the test at the first bad pixel. EXPECT could report hundreds of
                // them for one image.
                ASSERT_LT (c[1] - c[3], 24) << size.toString() << " at " << x << ", " << y;
            }
    }
}

//==============================================================================
TEST_F (PadFixture, APressAuditionsAValidPadOnceAtFullVelocity)
{
    fill (11025, 60);
    press ({ 20, 20 });
    EXPECT_EQ (tile.flash, 1.0f);
    // A move of 20 pixels is past the drag threshold, so the single trigger below shows that
    // neither the drag-out nor the release plays the pad again.
    dragTo ({ 40, 20 }, { 20, 20 }); // turns into a drag-out
    tile.mouseUp (mouseEventAt (tile, { 40, 20 }, { 20, 20 }, true));

    const auto triggers = takeTriggers();
    ASSERT_EQ (triggers.size(), 1u);
    EXPECT_EQ (triggers[0].pad, 0);
    EXPECT_EQ (triggers[0].velocity, 1.0f);
}

// The press must neither queue a trigger nor start the flash, which would tint the fill checked
// last.
TEST_F (PadFixture, APressOnAnEmptyPadDoesNothing)
{
    press ({ 20, 20 });
    tile.mouseUp (mouseEventAt (tile, { 20, 20 }));
    EXPECT_TRUE (takeTriggers().empty());
    EXPECT_EQ (tile.flash, 0.0f);
    EXPECT_TRUE (pixelIs (snapshotOf (tile), fillX, fillY, theme::ink95.withAlpha (0.6f)));
}

TEST_F (PadFixture, ExportsOnceWhenTheDragReachesEightPixels)
{
    fill (11025, 60);
    press ({ 20, 20 });

    // 7 pixels from the press is still a click; the next move, to 8, is the first that counts as a
    // drag.
    dragTo ({ 27, 20 }, { 20, 20 });
    EXPECT_TRUE (chops().isEmpty());
    EXPECT_TRUE (drags.empty());

    dragTo ({ 28, 20 }, { 20, 20 });
    ASSERT_EQ (chops().size(), 1);
    ASSERT_EQ (drags.size(), 1u);
    // The drag does not offer to move the file, so the chop is meant to stay in the export folder
    // after a drop.
    EXPECT_FALSE (drags[0].canMoveFiles);
    EXPECT_EQ (drags[0].source, &tile);
    ASSERT_EQ (drags[0].uris.size(), 1);
    EXPECT_EQ (juce::URL (drags[0].uris[0]).getLocalFile(), chops()[0]);

    // Both points are well past the threshold, yet a press gives at most one export and one drag.
    dragTo ({ 60, 45 }, { 20, 20 });
    dragTo ({ 20, 40 }, { 20, 20 });
    EXPECT_EQ (chops().size(), 1);
    EXPECT_EQ (drags.size(), 1u);

    // The next press may export again; an unchanged pad hands over the same file.
    tile.mouseUp (mouseEventAt (tile, { 20, 40 }, { 20, 20 }, true));
    press ({ 20, 20 });
    // 10 pixels straight down: the threshold applies in any direction, not just sideways.
    dragTo ({ 20, 30 }, { 20, 20 });
    EXPECT_EQ (chops().size(), 1);
    ASSERT_EQ (drags.size(), 2u);
    EXPECT_EQ (drags[1].uris, drags[0].uris);
}

// Dragging while the pad is empty does not use up the press's one export, so a later move in the
// same press can still make it.
TEST_F (PadFixture, AnEmptyPadIsExportedOnceItFillsDuringTheSamePress)
{
    press ({ 20, 20 });
    dragTo ({ 40, 20 }, { 20, 20 });
    EXPECT_TRUE (chops().isEmpty());
    EXPECT_TRUE (drags.empty());

    fill (11025, 60);
    dragTo ({ 42, 20 }, { 20, 20 });
    EXPECT_EQ (chops().size(), 1);
    EXPECT_EQ (drags.size(), 1u);
}

// Unlike a drag on an empty pad, a failed export does use up the press's one attempt.
TEST_F (PadFixture, AFailedExportStartsNoDragAndIsNotRetriedInThePress)
{
    fill (11025, 60);
    // A file where the export folder should be: nothing can be written.
    const auto root = home.exportRoot();
    // The parent folder has to exist before a plain file can be put in the export folder's place.
    ASSERT_TRUE (root.getParentDirectory().createDirectory());
    ASSERT_TRUE (root.replaceWithText ("in the way"));

    press ({ 20, 20 });
    dragTo ({ 40, 20 }, { 20, 20 });
    EXPECT_TRUE (drags.empty());

    // With the obstacle gone an export could succeed, so the missing drag after the next move
    // shows that the tile did not try again.
    ASSERT_TRUE (root.deleteFile());
    dragTo ({ 50, 20 }, { 20, 20 });
    EXPECT_TRUE (drags.empty());
    EXPECT_TRUE (chops().isEmpty());

    tile.mouseUp (mouseEventAt (tile, { 50, 20 }, { 20, 20 }, true));
    // A new press brings a new attempt, which now works.
    press ({ 20, 20 });
    dragTo ({ 40, 20 }, { 20, 20 });
    EXPECT_EQ (drags.size(), 1u);
}

TEST_F (PadFixture, ADraggedChopOfAnAwkwardlyNamedVocalIsTheFileOnDisk)
{
    // The vocal's name comes from its file, as it does for a dropped one.
    const auto vocal = testutil::writeVocal (home.folder.getChildFile (juce::String::fromUTF8 ("my vocal #1 caf\xc3\xa9.wav")),
                                             { 60, 64 }, 44100.0);
    ASSERT_TRUE (testutil::loadAndWait (p, vocal));
    ASSERT_EQ (p.vocalName, juce::String::fromUTF8 ("my vocal #1 caf\xc3\xa9"));
    // Filling comes after the load, so that pad 0 holds note 61, named C#3, whatever the load put
    // there.
    fill (11025, 61); // the note adds a "#" of its own
    press ({ 20, 20 });
    dragTo ({ 20, 40 }, { 20, 20 });

    ASSERT_EQ (chops().size(), 1);
    const auto written = chops()[0];
    // The name keeps its space, its accent and the note's sharp.
    for (const auto& part : { juce::String (" chop 01 C#3_"), juce::String::fromUTF8 ("caf\xc3\xa9") })
        EXPECT_TRUE (written.getFileName().contains (part)) << written.getFileName();

    ASSERT_EQ (drags.size(), 1u);
    const auto uri = drags[0].uris[0];
    EXPECT_TRUE (uri.startsWith ("file://")) << uri;
    // In a URI a bare "#" starts the fragment and would cut the path short, so it has to be
    // escaped, as does the space.
    EXPECT_FALSE (uri.containsChar ('#')) << uri;
    EXPECT_FALSE (uri.containsChar (' ')) << uri;

    const auto decodedByUrl = juce::URL (uri).getLocalFile();
    // Undoes the escapes without juce::URL's own file handling, the way another program might.
    // Both routes must lead to the same existing file.
    const juce::File decodedByHand (juce::URL::removeEscapeChars (uri.fromFirstOccurrenceOf ("file://", false, false)));
    EXPECT_EQ (decodedByUrl, written);
    EXPECT_EQ (decodedByHand, written);
    EXPECT_TRUE (decodedByHand.existsAsFile());
}

// Leaving reports -1 in place of the index. Pad 2 is never filled here, so hovering is reported
// for empty pads too.
TEST_F (PadFixture, HoverIsReportedWithTheIndexThenMinusOne)
{
    PadComponent third (p, 2);
    third.setSize (98, 59);
    std::vector<int> reported;
    third.onHover = [&reported] (int index) { reported.push_back (index); };

    third.mouseEnter (mouseEventAt (third, { 10, 10 }));
    third.mouseExit (mouseEventAt (third, { 200, 10 }));
    EXPECT_EQ (reported, (std::vector<int> { 2, -1 }));

    // Without a callback only the tile's own look follows the mouse.
    fill (11025, 60);
    // This tile's onHover was never set, so entering and leaving must work without calling it.
    tile.mouseEnter (mouseEventAt (tile, { 10, 10 }));
    EXPECT_TRUE (pixelIs (snapshotOf (tile), fillX, fillY, theme::ink80));
    tile.mouseExit (mouseEventAt (tile, { 200, 10 }));
    EXPECT_TRUE (pixelIs (snapshotOf (tile), fillX, fillY, theme::ink90));
}
} // namespace
