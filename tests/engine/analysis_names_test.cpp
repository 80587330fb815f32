/*
 * Checks the texts made from pitches and keys: tables of inputs run through chop::noteName and
 * chop::keyName and are compared as juce::String.
 */
#include "Analysis.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
TEST (NoteNames, NotesNameTheirNearestSemitone)
{
    const float inf = std::numeric_limits<float>::infinity();
    // Ties go to the even note: 59.5 and 60.5 both give 60, C3, while 61.5 gives 62, D3. Even
    // -0.25 is refused, though rounding alone would make it 0.
    const std::pair<float, const char*> cases[] = {
        { 60.0f, "C3" }, { 60.5f, "C3" }, { 59.5f, "C3" }, { 61.0f, "C#3" }, { 61.5f, "D3" },
        { 69.0f, "A3" }, { 70.2f, "A#3" }, { 0.0f, "C-2" }, { 11.0f, "B-2" }, { 12.0f, "C-1" },
        { 127.0f, "G8" }, { 0.4f, "C-2" },
        { -1.0f, "-" }, { -0.25f, "-" }, { std::numeric_limits<float>::quiet_NaN(), "-" },
        { inf, "-" }, { -inf, "-" }, { 1.0e20f, "-" }, { 3.0e9f, "-" },
    };
    for (const auto& [note, name] : cases)
        EXPECT_EQ (chop::noteName (note), juce::String (name)) << note;
}

TEST (NoteNames, KeysNameTonicAndMode)
{
    struct Case { int key; bool minor; const char* name; };
    // A key of 12 wraps round to 0, but a negative key has no name.
    const Case cases[] = {
        { 9, true, "A min" }, { 0, false, "C maj" }, { 12, false, "C maj" }, { 1, true, "C# min" },
        { 11, false, "B maj" }, { 6, true, "F# min" }, { -1, true, "-" }, { -1, false, "-" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (chop::keyName (c.key, c.minor), juce::String (c.name)) << c.key << " " << c.minor;
}
} // namespace
