// libFuzzer target: any bytes as the saved state a host hands back. A restore must never
// hang, crash or take more memory than the bytes justify, and what it keeps must settle:
// saving it, restoring that and saving again gives the same bytes.
#include "ChopZarnProcessor.h"

#include <cstdint>
#include <cstdlib>

namespace
{
// Kept for the whole run and never destroyed: the framework's own statics go first at
// exit, and shutting it down after them would free twice.
struct Fixture
{
    juce::ScopedJuceInitialiser_GUI juce;
    ChopZarnProcessor processor;
};

ChopZarnProcessor& processor()
{
    static auto* fixture = new Fixture();
    return fixture->processor;
}

juce::MemoryBlock save (ChopZarnProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, size_t size)
{
    auto& p = processor();
    p.setStateInformation (data, (int) size);

    const auto once = save (p);
    p.setStateInformation (once.getData(), (int) once.getSize());
    if (save (p) != once)
        std::abort();
    return 0;
}
