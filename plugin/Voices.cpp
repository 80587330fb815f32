#include "ChopZarnProcessor.h"

// Not built yet: the voices. Until then the plug-in plays silence.

void ChopZarnProcessor::prepareToPlay (double sampleRate, int)
{
    hostRate = sampleRate;
}

void ChopZarnProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;
    buffer.clear();
}

void ChopZarnProcessor::triggerPad (int, float) {}
void ChopZarnProcessor::setPreview (int) {}
float ChopZarnProcessor::getPreviewPhase() const { return 0.0f; }
