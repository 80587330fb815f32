#include "ChopZarnProcessor.h"

// Not built yet: decoding and the background analysis come next.

ChopZarnProcessor::AnalysisJob::AnalysisJob (BufferPtr vocal, double sampleRate)
    : juce::Thread ("Pelloran analysis"), buffer (std::move (vocal)), rate (sampleRate) {}

ChopZarnProcessor::AnalysisJob::~AnalysisJob() { stopThread (10000); }

void ChopZarnProcessor::AnalysisJob::run() { finished.store (true); }

bool ChopZarnProcessor::loadVocal (const juce::File&) { return false; }

const juce::AudioBuffer<float>& ChopZarnProcessor::getSource() const
{
    static const juce::AudioBuffer<float> empty (1, 0);
    return source != nullptr ? *source : empty;
}

void ChopZarnProcessor::startAnalysis() {}
void ChopZarnProcessor::cancelAnalysis() {}
void ChopZarnProcessor::onAnalysisDone() {}
