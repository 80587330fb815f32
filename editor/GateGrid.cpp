#include "GateGrid.h"
#include "ChopZarnProcessor.h"

GateGrid::GateGrid (ChopZarnProcessor& p) : processor (p) {}
GateGrid::~GateGrid() = default;
void GateGrid::mouseDown (const juce::MouseEvent&) {}
void GateGrid::mouseDrag (const juce::MouseEvent&) {}
void GateGrid::paint (juce::Graphics&) {}
int GateGrid::stepAt (juce::Point<int>) const { return 0; }
