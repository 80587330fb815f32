/*
 * Pins down the built-in data: the patterns returned by chop::builtInPatterns and the step masks
 * behind chop::gatePreset. The pattern tests check names, counts, value ranges, stored order and
 * independence between calls. The last test takes each mask through both conversions, steps to
 * bits and bits to steps. Pattern order matters because tests pick patterns by index.
 */
#include <cmath>
#include <set>
#include <string>
#include "Gate.h"
#include "Patterns.h"

#include <gtest/gtest.h>

namespace
{

TEST (BuiltInPatterns, NamesAndHitCountsInOrder)
{
    const auto patterns = chop::builtInPatterns();
    const std::vector<std::pair<const char*, size_t>> expected {
        { "BOUNCE", 10 }, { "STUTTER x4", 12 }, { "STUTTER x8", 16 },
        { "FOURTH UP", 10 }, { "FIFTH UP", 10 }, { "PENTA WALK", 10 },
        { "CALL & RESPONSE", 10 }, { "TRIPLET ROLL", 14 }, { "STOP & GO", 13 },
    };
    // Stops the test on a wrong count, because the loop below indexes both lists together.
    ASSERT_EQ (patterns.size(), expected.size());
    size_t total = 0;
    for (size_t i = 0; i < expected.size(); ++i)
    {
        EXPECT_EQ (patterns[i].name, expected[i].first);
        EXPECT_EQ (patterns[i].events.size(), expected[i].second) << expected[i].first;
        EXPECT_EQ (patterns[i].bars, 2);
        total += patterns[i].events.size();
    }
    EXPECT_EQ (total, 105u);
}

TEST (BuiltInPatterns, InvariantsOfTheSet)
{
    // Set lookups compare exactly, so a length of a sixth of a beat must be the same double as 1.0
    // / 6.0. A length of 0 means the hit is not cut short.
    const std::set<double> lengths { 0.0, 1.0 / 6.0, 0.25, 0.5 };
    const std::set<float> gains { 1.0f, 0.9f, 0.85f, 0.8f };
    const std::set<std::string> transposing { "FOURTH UP", "FIFTH UP", "PENTA WALK", "STOP & GO" };

    for (const auto& p : chop::builtInPatterns())
    {
        // The first five stored hits of each pattern sit on this shared grid; extra hits come
        // after them, whatever their beat.
        const double kickGrid[] = { 0, 1, 2, 2.75, 3.5 };
        for (size_t k = 0; k < 5; ++k)
            EXPECT_DOUBLE_EQ (p.events[k].beat, kickGrid[k]) << p.name;

        bool transposes = false;
        for (const auto& e : p.events)
        {
            EXPECT_GE (e.beat, 0.0);
            EXPECT_LT (e.beat, 8.0);
            EXPECT_GE (e.pad, 0);
            EXPECT_LE (e.pad, 2);
            EXPECT_EQ (e.semitones, std::round (e.semitones));
            EXPECT_GE (e.semitones, -2.0f);
            EXPECT_LE (e.semitones, 7.0f);
            EXPECT_EQ (lengths.count (e.lengthBeats), 1u) << p.name << " " << e.lengthBeats;
            EXPECT_EQ (gains.count (e.gain), 1u) << p.name << " " << e.gain;
            transposes = transposes || e.semitones != 0.0f;
        }
        // Checks both directions: a listed pattern needs at least one transposed hit, and an
        // unlisted one must have none.
        EXPECT_EQ (transposes, transposing.count (p.name.toStdString()) == 1) << p.name;
    }
}

TEST (BuiltInPatterns, StoredOrderAndTripletRoll)
{
    const auto patterns = chop::builtInPatterns();
    const auto& stopGo = patterns[8].events;
    // Hits are not sorted by time: beat 0.5 is stored after beat 3.5. Sorting them would change
    // the order in which the renderer asks for chops.
    EXPECT_DOUBLE_EQ (stopGo[4].beat, 3.5);
    EXPECT_DOUBLE_EQ (stopGo[5].beat, 0.5);
    EXPECT_DOUBLE_EQ (stopGo[6].beat, 1.5);
    EXPECT_EQ (stopGo[5].pad, 1);
    EXPECT_FLOAT_EQ (stopGo[6].gain, 0.8f);

    const auto& roll = patterns[7].events;
    for (int k = 0; k < 6; ++k)
    {
        // The roll fills the last beat with six hits at indices 8 to 13. The last starts at 7 +
        // 5/6 and lasts 1/6, ending exactly at beat 8, the loop's end.
        const auto& e = roll[8 + (size_t) k];
        EXPECT_NEAR (e.beat, 7.0 + k / 6.0, 1e-12);
        EXPECT_NEAR (e.lengthBeats, 1.0 / 6.0, 1e-12);
        EXPECT_FLOAT_EQ (e.gain, k % 2 == 0 ? 0.85f : 1.0f);
    }
}

TEST (BuiltInPatterns, EachCallIsIndependent)
{
    auto a = chop::builtInPatterns();
    // Edits to one result must not reach the next, so the patterns cannot be handed out as shared
    // data.
    a[0].events.clear();
    a[1].name = "changed";
    const auto b = chop::builtInPatterns();
    EXPECT_EQ (b[0].events.size(), 10u);
    EXPECT_EQ (b[1].name, "STUTTER x4");
}

TEST (GatePresets, MasksAndOutOfRangeValues)
{
    const std::vector<std::pair<int, int>> table {
        { 0, 18705 }, { 1, 21845 }, { 2, 65535 }, { 3, 17476 }, { 4, 65297 },
        { 5, 0 }, { 100, 0 }, { -1, 0 },
    };
    for (auto [preset, mask] : table)
    {
        const auto steps = chop::gatePreset (static_cast<chop::GatePreset> (preset));
        int bits = 0;
        // Step s is bit s, so steps 0, 4, 8, 11 and 14 give 1 + 16 + 256 + 2048 + 16384 = 18705.
        // Building the mask by hand keeps matching mistakes in the two conversions from cancelling
        // out.
        for (int s = 0; s < 16; ++s)
            bits |= steps[(size_t) s] ? (1 << s) : 0;
        EXPECT_EQ (bits, mask) << "preset " << preset;
        EXPECT_EQ (chop::stepsToMask (steps), mask) << "preset " << preset;
        EXPECT_EQ (chop::maskToSteps (mask), steps) << "preset " << preset;
    }
    EXPECT_EQ (chop::maskToSteps (18705 | (1 << 16) | (1 << 30)), chop::gatePreset (chop::FiveCount))
        << "bits above the sixteen steps are ignored";
}

} // namespace
