#include "ResultStrip.h"

#include "ChopZarnProcessor.h"
#include "FileDragOut.h"
#include "HandDrawn.h"
#include "PeakDrawing.h"
#include "Theme.h"

namespace
{
constexpr int dragThreshold = 8;  // pixels before a press becomes a drag-out
constexpr int inset = 6;          // the grid and waveform keep clear of the frame
constexpr int sixteenths = 32;    // two bars of sixteenth notes

// Bar lines stand out most, beats less, the other sixteenths barely.
float gridAlpha (int line)
{
    if (line % 16 == 0)
        return 0.18f;
    if (line % 4 == 0)
        return 0.08f;
    return 0.03f;
}

// Truncated rather than rounded, so the lines sit where the integer layout expects them.
int columnAt (const juce::Rectangle<int>& area, double fraction)
{
    return area.getX() + (int) (fraction * area.getWidth());
}
} // namespace

ResultStrip::ResultStrip (ChopZarnProcessor& p, int w) : processor (p), which (w) {}

ResultStrip::~ResultStrip() = default;

void ResultStrip::mouseDown (const juce::MouseEvent&)
{
    dragStarted = false;
}

void ResultStrip::mouseUp (const juce::MouseEvent&)
{
    dragStarted = false;
}

void ResultStrip::mouseDrag (const juce::MouseEvent& event)
{
    if (dragStarted || event.getDistanceFromDragStart() < dragThreshold)
        return;

    // One attempt per press, whatever comes of it: a failed export is not retried
    // on every further pixel of the same gesture.
    dragStarted = true;
    const auto file = which != 0 ? processor.exportGate() : processor.exportLoop();
    if (file.existsAsFile())
        filedrag::dragOut ({ file.getFullPathName() }, *this);
}

void ResultStrip::paint (juce::Graphics& g)
{
    const auto& result = which != 0 ? processor.gate : processor.loop;
    const int w = getWidth();
    const int h = getHeight();

    g.fillAll (theme::inset);
    g.setColour (theme::paper.withAlpha (0.24f));
    g.strokePath (theme::wobblyRect (getLocalBounds().toFloat().reduced (0.5f), 60 + which, 1.2f, 14.0f),
                  juce::PathStrokeType (1.0f));

    if (result.audio == nullptr)
    {
        g.setFont (theme::serifItalic (14.0f));
        g.setColour (theme::ink20);
        g.drawText ("nothing rendered yet", getLocalBounds(), juce::Justification::centred, false);
        return;
    }

    const juce::Rectangle<int> area (inset, inset, juce::jmax (w - 2 * inset, 0), juce::jmax (h - 2 * inset, 0));

    for (int i = 0; i <= sixteenths; ++i)
    {
        g.setColour (theme::paper.withAlpha (gridAlpha (i)));
        g.fillRect (columnAt (area, (double) i / sixteenths), area.getY(), 1, area.getHeight());
    }

    drawPeaks (g, area, result.peaks, theme::accent, 0.95f);

    if (processor.previewMode.load() == which)
    {
        g.setColour (theme::pink);
        g.fillRect (columnAt (area, (double) processor.getPreviewPhase()), area.getY(), 1, area.getHeight());
    }

    g.setFont (theme::mono (9.0f).withExtraKerningFactor (0.14f));
    g.setColour (theme::ink20);
    const auto dot = juce::String::fromUTF8 ("  \xc2\xb7  ");
    g.drawText (result.name + dot + "2 BARS" + dot + "DRAG INTO YOUR DAW",
                juce::Rectangle<int> (8, 2, juce::jmax (w - 16, 0), juce::jmin (juce::jmax (h - 4, 0), 12)),
                juce::Justification::centredRight, true);
}
