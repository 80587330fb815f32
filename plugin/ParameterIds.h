#pragma once

#include <juce_core/juce_core.h>

// The twenty parameter identifiers, in the order the processor listens to them.
// The editor binds its controls by the same texts.
namespace ids
{
inline const juce::String pitch { "pitch" };
inline const juce::String length { "length" };
inline const juce::String tight { "tight" };
inline const juce::String hpf { "hpf" };
inline const juce::String drive { "drive" };
inline const juce::String room { "room" };
inline const juce::String key { "key" };
inline const juce::String scale { "scale" };
inline const juce::String reverse { "reverse" };
inline const juce::String pattern { "pattern" };
inline const juce::String bpm { "bpm" };
inline const juce::String sync { "sync" };
inline const juce::String pump { "pump" };
inline const juce::String gateSrc { "gateSrc" };
inline const juce::String gateAtk { "gateAtk" };
inline const juce::String gateRel { "gateRel" };
inline const juce::String gateDepth { "gateDepth" };
inline const juce::String bright { "bright" };
inline const juce::String master { "master" };
inline const juce::String pitchMode { "pitchMode" };
} // namespace ids
