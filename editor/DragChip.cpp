#include "DragChip.h"

DragChip::DragChip (juce::String l, std::function<juce::StringArray()> f) : files (std::move (f)), label (std::move (l)) {}
DragChip::~DragChip() = default;
void DragChip::mouseEnter (const juce::MouseEvent&) {}
void DragChip::mouseExit (const juce::MouseEvent&) {}
void DragChip::mouseDown (const juce::MouseEvent&) {}
void DragChip::mouseDrag (const juce::MouseEvent&) {}
void DragChip::mouseUp (const juce::MouseEvent&) {}
void DragChip::paint (juce::Graphics&) {}
