#include "ResultStrip.h"
#include "ChopZarnProcessor.h"

ResultStrip::ResultStrip (ChopZarnProcessor& p, int w) : processor (p), which (w) {}
ResultStrip::~ResultStrip() = default;
void ResultStrip::mouseDown (const juce::MouseEvent&) {}
void ResultStrip::mouseDrag (const juce::MouseEvent&) {}
void ResultStrip::mouseUp (const juce::MouseEvent&) {}
void ResultStrip::paint (juce::Graphics&) {}
