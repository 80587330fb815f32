#include "ChopZarnProcessor.h"

// Not built yet: WAV export.

juce::File ChopZarnProcessor::getExportRoot() { return {}; }
juce::File ChopZarnProcessor::uniqueExportFile (const juce::String&, const juce::String&, const juce::String&) const { return {}; }
juce::File ChopZarnProcessor::reuseExport (const Exported&, const BufferPtr&) const { return {}; }
juce::File ChopZarnProcessor::writeWav (const juce::AudioBuffer<float>&, const juce::String&, const juce::String&) const { return {}; }
juce::File ChopZarnProcessor::exportPad (int) { return {}; }
juce::File ChopZarnProcessor::exportLoop() { return {}; }
juce::File ChopZarnProcessor::exportGate() { return {}; }
juce::StringArray ChopZarnProcessor::exportKit() { return {}; }
