#include "ChopZarnProcessor.h"

// Not built yet: pad rendering comes with the loading and playing work.

chop::ChopSettings ChopZarnProcessor::currentSettings() const { return {}; }
void ChopZarnProcessor::rebuildPads() {}
juce::AudioBuffer<float> ChopZarnProcessor::renderPadNow (int, float) const { return juce::AudioBuffer<float> (2, 0); }
int ChopZarnProcessor::getNumValidPads() const { return 0; }
