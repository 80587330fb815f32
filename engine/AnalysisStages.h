#pragma once

#include "Analysis.h"

#include <functional>
#include <vector>

// The stages of chop::analyse, exposed for the engine's own tests; nothing outside the
// analysis calls them.
namespace chop::detail
{

constexpr int frameHop = 256;
constexpr int frameSize = 1024;

/** Every sample and frame count that the analysis derives from its settings and sample rate. */
struct AnalysisCounts
{
    int minLength = 1;            // shortest slice, samples (at least 1)
    int maxLength = 1;            // longest slice, samples (at least minLength)
    int gapFrames = 1;            // shortest distance between two onsets, frames
    int onsetWindow = 2;          // half-width of the onset function's local maxima, frames
    int thresholdWindow = 2;      // look-back of the adaptive threshold, frames
    int firstBin = 0;             // first spectral bin of flux and centroid
    int zeroCrossingRadius = 0;   // samples a slice bound may move to reach a zero crossing
    int halfMinLength = 0;        // shortest slice kept at all, samples
    int pitchOffset = 0;          // pitch window start after the slice start, samples
    int pitchSpan = 0;            // longest pitch window, samples
    int firstProbeMinimum = 0;    // the first probe reads at least this much of a long enough window
    int secondProbeOffset = 0;    // second probe start after the pitch window start, samples
    int centroidFirstFrame = 0;   // centroid band, frames after the onset
    int centroidLastFrame = 0;
    int duplicateLength = 0;      // near-duplicates differ in length by less than this, samples
    int duplicateStart = 0;       // ... and in start by less than this, samples
};

/** The counts for one call; sampleRate must be finite and above 0. */
AnalysisCounts countsFor (const AnalysisSettings& settings, double sampleRate);

/** Asks the cancellation callback and remembers a yes. */
class CancelPoll
{
public:
    explicit CancelPoll (const std::function<bool()>& callback) : shouldCancel (callback) {}

    /** True once the callback has answered true; asks it again only until then. */
    bool operator()()
    {
        if (! cancelled && shouldCancel && shouldCancel())
            cancelled = true;
        return cancelled;
    }

    bool wasCancelled() const noexcept { return cancelled; }

private:
    const std::function<bool()>& shouldCancel;
    bool cancelled = false;
};

/** Per-frame measurements of the short-time spectrum; frame f covers samples 256 f to 256 f + 1023. */
struct Frames
{
    std::vector<float> flux;       // rise of the log spectrum from the previous frame
    std::vector<float> level;      // RMS of the windowed frame
    std::vector<float> centroidHz;

    int count() const noexcept { return (int) level.size(); }
};

/** Number of frames of a vocal of numSamples (at least 1024). */
int frameCountOf (int numSamples) noexcept;

/** The spectrum pass; false when it was cancelled. */
bool measureFrames (const float* samples, int numSamples, double sampleRate, int firstBin,
                    CancelPoll& poll, Frames& frames);

/** Onset strength 0..1 of every frame; false when it was cancelled. */
bool onsetFunction (const Frames& frames, int onsetWindow, CancelPoll& poll, std::vector<float>& onset);

/** Level gate in sample units for a threshold in dB below the peak; 0 when the gate is off. */
float levelGate (float thresholdDb, float peak) noexcept;

/** Onset frames in ascending order; false when it was cancelled. */
bool pickOnsets (const std::vector<float>& onset, const Frames& frames, const AnalysisCounts& counts,
                 float gate, CancelPoll& poll, std::vector<int>& onsets);

/** One measured, unscored slice per onset that makes one, appended to candidates in onset order;
    false when it was cancelled. */
bool cutSlices (const float* samples, int numSamples, double sampleRate, const Frames& frames,
                const std::vector<float>& onset, const std::vector<int>& onsets,
                const AnalysisCounts& counts, float gate, CancelPoll& poll, std::vector<Slice>& candidates);

/** The ranking score of one slice against the loudest candidate's rms. */
float scoreOf (const Slice& slice, float maxRms, double sampleRate) noexcept;

/** Scores every candidate in place. */
void scoreCandidates (std::vector<Slice>& candidates, double sampleRate);

/** Writes key and minor of the result from its scored candidates; leaves them when no pitch is confident. */
void detectKey (Analysis& result);

/** Fills the result's slices from its scored candidates, best first. */
void chooseSlices (Analysis& result, int maxSlices, const AnalysisCounts& counts);

} // namespace chop::detail
