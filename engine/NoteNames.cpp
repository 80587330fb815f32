#include "Analysis.h"

#include <cmath>

namespace chop
{
namespace
{
const char* const pitchClassNames[12] = { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };

// Far above anything audible; beyond it a note is not a pitch worth naming, and converting it
// to an int could overflow.
constexpr float highestNamedNote = 1000.0f;
} // namespace

juce::String noteName (float midiNote)
{
    if (! std::isfinite (midiNote) || midiNote < 0 || midiNote > highestNamedNote)
        return "-";

    const int n = (int) std::nearbyint (midiNote); // a half goes to the even neighbour
    return juce::String (pitchClassNames[n % 12]) + juce::String (n / 12 - 2);
}

juce::String keyName (int key, bool minor)
{
    if (key < 0)
        return "-";
    return juce::String (pitchClassNames[key % 12]) + (minor ? " min" : " maj");
}

} // namespace chop
