// Where the content's children sit in the 960 x 732 design, and what it draws beneath them.

#include "ChopZarnContent.h"
#include "ChopZarnProcessor.h"
#include "HandDrawn.h"
#include "Theme.h"

#include <tuple>

namespace
{
/** One panel's hand-drawn frame with its title at the left and its subtitle at the right. */
void panelFrame (juce::Graphics& g, juce::Rectangle<int> r, int seed, const juce::String& title,
                 const juce::String& subtitle)
{
    theme::drawPanelFrame (g, r.toFloat(), seed, 7.0f, 0.8f);

    const auto heading = r.reduced (12, 0).removeFromTop (22);

    g.setColour (theme::goldC);
    g.setFont (theme::monoSemi (10.0f).withExtraKerningFactor (0.22f));
    g.drawText (title, heading, juce::Justification::centredLeft, true);

    g.setColour (theme::ink20);
    g.setFont (theme::serifItalic (13.0f));
    g.drawText (subtitle, heading, juce::Justification::centredRight, true);
}

/** A caption label on top of a column and its knob in the rest. */
void placeKnob (juce::Rectangle<int> column, juce::Label& label, juce::Slider& knob)
{
    label.setBounds (column.removeFromTop (12));
    knob.setBounds (column);
}

/** Lays components out from the left of row, each its width wide and followed by its gap. */
void placeRow (juce::Rectangle<int> row, std::initializer_list<std::tuple<juce::Component*, int, int>> items)
{
    for (const auto& [component, width, gap] : items)
    {
        component->setBounds (row.removeFromLeft (width));
        row.removeFromLeft (gap);
    }
}

const juce::String middleDot = juce::String::fromUTF8 ("\xc2\xb7");
} // namespace

void ChopZarnContent::resized()
{
    backdrop = {};
    auto area = getLocalBounds().reduced (16);

    headerArea = area.removeFromTop (40);
    area.removeFromTop (8);
    vocalStrip.setBounds (area.removeFromTop (86));
    area.removeFromTop (22);

    auto row = area.removeFromTop (236);
    padsArea = row.removeFromLeft (392);
    const int padWidth = padsArea.getWidth() / 4;
    const int padHeight = padsArea.getHeight() / 4;
    for (int i = 0; i < pads.size(); ++i)
        pads[i]->setBounds (padsArea.getX() + (i % 4) * padWidth, padsArea.getY() + (i / 4) * padHeight,
                            padWidth, padHeight);

    row.removeFromLeft (16);
    chopPanel = row;

    // CHOP: a row of seven knobs, the menus and the toggle under them, then the kit chip.
    auto chop = chopPanel.reduced (12).withTrimmedTop (22);
    auto knobRow = chop.removeFromTop (92);
    const int columnWidth = chop.getWidth() / 7;
    for (auto [label, knob] : { std::pair { &pitchLabel, &pitchKnob }, { &lengthLabel, &lengthKnob },
                                { &tightLabel, &tightKnob }, { &hpfLabel, &hpfKnob }, { &driveLabel, &driveKnob },
                                { &roomLabel, &roomKnob }, { &masterLabel, &masterKnob } })
        placeKnob (knobRow.removeFromLeft (columnWidth), *label, *knob);

    chop.removeFromTop (10);
    placeRow (chop.removeFromTop (24), { { &keyBox, 92, 8 }, { &scaleBox, 128, 8 }, { &pitchModeBox, 108, 12 },
                                         { &reverseToggle, 92, 0 } });
    chop.removeFromTop (12);
    kitChip.setBounds (chop.getX(), chop.getY() + 4, juce::jmin (150, chop.getWidth()), 26);

    area.removeFromTop (16);
    loopPanel = area.removeFromLeft (area.getWidth() / 2 - 8);
    area.removeFromLeft (16);
    gatePanel = area;

    // LOOP: pattern, PLAY and two chips on top; the strip beside the BPM and PUMP columns.
    auto loop = loopPanel.reduced (12).withTrimmedTop (22);
    placeRow (loop.removeFromTop (26), { { &patternBox, 128, 8 }, { &loopPlay, 52, 8 }, { &loopChip, 92, 6 },
                                         { &midiChip, 132, 0 } });
    loop.removeFromTop (8);

    auto loopRight = loop.removeFromRight (150);
    auto bpmColumn = loopRight.removeFromLeft (75);
    syncToggle.setBounds (bpmColumn.removeFromBottom (18));
    placeKnob (bpmColumn, bpmLabel, bpmKnob);
    loopRight.removeFromBottom (18); // beside SYNC, so that both knobs end level
    placeKnob (loopRight, pumpLabel, pumpKnob);
    loop.removeFromRight (8);
    loopStrip.setBounds (loop);

    // GATE: source, PLAY and chip on top; four knobs at the right; presets, grid and strip.
    auto gate = gatePanel.reduced (12).withTrimmedTop (22);
    placeRow (gate.removeFromTop (26), { { &gateSrcBox, 128, 8 }, { &gatePlay, 64, 8 }, { &gateChip, 104, 0 } });
    gate.removeFromTop (8);

    auto block = gate.removeFromRight (150);
    auto topHalf = block.removeFromTop (block.getHeight() / 2);
    placeKnob (topHalf.removeFromLeft (75), gateAtkLabel, gateAtkKnob);
    placeKnob (topHalf, gateRelLabel, gateRelKnob);
    placeKnob (block.removeFromLeft (75), gateDepthLabel, gateDepthKnob);
    placeKnob (block, brightLabel, brightKnob);
    gate.removeFromRight (8);

    auto presetRow = gate.removeFromBottom (22);
    const int slot = presetRow.getWidth() / 5;
    for (auto* button : { &fiveCountButton, &eighthsButton, &sixteenthsButton, &offbeatButton, &stutterButton })
        button->setBounds (presetRow.removeFromLeft (slot).reduced (2, 0));
    gate.removeFromBottom (6);
    gateGrid.setBounds (gate.removeFromBottom (30));
    gate.removeFromBottom (8);
    gateStrip.setBounds (gate);
}

void ChopZarnContent::makeBackdrop (float scale)
{
    // Composed at the pixel scale it is shown at: then every paint is a plain copy. Drawing the
    // two translucent images through the window's scale on each paint cost most of a frame.
    backdropScale = scale;
    backdrop = juce::Image (juce::Image::RGB, juce::jmax (1, (int) std::ceil ((float) getWidth() * scale)),
                            juce::jmax (1, (int) std::ceil ((float) getHeight() * scale)), false);
    juce::Graphics g (backdrop);
    g.addTransform (juce::AffineTransform::scale (scale));
    g.fillAll (theme::window);
    g.setOpacity (0.2f);
    const auto& ripple = art->ripple;
    g.drawImageAt (ripple, 300 - ripple.getWidth() / 2, 260 - ripple.getHeight() / 2);
    g.setOpacity (0.55f);
    const auto& spray = art->spray;
    g.drawImageAt (spray, padsArea.getX() + padsArea.getWidth() / 2 - spray.getWidth() / 2,
                   padsArea.getY() + padsArea.getHeight() / 2 - spray.getHeight() / 2);
}

void ChopZarnContent::paint (juce::Graphics& g)
{
    // The window colour, the rings and the spray: composed once per pixel scale.
    const float scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    if (backdrop.isNull() || std::abs (scale - backdropScale) > 1.0e-4f)
        makeBackdrop (scale);
    g.drawImageTransformed (backdrop, juce::AffineTransform::scale (1.0f / backdropScale));

    g.setColour (theme::goldC);
    g.fillPath (art->titleShadow);
    g.setColour (theme::pink);
    g.fillPath (art->title);

    const int titleRight = juce::roundToInt (art->title.getBounds().getRight());
    g.setColour (theme::ink20);
    g.setFont (theme::serifItalic (15.0f));
    g.drawText ("brakka club vocal stabs, from any vocal",
                headerArea.withLeft (titleRight + 18),
                juce::Justification::centredLeft, true);

    const auto underlineY = (float) headerArea.getBottom() + 3.0f;
    g.setColour (theme::goldC.withAlpha (0.7f));
    g.strokePath (theme::wobblyLine ({ (float) headerArea.getX(), underlineY },
                                     { (float) headerArea.getRight(), underlineY }, 19, 0.9f, 12.0f),
                  juce::PathStrokeType (1.0f));

    const auto separator = "  " + middleDot + "  ";
    auto header = "QUORVANE" + separator + "V1.0.0" + separator
                + juce::String (juce::roundToInt (processor.getEffectiveBpm())) + " BPM";
    const double hostBpm = processor.hostBpm.load();
    if (hostBpm > 40.0)
        header << "  (HOST " << juce::roundToInt (hostBpm) << ")";
    g.setColour (theme::ink20);
    g.setFont (theme::mono (9.5f).withExtraKerningFactor (0.16f));
    g.drawText (header, headerArea, juce::Justification::centredRight, true);

    panelFrame (g, chopPanel, 107, "CHOP", "how every stab is cut");
    panelFrame (g, loopPanel, 114, "LOOP", "stabs on the 5-count kick grid");
    panelFrame (g, gatePanel, 121, "GATE", "a held sound chopped by the grid");

    g.setColour (theme::ink20);
    g.setFont (theme::mono (9.0f).withExtraKerningFactor (0.14f));
    g.drawText ("PADS" + separator + "CLICK TO HEAR" + separator + "DRAG OUT AS WAV" + separator
                    + "MIDI 60 UP (C3; C5 IN FL STUDIO)",
                juce::Rectangle<int> (padsArea.getX(), padsArea.getY() - 16, juce::jmax (0, getWidth() - 2 * padsArea.getX()), 14),
                juce::Justification::centredLeft, true);
}
