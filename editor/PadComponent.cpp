#include "PadComponent.h"
#include "ChopZarnProcessor.h"

PadComponent::PadComponent (ChopZarnProcessor& p, int i) : processor (p), index (i) {}
PadComponent::~PadComponent() = default;
void PadComponent::mouseEnter (const juce::MouseEvent&) {}
void PadComponent::mouseExit (const juce::MouseEvent&) {}
void PadComponent::mouseDown (const juce::MouseEvent&) {}
void PadComponent::mouseDrag (const juce::MouseEvent&) {}
void PadComponent::mouseUp (const juce::MouseEvent&) {}
void PadComponent::paint (juce::Graphics&) {}
