// One producer's path through the editor's components, against a real processor and a real
// recording: drop a vocal, wait for the analysis, audition and drag a pad, drag the loop, paint
// the gate grid.

#include "ExportTestSupport.h"
#include "GateGrid.h"
#include "PadComponent.h"
#include "ResultStrip.h"
#include "VocalStrip.h"
#include "editor/DragRecorder.h"
#include "editor/MouseGestures.h"

#include <gtest/gtest.h>

namespace
{
juce::File recording (const char* name)
{
    return juce::File (PELLORAN_VOCALS_DIR).getChildFile (name);
}

bool everythingRendered (const ChopZarnProcessor& p)
{
    return p.job == nullptr && p.getNumValidPads() == 16 && p.loop.audio != nullptr && p.gate.audio != nullptr;
}

TEST (EditorUserPath, DropAnalyseAuditionDragAndPaintTheGate)
{
    const auto vocal = recording ("sung-12s.wav");
    ASSERT_TRUE (vocal.existsAsFile()) << vocal.getFullPathName();

    TemporaryHome home;
    ChopZarnProcessor p;
    p.prepareToPlay (44100.0, 256);
    DragRecorder recorder;

    VocalStrip strip (p);
    strip.setSize (928, 86);

    // A drag is judged by its first file only; a refused extension loads nothing.
    EXPECT_FALSE (strip.isInterestedInFileDrag ({ "/tmp/notes.txt", vocal.getFullPathName() }));
    EXPECT_TRUE (strip.isInterestedInFileDrag ({ vocal.getFullPathName(), "/tmp/notes.txt" }));

    const auto other = recording ("sung-male-9s.wav");
    strip.filesDropped ({ vocal.getFullPathName(), other.getFullPathName() }, 10, 10);
    ASSERT_TRUE (testutil::dispatchUntil ([&p] { return everythingRendered (p); }, 60000));
    EXPECT_EQ (p.vocalName, "sung-12s") << "only the first dropped file is loaded";
    EXPECT_TRUE (vocal.existsAsFile()) << "a drop never moves the file";

    // Sixteen valid tiles, each naming the note its pad sounds at.
    juce::OwnedArray<PadComponent> tiles;
    for (int i = 0; i < 16; ++i)
    {
        auto* tile = tiles.add (new PadComponent (p, i));
        tile->setSize (98, 59);
        ASSERT_TRUE (p.pads[(size_t) i].valid) << "pad " << i;
        EXPECT_NE (chop::noteName (p.pads[(size_t) i].note), "-") << "pad " << i;
    }

    // A press on tile 3 queues one trigger, which the audio thread turns into sound.
    auto& tile = *tiles[3];
    const juce::Point<float> down (40, 30);
    tile.mouseDown (mouseAt (tile, down, down));
    EXPECT_EQ (p.triggerFifo.getNumReady(), 1);
    const auto out = testutil::render (p, 4096, 256);
    EXPECT_GT (out.getMagnitude (0, 4096), 0.05f);

    // A drag of 8 pixels exports pad 3 once and hands that one file to the drag.
    tile.mouseDrag (mouseAt (tile, down, down + juce::Point<float> (8, 0)));
    tile.mouseDrag (mouseAt (tile, down, down + juce::Point<float> (30, 4)));
    tile.mouseUp (mouseAt (tile, down, down + juce::Point<float> (30, 4)));
    ASSERT_EQ (recorder.drags.size(), 1u);
    ASSERT_EQ (recorder.drags[0].uris.size(), 1);
    EXPECT_FALSE (recorder.drags[0].canMoveFiles);
    EXPECT_EQ (recorder.drags[0].source, &tile);
    const auto padFile = juce::URL (recorder.drags[0].uris[0]).getLocalFile();
    EXPECT_TRUE (padFile.existsAsFile()) << recorder.drags[0].uris[0];
    EXPECT_EQ (padFile.getParentDirectory(), home.exportRoot().getChildFile ("Chops"));
    EXPECT_EQ (filesIn (home.exportRoot().getChildFile ("Chops")).size(), 1);

    // The loop strip hands over the loop's WAV.
    ResultStrip loopStrip (p, 0);
    loopStrip.setSize (274, 212);
    loopStrip.mouseDown (mouseAt (loopStrip, down, down));
    loopStrip.mouseDrag (mouseAt (loopStrip, down, down + juce::Point<float> (0, 9)));
    ASSERT_EQ (recorder.drags.size(), 2u);
    const auto loopFile = juce::URL (recorder.drags[1].uris[0]).getLocalFile();
    EXPECT_TRUE (loopFile.existsAsFile());
    EXPECT_EQ (loopFile.getParentDirectory(), home.exportRoot().getChildFile ("Loops"));
    EXPECT_EQ (recorder.drags[1].source, &loopStrip);

    // Press-and-drag on the gate grid writes the steps and the gated sound is rendered again.
    GateGrid grid (p);
    grid.setSize (274, 30);
    const auto before = p.gateSteps;
    const auto gateBefore = p.gate.audio;
    const juce::Point<float> step1 (17 + 8, 15), step3 (3 * 17 + 8, 15);
    grid.mouseDown (mouseAt (grid, step1, step1));
    grid.mouseDrag (mouseAt (grid, step1, step3));
    EXPECT_NE (p.gateSteps, before);
    for (int s = 1; s <= 3; ++s)
        EXPECT_EQ (p.gateSteps[(size_t) s], ! before[1]) << "step " << s;
    ASSERT_TRUE (testutil::dispatchUntil ([&p, &gateBefore] { return p.gate.audio != gateBefore && p.gate.audio != nullptr; }, 30000));
}
} // namespace
