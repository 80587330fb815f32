/*
 * Pins down the editor content at 960 x 732: where its children and kept areas sit, in which order
 * children are stacked, and what it paints beneath them. The layout test gathers the real and
 * expected rectangles in one table and compares them at the end. The painting tests render the
 * content alone into an image and count or compare pixels in chosen areas, so they need the
 * positions that the layout test fixes.
 */
#include "ContentTestSupport.h"
#include "Theme.h"
#include "editor/PixelChecks.h"

#include <gtest/gtest.h>

namespace
{
using contenttest::EditorOnProcessor;

// Gives bounds in the parent's coordinates. The kept areas are stored in the same coordinates, so
// both kinds fit in one table.
juce::Rectangle<int> boundsOf (juce::Component& c) { return c.getBounds(); }

TEST (ContentLayout, EveryChildAndKeptAreaSitsWhereTheDesignPutsIt)
{
    EditorOnProcessor e;
    auto& c = e.content();
    // Checked first, and fatal, because the rectangles below hold only for this size.
    ASSERT_EQ (c.getLocalBounds(), juce::Rectangle<int> (0, 0, 960, 732));

    // One rectangle to compare. The name appears in the failure message, since the numbers alone
    // would not say which control moved.
    struct Row
    {
        const char* what;
        juce::Rectangle<int> actual;
        juce::Rectangle<int> expected;
    };
    std::vector<Row> table = {
        { "headerArea", c.headerArea, { 16, 16, 928, 40 } },
        { "vocalStrip", boundsOf (c.vocalStrip), { 16, 64, 928, 86 } },
        { "padsArea", c.padsArea, { 16, 172, 392, 236 } },
        { "chopPanel", c.chopPanel, { 424, 172, 520, 236 } },
        { "keyBox", boundsOf (c.keyBox), { 436, 308, 92, 24 } },
        { "scaleBox", boundsOf (c.scaleBox), { 536, 308, 128, 24 } },
        { "pitchModeBox", boundsOf (c.pitchModeBox), { 672, 308, 108, 24 } },
        { "reverseToggle", boundsOf (c.reverseToggle), { 792, 308, 92, 24 } },
        { "kitChip", boundsOf (c.kitChip), { 436, 348, 150, 26 } },
        { "loopPanel", c.loopPanel, { 16, 424, 456, 292 } },
        { "patternBox", boundsOf (c.patternBox), { 28, 458, 128, 26 } },
        { "loopPlay", boundsOf (c.loopPlay), { 164, 458, 52, 26 } },
        { "loopChip", boundsOf (c.loopChip), { 224, 458, 92, 26 } },
        { "midiChip", boundsOf (c.midiChip), { 322, 458, 132, 26 } },
        { "bpmLabel", boundsOf (c.bpmLabel), { 310, 492, 75, 12 } },
        { "bpmKnob", boundsOf (c.bpmKnob), { 310, 504, 75, 182 } },
        { "syncToggle", boundsOf (c.syncToggle), { 310, 686, 75, 18 } },
        { "pumpLabel", boundsOf (c.pumpLabel), { 385, 492, 75, 12 } },
        { "pumpKnob", boundsOf (c.pumpKnob), { 385, 504, 75, 182 } },
        { "loopStrip", boundsOf (c.loopStrip), { 28, 492, 274, 212 } },
        { "gatePanel", c.gatePanel, { 488, 424, 456, 292 } },
        { "gateSrcBox", boundsOf (c.gateSrcBox), { 500, 458, 128, 26 } },
        { "gatePlay", boundsOf (c.gatePlay), { 636, 458, 64, 26 } },
        { "gateChip", boundsOf (c.gateChip), { 708, 458, 104, 26 } },
        { "gateAtkLabel", boundsOf (c.gateAtkLabel), { 782, 492, 75, 12 } },
        { "gateAtkKnob", boundsOf (c.gateAtkKnob), { 782, 504, 75, 94 } },
        { "gateRelLabel", boundsOf (c.gateRelLabel), { 857, 492, 75, 12 } },
        { "gateRelKnob", boundsOf (c.gateRelKnob), { 857, 504, 75, 94 } },
        { "gateDepthLabel", boundsOf (c.gateDepthLabel), { 782, 598, 75, 12 } },
        { "gateDepthKnob", boundsOf (c.gateDepthKnob), { 782, 610, 75, 94 } },
        { "brightLabel", boundsOf (c.brightLabel), { 857, 598, 75, 12 } },
        { "brightKnob", boundsOf (c.brightKnob), { 857, 610, 75, 94 } },
        { "gateStrip", boundsOf (c.gateStrip), { 500, 492, 274, 146 } },
        { "gateGrid", boundsOf (c.gateGrid), { 500, 646, 274, 30 } },
    };

    // Pad tile i: 16 + 98 x (i mod 4), 172 + 59 x (i div 4), 98, 59.
    ASSERT_EQ (c.pads.size(), 16);
    // Tile 5 is in column 1 and row 1, so it sits at 114, 231. Tile 15 sits at 310, 349 and ends
    // at 408, 408, exactly the right and bottom edges of padsArea.
    for (int i = 0; i < 16; ++i)
        table.push_back ({ "pad tile", boundsOf (*c.pads[i]), { 16 + 98 * (i % 4), 172 + 59 * (i / 4), 98, 59 } });

    // Caption labels PITCH, LENGTH, TIGHT, HPF, DRIVE, ROOM, OUT: x 436 ... 856; y 206; 70, 12.
    // Their knobs: same x; y 218; 70, 80.
    const std::pair<juce::Label*, juce::Slider*> chopKnobs[] = {
        { &c.pitchLabel, &c.pitchKnob }, { &c.lengthLabel, &c.lengthKnob }, { &c.tightLabel, &c.tightKnob },
        { &c.hpfLabel, &c.hpfKnob },     { &c.driveLabel, &c.driveKnob },   { &c.roomLabel, &c.roomKnob },
        { &c.masterLabel, &c.masterKnob },
    };
    // The step of 70 equals the width, so neighbours touch without overlapping. The last one ends
    // at 926, inside the panel's right edge at 944.
    const int chopX[] = { 436, 506, 576, 646, 716, 786, 856 };
    for (size_t i = 0; i < std::size (chopKnobs); ++i)
    {
        // A caption ends at 206 + 12 = 218, where its knob begins. The knob ends at 298, ten
        // pixels above the row of menus at 308.
        table.push_back ({ "CHOP caption", boundsOf (*chopKnobs[i].first), { chopX[i], 206, 70, 12 } });
        table.push_back ({ "CHOP knob", boundsOf (*chopKnobs[i].second), { chopX[i], 218, 70, 80 } });
    }

    // Preset buttons "BRAKKA 5", "8THS", "16THS", "OFFBEAT", "STUTTER": x 502 ... 718; y 682; 50, 22.
    juce::TextButton* presets[] = { &c.fiveCountButton, &c.eighthsButton, &c.sixteenthsButton, &c.offbeatButton, &c.stutterButton };
    // The step of 54 is a button of 50 and a gap of 4. The last button ends at 768, still within
    // the grid's right edge at 774. The order follows the array above, left to right.
    const int presetX[] = { 502, 556, 610, 664, 718 };
    for (size_t i = 0; i < std::size (presets); ++i)
        table.push_back ({ "preset button", boundsOf (*presets[i]), { presetX[i], 682, 50, 22 } });

    // The check is not fatal, so one run reports every rectangle that moved.
    for (const auto& row : table)
        EXPECT_EQ (row.actual, row.expected) << row.what;
}

TEST (ContentLayout, ControlsCarryTheirTextsAndPaintInTheDesignsOrder)
{
    EditorOnProcessor e;
    auto& c = e.content();

    EXPECT_EQ (c.fiveCountButton.getButtonText(), "BRAKKA 5");
    EXPECT_EQ (c.stutterButton.getButtonText(), "STUTTER");
    EXPECT_EQ (c.loopPlay.getButtonText(), "PLAY");
    EXPECT_EQ (c.reverseToggle.getButtonText(), "REVERSE");
    EXPECT_EQ (c.syncToggle.getButtonText(), "SYNC");
    EXPECT_EQ (c.loopChip.label, "LOOP WAV");
    EXPECT_EQ (c.kitChip.label, "ALL CHOPS");
    EXPECT_EQ (c.gateChip.label, "GATE WAV");
    EXPECT_TRUE (c.loopChip.primary && c.gateChip.primary);
    EXPECT_FALSE (c.midiChip.primary || c.kitChip.primary);
    EXPECT_EQ (c.masterLabel.getText(), "OUT");
    EXPECT_EQ (c.gateAtkLabel.getText(), "ATK");

    // Later children draw on top: the strip first, the preset buttons last.
    EXPECT_EQ (c.getChildComponent (0), &c.vocalStrip);
    // Index 17 follows the strip and the 16 pads. Each knob is followed by its caption, so 13
    // pairs take 26 places and keyBox comes at 1 + 16 + 26 = 43.
    EXPECT_EQ (c.getChildComponent (17), &c.pitchKnob);
    EXPECT_EQ (c.getChildComponent (18), &c.pitchLabel);
    EXPECT_EQ (c.getChildComponent (43), &c.keyBox);
    EXPECT_EQ (c.getChildComponent (c.getNumChildComponents() - 1), &c.stutterButton);
    // The groups add up to 64 children. A control added or removed has to be counted here, and the
    // fixed indices above move with it if it comes before them.
    EXPECT_EQ (c.getNumChildComponents(), 1 + 16 + 26 + 5 + 2 + 4 + 4 + 1 + 5);

    // Every child draws through the content's own look and feel.
    EXPECT_EQ (&c.pitchKnob.getLookAndFeel(), &c.lookAndFeel);
}

/** The content alone, painted without its children: what lies beneath them. */
juce::Image paintBackground (ChopZarnContent& c)
{
    // The image starts out cleared, so whatever paint() leaves alone stays transparent.
    juce::Image image (juce::Image::ARGB, 960, 732, true);
    juce::Graphics g (image);
    // paint() is called directly, and children are drawn by the framework's own paint pass, so
    // none of them covers the background here.
    c.paint (g);
    return image;
}

/** Pixels in area that differ from colour by more than a little. */
int pixelsUnlike (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour)
{
    // The differences of red, green and blue are added up and alpha is ignored. A pixel off by 8
    // in each channel gives 24 and is not counted; one more step in any channel is.
    int count = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto p = image.getPixelAt (x, y);
            if (std::abs (p.getRed() - colour.getRed()) + std::abs (p.getGreen() - colour.getGreen())
                    + std::abs (p.getBlue() - colour.getBlue()) > 24)
                ++count;
        }
    return count;
}

TEST (ContentPainting, HeaderAndPadsCaptionAreDrawnInTheThemesFaces)
{
    EditorOnProcessor e;
    auto& c = e.content();
    const auto image = paintBackground (c);

    // The header text sits at the right of the header row, right of the tagline; the pads
    // caption in the 14 pixels above the pads.
    const juce::Rectangle<int> headerRight (700, 16, 244, 40);
    const juce::Rectangle<int> padsCaption (16, 156, 400, 14);
    // The area holds nothing but window colour unless text is drawn, so a count above 40 shows
    // that there is text without tying the test to exact glyph shapes.
    EXPECT_GT (pixelsUnlike (image, headerRight, theme::window), 40) << "header text is missing";
    EXPECT_GT (pixelsUnlike (image, padsCaption, theme::window), 40) << "pads caption is missing";

    // The text is light ink, not anything else.
    bool inked = false;
    // One bright pixel is enough and ends both loops. The factor of 0.8 leaves room for smoothed
    // glyph edges, which are darker than the full ink.
    for (int y = headerRight.getY(); y < headerRight.getBottom() && ! inked; ++y)
        for (int x = headerRight.getX(); x < headerRight.getRight() && ! inked; ++x)
            inked = image.getPixelAt (x, y).getBrightness() > theme::ink20.getBrightness() * 0.8f;
    EXPECT_TRUE (inked);
}

TEST (ContentPainting, HeaderTextFollowsTheTempoAndTheHostTempo)
{
    EditorOnProcessor e;
    auto& c = e.content();
    // This area starts at 600 and not at 700 as in the test above, because the longer text reaches
    // further left.
    const juce::Rectangle<int> headerRight (600, 16, 344, 40);

    // No host tempo, then a host tempo above 40 with sync off: the suffix widens the text
    // leftwards (it is right-aligned); a host tempo of exactly 40 adds nothing.
    e.processor.apvts.getParameterAsValue ("sync") = false;
    // The tempo is stored straight into the processor and read during the paint, so each image
    // shows the value set just before it.
    e.processor.hostBpm.store (0.0);
    const auto plain = paintBackground (c);
    e.processor.hostBpm.store (128.4);
    const auto withHost = paintBackground (c);
    e.processor.hostBpm.store (40.0);
    const auto atForty = paintBackground (c);

    EXPECT_FALSE (sameImages (plain.getClippedImage (headerRight), withHost.getClippedImage (headerRight)));
    // Forty itself must count as no host tempo. The images have to be identical, so the boundary
    // is tested and not just a value well below it.
    EXPECT_TRUE (sameImages (plain.getClippedImage (headerRight), atForty.getClippedImage (headerRight)));
}

TEST (ContentPainting, PanelsLieBeneathWithTheirFramesAndTitles)
{
    EditorOnProcessor e;
    auto& c = e.content();
    const auto image = paintBackground (c);

    // Each panel's body is the dark panel ink; its title in gold at the top left.
    for (auto panel : { c.chopPanel, c.loopPanel, c.gatePanel })
    {
        // With the children left out, the centre of each panel is bare background, even where a
        // strip or a knob would normally cover it.
        EXPECT_TRUE (pixelIs (image, panel.getCentreX(), panel.getCentreY(), theme::ink90, 24)) << panel.toString();
        EXPECT_GT (pixelsUnlike (image, { panel.getX() + 12, panel.getY() + 4, 40, 16 }, theme::ink90), 10);
    }

    // The title is pink over a gold shadow at the top left.
    int pinkPixels = 0;
    // Only exact matches count. Smoothed edges blend with the shadow or the background and are
    // left out, so the 200 pixels must come from the solid inside of the letters.
    for (int y = 16; y < 56; ++y)
        for (int x = 16; x < 260; ++x)
            if (image.getPixelAt (x, y).getARGB() == theme::pink.getARGB())
                ++pinkPixels;
    EXPECT_GT (pinkPixels, 200);
}

} // namespace
