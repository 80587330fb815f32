// Draws every editor component in each of its states onto one sheet, with a real recording
// loaded, and writes it as a PNG into the build folder, so the look can be checked by eye.

#include "ChopZarnProcessor.h"
#include "DragChip.h"
#include "GateGrid.h"
#include "PadComponent.h"
#include "ResultStrip.h"
#include "ScopedDefaultLookAndFeel.h"
#include "SheetFile.h"
#include "Theme.h"
#include "VocalStrip.h"
#include "ZarnLookAndFeel.h"

#include <gtest/gtest.h>

#include <iostream>

namespace
{
// Makes an event at (5, 5) in c with no clicks and no drag, so that mouseEnter can be called
// directly without moving a real pointer. c is both the event component and the originator.
juce::MouseEvent hoverEvent (juce::Component& c)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), { 5.0f, 5.0f }, {},
                             juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f,
                             &c, &c, now, { 5.0f, 5.0f }, now, 0, false);
}

// Runs the message loop in slices of 10 ms until done holds or the time is up. Dispatching instead
// of sleeping lets work posted to the message thread arrive meanwhile. done is asked once more at
// the end, so a condition met in the last slice still counts.
bool waitFor (const std::function<bool()>& done, int timeoutMs = 60000)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    while (! done() && juce::Time::getMillisecondCounter() < end)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    return done();
}

/** Lays out snapshots of components in rows, each under a small caption. */
class Sheet
{
public:
    explicit Sheet (int width, int height) : image (juce::Image::ARGB, width, height, true), g (image)
    {
        g.fillAll (theme::window);
    }

    // Starts a row 8 pixels below the lowest item drawn so far and moves y past the title, to
    // where the captions of the row go.
    void row (const juce::String& title)
    {
        x = margin;
        y = nextY + 8;
        g.setColour (theme::goldC);
        g.setFont (theme::monoSemi (11.0f));
        g.drawText (title, x, y, image.getWidth() - 2 * margin, 14, juce::Justification::centredLeft);
        y += 18;
    }

    // The snapshot is taken during the call, so one component can be added several times with its
    // state changed in between. The caller must have given it a size first.
    void add (juce::Component& c, const juce::String& caption)
    {
        // An item that would cross the right margin goes to a new line of the same row; on a sheet
        // 1280 wide the limit is 1264.
        if (x + c.getWidth() > image.getWidth() - margin)
        {
            x = margin;
            y = nextY + 4;
        }
        g.setColour (theme::ink20);
        g.setFont (theme::mono (9.0f));
        g.drawText (caption, x, y, c.getWidth(), 12, juce::Justification::centredLeft);
        g.drawImageAt (c.createComponentSnapshot (c.getLocalBounds()), x, y + 14);
        // Keeps the lowest bottom edge, so a short item after a tall one does not pull the next
        // row up into the tall one.
        nextY = juce::jmax (nextY, y + 14 + c.getHeight());
        x += c.getWidth() + 16;
    }

    // Must stay declared before g: members are constructed in this order, and g draws into this
    // image.
    juce::Image image;

private:
    juce::Graphics g;
    static constexpr int margin = 16;
    int x = margin, y = margin, nextY = 0;
};

TEST (ComponentSheet, DrawsEveryComponentInEveryStateAndWritesTheSheet)
{
    ZarnLookAndFeel lookAndFeel;
    // Declared after lookAndFeel and therefore destroyed before it, so the default never outlives
    // the object it refers to.
    ScopedDefaultLookAndFeel defaultLook { lookAndFeel };
    Sheet sheet (1280, 1180);

    // Empty processor first: the empty strip, the strip under a drag, the empty strip with an error.
    {
        ChopZarnProcessor p;
        VocalStrip strip (p);
        strip.setSize (928, 86);
        sheet.row ("VOCAL STRIP");
        sheet.add (strip, "empty");
        strip.fileDragEnter ({ "/tmp/vocal.wav" }, 10, 10);
        sheet.add (strip, "drag over");
        // The exit pairs with the enter above, so the error snapshot is not taken in the middle of
        // a drag.
        strip.fileDragExit ({ "/tmp/vocal.wav" });
        p.loadVocal (juce::File ("/nonexistent/vocal take.wav"));
        // The failure is reported while the message loop runs, so it is waited for and not read
        // straight after loadVocal.
        ASSERT_TRUE (waitFor ([&p] { return p.decodes.empty() && p.lastError.isNotEmpty(); }));
        sheet.add (strip, "load error");

        PadComponent invalid (p, 6);
        invalid.setSize (98, 59);
        ResultStrip nothing (p, 0);
        nothing.setSize (274, 146);
        sheet.row ("EMPTY PAD AND RESULT");
        sheet.add (invalid, "invalid pad");
        sheet.add (nothing, "nothing rendered");
    }

    ChopZarnProcessor p;
    const auto vocal = juce::File (PELLORAN_VOCALS_DIR).getChildFile ("sung-12s.wav");
    ASSERT_TRUE (vocal.existsAsFile()) << vocal.getFullPathName();
    p.loadVocal (vocal);
    // The items below show pads and both rendered results, so drawing starts only when no job is
    // left, at least one pad is valid and loop and gate both hold audio.
    ASSERT_TRUE (waitFor ([&p] { return p.job == nullptr && p.getNumValidPads() > 0
                                        && p.loop.audio != nullptr && p.gate.audio != nullptr; }));

    VocalStrip strip (p);
    strip.setSize (928, 86);
    strip.highlight = 5;
    sheet.add (strip, "loaded, slice 5 highlighted");

    sheet.row ("PADS");
    juce::OwnedArray<PadComponent> pads;
    // These are processor pad indices, not positions in pads: index 15 becomes pads[3], captioned
    // as pad 16 because captions count from one.
    for (int i : { 0, 1, 2, 15 })
    {
        auto* pad = pads.add (new PadComponent (p, i));
        pad->setSize (98, 59);
    }
    sheet.add (*pads[0], "valid");
    pads[1]->mouseEnter (hoverEvent (*pads[1]));
    sheet.add (*pads[1], "hovered");
    // Setting flash by hand freezes one moment of the fade, so the snapshot does not depend on
    // timing.
    pads[2]->flash = 1.0f;
    sheet.add (*pads[2], "flashing");
    pads[3]->flash = 0.4f;
    sheet.add (*pads[3], "pad 16, fading");

    sheet.row ("RESULTS");
    ResultStrip loop (p, 0), gate (p, 1);
    loop.setSize (274, 212);
    gate.setSize (274, 146);
    sheet.add (loop, "loop");
    // Mode 0 is the index that loop was built with, and position 380 of 1000 places the preview 38
    // percent of the way through.
    p.previewMode.store (0);
    p.previewLen.store (1000);
    p.previewPos.store (380);
    sheet.add (loop, "loop, previewed");
    sheet.add (gate, "gate");
    // Back to a value that is neither strip's index, 0 or 1.
    p.previewMode.store (-1);

    sheet.row ("GATE GRID AND CHIPS");
    GateGrid grid (p);
    grid.setSize (274, 30);
    sheet.add (grid, "as loaded");
    p.setGateSteps ({ true, true, true, true, true, true, true, true, true, true, true, true, true, true, true, true });
    sheet.add (grid, "all on");
    p.setGateSteps ({});
    sheet.add (grid, "all off");

    // The chips get no provider because they are only drawn and hovered here, never dragged.
    DragChip primary ("LOOP WAV", {}), plain ("ALL CHOPS", {}), narrow ("PATTERN MIDI", {});
    primary.primary = true;
    for (auto* chip : { &primary, &plain })
        chip->setSize (150, 26);
    narrow.setSize (80, 26);
    sheet.add (primary, "primary");
    primary.mouseEnter (hoverEvent (primary));
    sheet.add (primary, "primary hovered");
    sheet.add (plain, "plain");
    plain.mouseEnter (hoverEvent (plain));
    sheet.add (plain, "plain hovered");
    sheet.add (narrow, "too narrow");

    EXPECT_TRUE (writeSheet (sheet.image, "component-sheet.png"));
}
} // namespace
