#pragma once

#include "ChopZarnProcessor.h"

#include <vector>

namespace statetest
{
inline juce::MemoryBlock save (ChopZarnProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

inline void restore (ChopZarnProcessor& p, const juce::MemoryBlock& block)
{
    p.setStateInformation (block.getData(), (int) block.getSize());
}

/** Restores p's own state with "vocalPath" naming file, as a host reopening a project does;
    the load it asks for comes with the message loop. */
inline void restoreNaming (ChopZarnProcessor& p, const juce::File& file)
{
    auto state = p.apvts.copyState();
    state.setProperty ("vocalPath", file.getFullPathName(), nullptr);
    juce::MemoryBlock saved;
    {
        juce::MemoryOutputStream out (saved, false);
        state.writeToStream (out);
    }
    restore (p, saved);
}

/** Every parameter's normalised value, in host order. */
inline std::vector<float> allValues (ChopZarnProcessor& p)
{
    std::vector<float> values;
    for (auto* param : p.getParameters())
        values.push_back (param->getValue());
    return values;
}
} // namespace statetest
