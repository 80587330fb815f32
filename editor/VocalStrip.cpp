#include "VocalStrip.h"
#include "ChopZarnProcessor.h"

bool theme::looksLikeAudioFile (const juce::String&) { return false; }

VocalStrip::VocalStrip (ChopZarnProcessor& p) : processor (p) {}
VocalStrip::~VocalStrip() = default;
void VocalStrip::mouseUp (const juce::MouseEvent&) {}
void VocalStrip::paint (juce::Graphics&) {}
bool VocalStrip::isInterestedInFileDrag (const juce::StringArray&) { return false; }
void VocalStrip::filesDropped (const juce::StringArray&, int, int) {}
void VocalStrip::fileDragEnter (const juce::StringArray&, int, int) {}
void VocalStrip::fileDragExit (const juce::StringArray&) {}
void VocalStrip::dialogFinished (juce::Component::SafePointer<VocalStrip>, const juce::File&) {}
