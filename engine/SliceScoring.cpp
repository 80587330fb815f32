/*
 * Ranks the cut slices, estimates the key from them and picks the ones to keep. scoreCandidates
 * writes each candidate's score and chooseSlices ranks by it, so scoring has to come first;
 * detectKey reads only pitch, confidence and level. Levels are taken relative to the loudest
 * candidate, so scores compare within one list, not between two.
 */
#include "AnalysisStages.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>

namespace chop::detail
{
namespace
{
// Krumhansl-Kessler key profiles, indexed by semitones above the tonic.
constexpr float majorProfile[12] = { 6.35f, 2.23f, 3.48f, 2.33f, 4.38f, 4.09f, 2.52f, 5.19f, 2.39f, 3.66f, 2.29f, 2.88f };
constexpr float minorProfile[12] = { 6.33f, 2.68f, 3.52f, 5.38f, 2.60f, 3.53f, 2.54f, 4.75f, 3.98f, 2.69f, 3.34f, 3.17f };

float loudestRms (const std::vector<Slice>& candidates) noexcept
{
    // The tiny floor keeps later divisions by this value defined when the list is empty or silent.
    float loudest = 1e-9f;
    for (const auto& s : candidates)
        loudest = std::max (loudest, s.rms);
    return loudest;
}

bool isPitched (const Slice& s) noexcept { return s.midiNote >= 0; }

// Lines the tonic up with the profile's first entry: for tonic 9, profile[3] weighs chroma[(9 + 3)
// % 12], which is chroma[0].
float keyMatch (const float (&chroma)[12], int tonic, const float (&profile)[12]) noexcept
{
    float match = 0;
    for (int j = 0; j < 12; ++j)
        match += chroma[(tonic + j) % 12] * profile[j];
    return match;
}
} // namespace

float scoreOf (const Slice& slice, float maxRms, double sampleRate) noexcept
{
    const float durationMs = (float) (slice.end - slice.start) * 1000.0f / (float) sampleRate;
    // Full marks at 230 ms, none from 250 ms away: 355 ms gives 1 - 125 / 250 = 0.5.
    const float durationFit = 1.0f - std::min (1.0f, std::abs (durationMs - 230.0f) / 250.0f);
    // A penalty that starts above 3500 Hz and is full at 6000 Hz: 4750 Hz gives 0.5 and costs
    // 0.175, so a score can fall below zero.
    const float brightness = slice.centroidHz > 3500.0f ? std::min (1.0f, (slice.centroidHz - 3500.0f) / 2500.0f) : 0.0f;
    return 0.36f * slice.confidence + 0.32f * std::sqrt (slice.rms / maxRms) + 0.17f * slice.onset
           + 0.15f * durationFit - 0.35f * brightness;
}

void scoreCandidates (std::vector<Slice>& candidates, double sampleRate)
{
    const float maxRms = loudestRms (candidates);
    for (auto& s : candidates)
        s.score = scoreOf (s, maxRms, sampleRate);
}

void detectKey (Analysis& result)
{
    const float maxRms = loudestRms (result.candidates);
    float chroma[12] = {};
    float total = 0;
    for (const auto& s : result.candidates)
    {
        if (! isPitched (s) || ! (s.confidence > 0.5f))
            continue;
        // Rounded before the modulo, so 59.7 becomes 60 and lands in class 0.
        const int pitchClass = (int) std::nearbyint (s.midiNote) % 12;
        const float weight = s.confidence * s.rms / maxRms;
        chroma[pitchClass] += weight;
        total += weight;
    }

    // Without a confident pitched slice, key and minor keep the values they came in with.
    if (! (total > 0))
        return;

    float best = -1e9f;
    for (int tonic = 0; tonic < 12; ++tonic)
    {
        const float major = keyMatch (chroma, tonic, majorProfile);
        if (major > best)
        {
            best = major;
            result.key = tonic;
            result.minor = false;
        }
        const float minor = keyMatch (chroma, tonic, minorProfile);
        if (minor > best)
        {
            best = minor;
            result.key = tonic;
            result.minor = true;
        }
    }
}

void chooseSlices (Analysis& result, int maxSlices, const AnalysisCounts& counts)
{
    result.slices.clear();
    // A negative count would turn huge in the size_t cast below.
    if (maxSlices <= 0)
        return;

    // Stable, so equal scores keep time order and every run chooses the same slices.
    std::vector<Slice> ranked (result.candidates);
    std::stable_sort (ranked.begin(), ranked.end(), [] (const Slice& a, const Slice& b) { return a.score > b.score; });

    const auto full = [&] { return result.slices.size() >= (size_t) maxSlices; };
    const auto nearDuplicate = [&] (const Slice& s)
    {
        if (! isPitched (s))
            return false;
        for (const auto& chosen : result.slices)
            if (isPitched (chosen)
                && std::abs (chosen.midiNote - s.midiNote) < 0.6f
                && std::abs ((long long) (chosen.end - chosen.start) - (s.end - s.start)) < counts.duplicateLength
                && std::abs ((long long) chosen.start - s.start) < counts.duplicateStart)
                return true;
        return false;
    };

    std::unordered_set<int> chosenStarts;
    for (const auto& s : ranked)
    {
        if (full())
            break;
        if (! nearDuplicate (s))
        {
            result.slices.push_back (s);
            chosenStarts.insert (s.start);
        }
    }

    // Fill up with what the first pass passed over, still best first.
    for (const auto& s : ranked)
    {
        if (full())
            break;
        // The insert fails for a start already taken, which skips the first pass's picks and any
        // candidate sharing their start. Fill-ins go behind those picks even when they score
        // higher.
        if (chosenStarts.insert (s.start).second)
            result.slices.push_back (s);
    }
}

} // namespace chop::detail
