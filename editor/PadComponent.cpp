/*
 * Draws one pad tile and turns the mouse into hover reports, auditions and WAV drag-outs. A press
 * on a filled pad plays it at once, and the same press exports it after 8 pixels of travel, so a
 * drag-out is heard as well. Painting reads the processor's pad afresh each time; the tile itself
 * keeps only its hover, flash and drag state.
 */
#include "PadComponent.h"
#include "ChopZarnProcessor.h"
#include "FileDragOut.h"
#include "HandDrawn.h"
#include "PeakDrawing.h"
#include "Theme.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr int dragThreshold = 8; // pixels from the press before a drag exports

/** The pad a tile shows: the processor's pad at its index, clamped to the sixteen. */
const ChopZarnProcessor::Pad& padAt (const ChopZarnProcessor& processor, int index)
{
    // An index past either end reads the nearest pad: 20 would give pad 15.
    return processor.pads[(size_t) juce::jlimit (0, 15, index)];
}
} // namespace

PadComponent::PadComponent (ChopZarnProcessor& p, int i) : processor (p), index (i)
{
    // Repaints on enter, exit, press and release, which is why the hover handlers set their flag
    // without calling repaint().
    setRepaintsOnMouseActivity (true);
}

PadComponent::~PadComponent() = default;

void PadComponent::mouseEnter (const juce::MouseEvent&)
{
    hover = true;
    if (onHover)
        onHover (index);
}

void PadComponent::mouseExit (const juce::MouseEvent&)
{
    hover = false;
    if (onHover)
        onHover (-1);
}

void PadComponent::mouseDown (const juce::MouseEvent&)
{
    dragStarted = false;
    if (! padAt (processor, index).valid)
        return;
    processor.triggerPad (index, 1.0f);
    flash = 1.0f;
    repaint();
}

void PadComponent::mouseDrag (const juce::MouseEvent& event)
{
    if (dragStarted || event.getDistanceFromDragStart() < dragThreshold)
        return;
    // An empty pad is not given up on: it may be filled while the press still drags.
    if (! padAt (processor, index).valid)
        return;

    dragStarted = true; // one export per press, even when it fails
    // The export runs inside the mouse handler, and dragging starts only if it left a file on
    // disk.
    const auto file = processor.exportPad (index);
    if (file.existsAsFile())
        filedrag::dragOut ({ file.getFullPathName() }, *this);
}

void PadComponent::mouseUp (const juce::MouseEvent&)
{
    dragStarted = false;
}

void PadComponent::paint (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    const auto& shown = padAt (processor, index);
    const bool valid = shown.valid;

    const auto r = getLocalBounds().toFloat().reduced (1.0f); // reduced() keeps the size at 0 or more

    if (valid)
        g.setColour (hover ? theme::ink80 : theme::ink90);
    else
        g.setColour (theme::ink95.withAlpha (0.6f));
    g.fillRect (r);

    if (flash > 0.0f)
    {
        g.setColour (theme::pink.withAlpha (0.45f * flash));
        g.fillRect (r);
    }

    if (valid)
        g.setColour (hover ? theme::accent.withAlpha (0.9f) : theme::paper.withAlpha (0.22f));
    else
        g.setColour (theme::paper.withAlpha (0.08f));
    g.strokePath (theme::wobblyRect (r, 200 + index, 1.1f, 10.0f), juce::PathStrokeType (1.0f));

    // A 100 x 80 tile leaves 88 x 68 inside the 6 pixel margins: 14 rows of header, 11 of footer
    // and 43 between, of which the waveform takes 37 starting at y 23. Each size is capped by what
    // remains, so a tiny tile gives empty areas, never negative ones.
    const int iw = std::max (w - 12, 0), ih = std::max (h - 12, 0);
    const int th = std::min (ih, 14);
    const juce::Rectangle<int> top (6, 6, iw, th);

    g.setFont (theme::monoSemi (10.0f));
    g.setColour (valid ? theme::accent : theme::ink40);
    g.drawText (juce::String (index + 1).paddedLeft ('0', 2), top, juce::Justification::centredLeft, true);

    if (! valid)
        return;

    g.setFont (theme::mono (9.5f));
    g.setColour (theme::ink20);
    g.drawText (chop::noteName (shown.note), top, juce::Justification::centredRight, true);

    const int rh = ih - th;
    const int bh = std::min (rh, 11);
    const int mh = rh - bh;
    const juce::Rectangle<int> wave (6, 6 + th + 3, iw, std::max (mh - 6, 0));
    const juce::Rectangle<int> bottom (6, 6 + th + mh, iw, bh);

    drawPeaks (g, wave, shown.peaks, hover ? theme::accent : theme::accentDim, 0.9f);

    const int samples = shown.audio != nullptr ? shown.audio->getNumSamples() : 0;
    // 22050 samples at a rate of 44100 show as 500ms; a rate of 0 shows 0ms instead of dividing by
    // it.
    const auto milliseconds = processor.sourceRate > 0 ? (juce::int64) std::llround (samples * 1000.0 / processor.sourceRate) : 0;

    g.setFont (theme::mono (8.5f));
    g.setColour (theme::ink20.withAlpha (0.85f));
    g.drawText (juce::String (milliseconds) + "ms", bottom, juce::Justification::centredLeft, true);
    // Follows the tile's position, 60 for the first and 75 for the sixteenth, unlike the note at
    // the top, which comes from the pad.
    g.drawText ("KEY " + chop::noteName ((float) (60 + index)), bottom, juce::Justification::centredRight, true);
}
