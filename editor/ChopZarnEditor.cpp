/*
 * Hosts the fixed-size content in a resizable window. The constructor creates the content, sets
 * the resize limits and then picks an opening size from the primary display. Each later resize
 * changes only the content's transform, never its layout.
 */
#include "ChopZarnEditor.h"
#include "ChopZarnProcessor.h"
#include "Theme.h"

namespace
{
std::optional<juce::Rectangle<int>> desktopPrimaryArea()
{
    if (const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
        return display->userArea;
    return std::nullopt;
}
} // namespace

std::function<std::optional<juce::Rectangle<int>>()> ChopZarnEditor::primaryDisplayArea = desktopPrimaryArea;

ChopZarnEditor::ChopZarnEditor (ChopZarnProcessor& p)
    : juce::AudioProcessorEditor (p)
{
    setLookAndFeel (&lookAndFeel);
    content = std::make_unique<ChopZarnContent> (p);
    addAndMakeVisible (*content);
    setSize (designWidth, designHeight);

    setResizable (true, true);
    // The limits are 0.8 and 2 times the design size, with 585.6 cut to 585.
    setResizeLimits (768, 585, 1920, 1464);
    if (auto* constrainer = getConstrainer())
        constrainer->setFixedAspectRatio ((double) designWidth / (double) designHeight);

    // Fit the screen's usable area, but never below 0.8 of the design: smaller text stops reading.
    float scale = 1.0f;
    if (const auto area = primaryDisplayArea ? primaryDisplayArea() : std::nullopt)
    {
        const float fit = juce::jmin ((float) area->getWidth() / (float) designWidth,
                                      (float) area->getHeight() / (float) designHeight);
        // A usable area of 1280 x 600 gives a fit of about 0.82 and a 787 x 600 window; 1024 x 500
        // gives 0.68, raised to 0.8, so the window overflows that screen.
        scale = fit < 0.8f ? 0.8f : juce::jmin (fit, 1.0f);
    }
    setSize (juce::roundToInt ((float) designWidth * scale), juce::roundToInt ((float) designHeight * scale));
}

ChopZarnEditor::~ChopZarnEditor()
{
    setLookAndFeel (nullptr);
    content.reset();
}

void ChopZarnEditor::paint (juce::Graphics& g)
{
    g.fillAll (theme::window);
}

void ChopZarnEditor::resized()
{
    // The content is null until the constructor has made it.
    if (content == nullptr)
        return;

    // The content always lays itself out at the design size and is drawn scaled to the window.
    content->setTransform (juce::AffineTransform::scale ((float) getWidth() / (float) designWidth));
    content->setBounds (0, 0, designWidth, designHeight);
}
