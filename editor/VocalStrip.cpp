#include "VocalStrip.h"
#include "ChopZarnProcessor.h"
#include "HandDrawn.h"
#include "PeakDrawing.h"
#include "Theme.h"
#include "VocalPicker.h"

#include <algorithm>

namespace
{
struct Drip
{
    float x, length;
    bool gold;
};

// Hanging from the top edge; the last one is placed from the right edge instead.
const Drip drips[] = {
    { 24, 16, false }, { 80, 30, false }, { 115, 52, false }, { 134, 12, true }, { 150, 22, false },
    { 296, 38, false }, { 672, 24, true }, { 764, 18, false },
};
constexpr float lastDripFromRight = 40, lastDripLength = 44;

juce::String separator()
{
    return juce::String::fromUTF8 ("   \xc2\xb7   ");
}

juce::Font statusFont()
{
    return theme::mono (9.5f).withExtraKerningFactor (0.12f);
}

juce::String errorText (const juce::String& error)
{
    return "(!) " + error.toUpperCase();
}

/** Strokes a path as Graphics::strokePath does, filling the outline a few rows at a time.
    The renderer's edge table spans the clip's full height and gets as wide as the busiest
    row; a trembling line along a wide strip puts thousands of edges on its few rows, so one
    table for the whole strip grows to megabytes on every paint. Rows are rasterised on their
    own, so the pixels are the same, as long as band edges fall on whole device rows: under
    a scale the clip rounds each band outwards, so neighbours would share (and paint twice)
    a row, and the outline is then filled whole. */
void strokeInBands (juce::Graphics& g, const juce::Path& path, float thickness, juce::Rectangle<int> area)
{
    juce::Path outline;
    juce::PathStrokeType (thickness).createStrokedPath (outline, path);

    if (g.getInternalContext().getPhysicalPixelScaleFactor() != 1.0f)
    {
        g.fillPath (outline);
        return;
    }

    constexpr int bandRows = 8;
    for (int y = area.getY(); y < area.getBottom(); y += bandRows)
    {
        const juce::Graphics::ScopedSaveState saved (g);
        if (g.reduceClipRegion (area.withY (y).withHeight (bandRows)))
            g.fillPath (outline);
    }
}
} // namespace

bool theme::looksLikeAudioFile (const juce::String& path)
{
    // Without checking the path: a drop's path is judged by its extension alone.
    const auto extension = juce::File::createFileWithoutCheckingPath (path).getFileExtension().toLowerCase();
    for (const char* accepted : { ".wav", ".aif", ".aiff", ".flac", ".mp3", ".ogg", ".m4a", ".caf" })
        if (extension == accepted)
            return true;
    return false;
}

//==============================================================================
VocalStrip::VocalStrip (ChopZarnProcessor& p) : processor (p) {}

VocalStrip::~VocalStrip()
{
    // The framework's own dialog is drawn in the content and goes with it; a native one stays.
    if (processor.vocalPicker != nullptr)
        processor.vocalPicker->contentClosing (getParentComponent());
}

bool VocalStrip::isInterestedInFileDrag (const juce::StringArray& files)
{
    return ! files.isEmpty() && theme::looksLikeAudioFile (files[0]);
}

void VocalStrip::fileDragEnter (const juce::StringArray&, int, int)
{
    dragOver = true;
    repaint();
}

void VocalStrip::fileDragExit (const juce::StringArray&)
{
    dragOver = false;
    repaint();
}

void VocalStrip::filesDropped (const juce::StringArray& files, int, int)
{
    dragOver = false;
    // A refused file leaves the previous vocal in place and its reason in lastError.
    if (! files.isEmpty())
        processor.loadVocal (juce::File (files[0]));
    repaint();
}

void VocalStrip::mouseUp (const juce::MouseEvent& event)
{
    if (event.mouseWasDraggedSinceMouseDown())
        return;

    // The dialog outlives this strip: what is picked in it loads into the instance even after
    // the editor has closed.
    VocalPicker::of (processor).open (getParentComponent());
}

//==============================================================================
juce::String VocalStrip::statusText() const
{
    // The file just given wins over an older error, and its name must never be confused with
    // the vocal still shown while it decodes.
    if (processor.loadingName.isNotEmpty())
        return processor.loadingName.toUpperCase() + separator() + "LOADING...";
    if (processor.lastError.isNotEmpty())
        return errorText (processor.lastError);

    auto text = processor.vocalName.toUpperCase();
    const auto& analysis = processor.analysis;

    // A finished analysis that the processor has not taken over yet has no onsets to show:
    // it is still being listened to, not a vocal without syllables.
    if (processor.job != nullptr)
        return text + separator() + "LISTENING...";
    if (analysis.onsetCount > 0)
        return text + separator() + juce::String (analysis.onsetCount) + " ONSETS" + separator()
               + juce::String ((int) analysis.slices.size()) + " CHOPS" + separator() + "KEY "
               + chop::keyName (analysis.key, analysis.minor).toUpperCase();
    return text + separator() + "NO CLEAN SYLLABLES FOUND (TRY A DRIER VOCAL)";
}

void VocalStrip::paint (juce::Graphics& g)
{
    const int w = getWidth();

    g.fillAll (theme::inset);

    const auto r = getLocalBounds().toFloat().reduced (0.5f); // reduced() keeps the size at 0 or more
    g.setColour (dragOver ? theme::pink : theme::paper.withAlpha (0.28f));
    strokeInBands (g, theme::wobblyRect (r, 5, 1.6f, 14.0f), dragOver ? 2.0f : 1.0f, getLocalBounds());

    for (const auto& drip : drips)
        theme::drawDrip (g, drip.x, 1.0f, drip.length, drip.gold ? theme::goldC : theme::pink);
    theme::drawDrip (g, (float) w - lastDripFromRight, 1.0f, lastDripLength, theme::pink);

    if (processor.source != nullptr && processor.source->getNumSamples() > 0)
        paintLoaded (g);
    else
        paintEmpty (g);
}

void VocalStrip::paintLoaded (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    const juce::Rectangle<int> wave (8, 10, std::max (w - 16, 0), std::max (h - 20, 0));

    drawPeaks (g, wave, processor.sourcePeaks, theme::ink20.withAlpha (0.55f), 0.9f);

    // Slice i is the slice of pad i: the list is best first, as the pads are.
    const double n = processor.getSource().getNumSamples();
    const auto& slices = processor.analysis.slices;
    for (int i = 0; i < (int) slices.size(); ++i)
    {
        const auto& slice = slices[(size_t) i];
        const double x0 = wave.getX() + slice.start / n * wave.getWidth();
        const double x1 = wave.getX() + slice.end / n * wave.getWidth();
        // Never thinner than 1.5 pixels, so a short slice in a long vocal still shows.
        const juce::Rectangle<float> area ((float) x0, (float) wave.getY(), (float) std::max (x1 - x0, 1.5),
                                           (float) wave.getHeight());
        if (i == highlight)
        {
            g.setColour (theme::pink.withAlpha (0.55f));
            g.fillRect (area);
            g.setColour (theme::pink);
            g.drawRect (area, 1.0f);
        }
        else
        {
            g.setColour (theme::accent.withAlpha (i < 4 ? 0.28f : 0.14f));
            g.fillRect (area);
        }
    }

    const auto text = statusText();
    const auto font = statusFont();
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (font, text, 0.0f, 0.0f);
    const int textWidth = juce::roundToInt (glyphs.getBoundingBox (0, -1, true).getWidth());
    const int boxHeight = std::min (std::max (h - 6, 0), 15);

    g.setColour (theme::ink95.withAlpha (0.92f));
    g.fillRect (juce::Rectangle<float> (10.0f, 3.0f, (float) std::min (textWidth + 14, std::max (w - 20, 0)),
                                        (float) boxHeight));
    g.setColour (theme::ink20);
    g.setFont (font);
    g.drawText (text, juce::Rectangle<int> (16, 3, std::max (w - 26, 0), boxHeight), juce::Justification::centredLeft, true);
}

void VocalStrip::paintEmpty (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();

    g.setFont (theme::serifItalic (16.0f));
    if (dragOver)
    {
        g.setColour (theme::paper);
        g.drawText ("release to chop it", getLocalBounds(), juce::Justification::centred, true);
        return;
    }

    const int t = (h - 40) / 2;
    g.setColour (theme::ink20);
    g.drawText ("drop a vocal stem here  (wav / mp3 / aiff)  or click to browse", juce::Rectangle<int> (0, t, w, 22),
                juce::Justification::centred, true);

    g.setFont (statusFont());
    const juce::Rectangle<int> hintArea (0, t + 22, w, 18);
    if (processor.loadingName.isNotEmpty())
    {
        g.setColour (theme::paper);
        g.drawText (statusText(), hintArea, juce::Justification::centred, true);
    }
    else if (processor.lastError.isNotEmpty())
    {
        g.setColour (theme::paper);
        g.drawText (errorText (processor.lastError), hintArea, juce::Justification::centred, true);
    }
    else
    {
        g.setColour (theme::ink40);
        g.drawText ("EXTRACT STEMS IN YOUR DAW FIRST" + separator() + "A DRY ACAPELLA CHOPS BEST" + separator()
                        + "A KICK IN THE CLIP GETS CHOPPED TOO",
                    hintArea, juce::Justification::centred, true);
    }
}
