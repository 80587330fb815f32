#include "DragChip.h"

#include "FileDragOut.h"
#include "Theme.h"

#include <cmath>

namespace
{
constexpr int dragThreshold = 8; // pixels before a press becomes a drag-out

/** An upward arrow over a dashed shaft, standing on the baseline and a little taller than the
    capitals: the label face has no glyph for it, so it is drawn as a shape. Seven units high:
    a head of three, then gap, dash, gap, dash of one each; at the design size a unit is about
    one pixel, so the gaps stay open. */
juce::Path dashedUpArrow (float centreX, float baseline, float capHeight)
{
    const float unit = capHeight * 0.2f;
    const float top = baseline - 7.0f * unit;

    juce::Path arrow;
    arrow.addTriangle (centreX, top, centreX - 2.5f * unit, top + 3.0f * unit, centreX + 2.5f * unit, top + 3.0f * unit);
    for (float dashTop : { top + 4.0f * unit, top + 6.0f * unit })
        arrow.addRectangle (centreX - 0.5f * unit, dashTop, unit, unit);
    return arrow;
}
} // namespace

DragChip::DragChip (juce::String l, std::function<juce::StringArray()> f) : files (std::move (f)), label (std::move (l)) {}

DragChip::~DragChip() = default;

void DragChip::mouseEnter (const juce::MouseEvent&)
{
    hover = true;
    repaint();
}

void DragChip::mouseExit (const juce::MouseEvent&)
{
    hover = false;
    repaint();
}

void DragChip::mouseDown (const juce::MouseEvent&)
{
    dragStarted = false;
}

void DragChip::mouseUp (const juce::MouseEvent&)
{
    dragStarted = false;
}

void DragChip::mouseDrag (const juce::MouseEvent& event)
{
    if (dragStarted || event.getDistanceFromDragStart() < dragThreshold || ! isEnabled())
        return;

    // One attempt per gesture: the provider may write files, which should not happen
    // again on every further pixel of the same drag.
    dragStarted = true;
    const auto paths = files ? files() : juce::StringArray();
    if (! paths.isEmpty())
        filedrag::dragOut (paths, *this);
}

void DragChip::paint (juce::Graphics& g)
{
    const auto bounds = getLocalBounds();
    const juce::Rectangle<float> area (0.5f, 0.5f, juce::jmax ((float) bounds.getWidth() - 1.0f, 0.0f),
                                       juce::jmax ((float) bounds.getHeight() - 1.0f, 0.0f));

    if (primary)
        g.setColour (theme::accent.withAlpha (hover ? 1.0f : 0.92f));
    else
        g.setColour (hover ? theme::ink80 : juce::Colours::transparentBlack);
    g.fillRect (area);

    if (primary)
        g.setColour (theme::accentDim);
    else
        g.setColour (hover ? theme::accent.withAlpha (0.8f) : theme::ink20.withAlpha (0.7f));
    g.drawRect (area, 1.0f);

    // The arrow takes one character cell of the monospaced face, then a space, then the
    // label; the three are centred together and only the label gives way when too wide.
    const auto font = theme::monoSemi (10.5f).withExtraKerningFactor (0.12f);
    const float cell = font.getStringWidthFloat (" ");
    const float labelWidth = font.getStringWidthFloat (label);
    const float available = (float) bounds.getWidth();
    const float left = juce::jmax (0.0f, (available - (2.0f * cell + labelWidth)) * 0.5f);

    // The same vertical centring the text gets, so the arrow stands on the label's baseline;
    // whole pixels at the design size keep its small dashes sharp. The face's capitals are
    // 0.625 of its ascent.
    const float baseline = std::round (((float) bounds.getHeight() - font.getHeight()) * 0.5f + font.getAscent());
    const float capHeight = font.getAscent() * 0.625f;

    g.setColour (primary ? theme::ink95 : theme::paper);
    g.fillPath (dashedUpArrow (std::floor (left + cell * 0.5f) + 0.5f, baseline, capHeight));

    g.setFont (font);
    const juce::Rectangle<float> labelArea (left + 2.0f * cell, 0.0f,
                                            juce::jmax (available - left - 2.0f * cell, 0.0f),
                                            (float) bounds.getHeight());
    g.drawText (label, labelArea, juce::Justification::centredLeft, true);
}
