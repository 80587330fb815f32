#include "ChopZarnProcessor.h"

// Not built yet: loop and gate rendering in the plug-in.

void ChopZarnProcessor::rebuildLoop() {}
void ChopZarnProcessor::rebuildGate() {}
bool ChopZarnProcessor::isPatternPitched() const { return false; }
void ChopZarnProcessor::setGateSteps (const std::array<bool, 16>&) {}
void ChopZarnProcessor::setGatePreset (chop::GatePreset) {}
