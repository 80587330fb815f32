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

/** Every parameter's normalised value, in host order. */
inline std::vector<float> allValues (ChopZarnProcessor& p)
{
    std::vector<float> values;
    for (auto* param : p.getParameters())
        values.push_back (param->getValue());
    return values;
}
} // namespace statetest
