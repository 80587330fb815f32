#include "ChopZarnProcessor.h"

// Not built yet: MIDI export.

juce::File ChopZarnProcessor::exportMidi() { return {}; }
