#include "ChopZarnEditor.h"
#include "ChopZarnProcessor.h"
#include "Theme.h"

ChopZarnEditor::ChopZarnEditor (ChopZarnProcessor& p)
    : juce::AudioProcessorEditor (p), processor (p)
{
    setLookAndFeel (&lookAndFeel);
    setSize (960, 732);
}

ChopZarnEditor::~ChopZarnEditor()
{
    setLookAndFeel (nullptr);
}

void ChopZarnEditor::paint (juce::Graphics& g)
{
    g.fillAll (theme::window);
}
