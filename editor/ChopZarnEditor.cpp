#include "ChopZarnEditor.h"
#include "ChopZarnProcessor.h"

ChopZarnEditor::ChopZarnEditor (ChopZarnProcessor& p)
    : juce::AudioProcessorEditor (p), processor (p)
{
    setSize (960, 732);
}

ChopZarnEditor::~ChopZarnEditor() = default;

void ChopZarnEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff180d17));
}
