/*
 * Checks how chop::snapSemisToScale bends a requested shift so that the source note plus the shift
 * lands on a scale tone, and which values a default ChopSettings holds. A table of hand-picked
 * cases pins ties, missing pitch or key, and scale values out of range. A sweep then compares many
 * combinations with an independent copy of the scale tables, through inScale.
 */
#include "ChopSettings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>

namespace
{

using chop::Scale;

struct SnapCase
{
    float midi, semis;
    int key;
    Scale scale;
    float expected;
};

// Lets GoogleTest print a failing case as readable values rather than raw bytes.
std::ostream& operator<< (std::ostream& os, const SnapCase& c)
{
    return os << "(" << c.midi << ", " << c.semis << ", " << c.key << ", " << (int) c.scale << ")";
}

class Snap : public ::testing::TestWithParam<SnapCase> {};

TEST_P (Snap, PullsTheTargetOntoTheNearestScaleTone)
{
    const auto c = GetParam();
    EXPECT_FLOAT_EQ (chop::snapSemisToScale (c.midi, c.semis, c.key, c.scale), c.expected);
}

// The expected value is a shift from midi, not a note. For the last row 2 - 3 = -1 lies one
// semitone from both -2 and 0; the lower tone wins, and -2 - 2 gives -4.
INSTANTIATE_TEST_SUITE_P (Table, Snap,
    ::testing::Values (
        SnapCase { -1.0f, 5.0f, 0, chop::MinorPenta, 5.0f },          // unpitched source
        SnapCase { 60.3f, 4.6f, -1, chop::Major, 4.6f },              // no key
        SnapCase { 60.3f, 5.0f, 0, chop::Chromatic, 65.0f - 60.3f },  // off-pitch source corrected
        SnapCase { 60.0f, 1.5f, 0, chop::MinorPenta, 0.0f },          // tie: the lower tone
        SnapCase { 60.0f, -0.5f, 0, chop::Chromatic, -1.0f },         // tie: the lower tone
        SnapCase { 57.0f, 5.0f, 9, chop::Minor, 5.0f },               // already on D in A minor
        SnapCase { 60.0f, 0.0f, 2, chop::MajorPenta, -1.0f },         // steps counted from D
        SnapCase { 60.0f, 0.4f, 0, static_cast<Scale> (7), 0.0f },    // out of range: chromatic
        SnapCase { 60.0f, 0.6f, 0, static_cast<Scale> (-3), 1.0f },   // negative: chromatic
        SnapCase { 60.0f, 1.0f, 0, chop::Major, 0.0f },               // C# between C and D: C
        SnapCase { 64.0f, 1.0f, 0, chop::Major, 1.0f },               // E + 1 = F, in C major
        SnapCase { 62.0f, 4.2f, 0, chop::MajorPenta, 5.0f },          // 66.2 -> G
        SnapCase { 2.0f, -3.0f, 0, chop::MinorPenta, -4.0f }));       // below MIDI 0 the classes wrap upwards: -2 (A#)

// Rows are indexed by the numeric value of Scale, so they must keep the enum's order. Short rows
// are filled up with zeros, and scaleSizes says how many entries count.
const int scaleTables[5][12] = {
    { 0, 3, 5, 7, 10 }, { 0, 2, 4, 7, 9 }, { 0, 2, 3, 5, 7, 8, 10 }, { 0, 2, 4, 5, 7, 9, 11 },
    { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11 },
};
const int scaleSizes[5] = { 5, 5, 7, 7, 12 };

bool inScale (int note, int key, int scale)
{
    // The second modulo keeps the class in 0 to 11 for notes below the key as well. D (62) in key
    // 9 gives 53 % 12 = 5, which is in the minor row.
    const int pc = ((note - key) % 12 + 12) % 12;
    for (int k = 0; k < scaleSizes[scale]; ++k)
        if (scaleTables[scale][k] == pc)
            return true;
    return false;
}

TEST (Snap, AlwaysLandsOnAWholeScaleToneWithinOneAndAHalfSemitones)
{
    // The widest gap between neighbouring tones is three semitones, in the pentatonic rows, so the
    // nearest tone is at most 1.5 away. The sweep makes about half a million calls; ASSERT ends it
    // at the first miss.
    for (int scale = 0; scale < 5; ++scale)
        for (int key = 0; key < 12; ++key)
            for (float midi = 40.0f; midi < 80.0f; midi += 0.37f)
                for (float semis = -15.0f; semis <= 20.0f; semis += 0.45f)
                {
                    const float result = chop::snapSemisToScale (midi, semis, key, static_cast<Scale> (scale));
                    const float note = midi + result;
                    // Rounded before the cast to int, because a sum such as 64.99999 would
                    // otherwise be truncated to the note below.
                    const float whole = std::round (note);
                    ASSERT_NEAR (note, whole, 1e-4f);
                    ASSERT_TRUE (inScale ((int) whole, key, scale)) << midi << " " << semis << " " << key << " " << scale;
                    ASSERT_LE (std::abs (result - semis), 1.5f + 1e-4f);
                }
}

TEST (ChopSettings, ARecordNobodySetHoldsTheDefaults)
{
    const chop::ChopSettings s;
    EXPECT_EQ (s.semitones, 5.0f);
    EXPECT_EQ (s.lengthMs, 220.0f);
    EXPECT_EQ (s.tight, 0.5f);
    EXPECT_EQ (s.hpfHz, 250.0f);
    EXPECT_EQ (s.drive, 0.3f);
    EXPECT_EQ (s.room, 0.15f);
    EXPECT_EQ (s.fadeInMs, 2.0f);
    EXPECT_EQ (s.fadeOutMs, 8.0f);
    // With key -1 snapping leaves the shift as it is, as the table's "no key" row checks, so the
    // default scale has no effect there until a key is set.
    EXPECT_EQ (s.key, -1);
    EXPECT_EQ (s.scale, chop::MinorPenta);
    EXPECT_FALSE (s.reverse);
    EXPECT_TRUE (s.keepTime);
}

} // namespace
